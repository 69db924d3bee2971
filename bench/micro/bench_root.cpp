/*
 * Gives a benchmark program a throwaway drive root and the helpers that copy sample files into it
 * byte for byte. The first bench_root() call creates the directory and sets DOS_ROOT, so it has to
 * come before files are opened under that root. The tree is deleted when the static object is
 * destroyed at normal exit.
 */
#include "bench_root.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

BenchRoot::BenchRoot()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/dtm-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    path = tmpl;
    std::filesystem::create_directories(path + "/qorv/data");
    setenv("DOS_ROOT", path.c_str(), 1);
}

BenchRoot::~BenchRoot()
{
    std::error_code ec;
    // The error_code overload reports failure without a filesystem exception, which would end the
    // program if it left a destructor.
    std::filesystem::remove_all(path, ec);
}

std::string BenchRoot::data(const std::string& name) const { return path + "/qorv/data/" + name; }

BenchRoot& bench_root()
{
    static BenchRoot root;
    return root;
}

std::string sample_path(const std::string& name)
{
    std::string p = std::string(BENCH_DATA_DIR) + "/" + name;
    if (!std::filesystem::exists(p)) {
        std::fprintf(stderr, "benchmark data missing: %s\n", p.c_str());
        std::exit(2);
    }
    return p;
}

std::string read_host_file(const std::string& hostpath)
{
    std::ifstream in(hostpath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_host_file(const std::string& hostpath, const std::string& bytes)
{
    std::ofstream out(hostpath, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> host_lines(const std::string& hostpath)
{
    std::vector<std::string> lines;
    std::ifstream in(hostpath);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
