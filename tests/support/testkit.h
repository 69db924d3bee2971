// Shared test support: a scratch DOS drive, file helpers and a child-program
// runner. Every test that touches files runs inside a DosRoot.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A fresh host directory standing for the drive root, with \qorv\data made;
// DOS_ROOT points at it while the object lives. Removed afterwards.
struct DosRoot {
    std::string path;
    DosRoot();
    ~DosRoot();
    DosRoot(const DosRoot&) = delete;
    DosRoot& operator=(const DosRoot&) = delete;
    std::string host(const std::string& rel) const;   // path + "/" + rel
    std::string data(const std::string& name) const;  // path + "/qorv/data/" + name
};

std::vector<uint8_t> read_bytes(const std::string& hostpath);
std::string read_text(const std::string& hostpath);   // bytes as they are (CR LF kept)
void write_text(const std::string& hostpath, const std::string& bytes);
void write_bytes(const std::string& hostpath, const std::vector<uint8_t>& bytes);
bool host_exists(const std::string& hostpath);

struct RunResult {
    int code = -1;        // exit code; -1 when ended by a signal
    int signal = 0;       // the signal, when ended by one
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs a program with args; env entries "NAME=value" are added to (or
// override) the environment; stdin is empty (as in CI).
RunResult run_prog(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}, const std::string& input = "");

// Full path of a program built into build/bin ("facetgen", "seamjoin", ...).
std::string bin_path(const std::string& name);
// Full path of a file below the source tree (fixtures, shared data copies).
std::string source_path(const std::string& rel);

// Little-endian readers of a byte buffer.
int16_t le16(const std::vector<uint8_t>& b, size_t off);
int32_t le32(const std::vector<uint8_t>& b, size_t off);
double le64f(const std::vector<uint8_t>& b, size_t off);

// A project of 2160 points over 600 x 360 (several strips along x) with one
// breakline of two segments that cross strip edges: the texts of its point
// and fault files, and the breakline's three vertices (x, y, z).
struct CrossingBreakline {
    std::string pnt, flt;
    std::vector<std::array<double, 3>> fault;
};
CrossingBreakline crossing_breakline_project();
