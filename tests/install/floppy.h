// A scratch floppy for the installer's tests: a host directory that
// DOS_DRIVE_A (or DOS_DRIVE_B) names while the object lives.
#pragma once
#include <string>
#include <vector>

struct Floppy {
    std::string path;
    std::string var;
    explicit Floppy(const char* letter = "A");
    ~Floppy();
    Floppy(const Floppy&) = delete;
    Floppy& operator=(const Floppy&) = delete;
    std::string host(const std::string& rel) const { return path + "/" + rel; }
    std::string env() const { return var + "=" + path; }
    void put(const std::string& rel, const std::string& bytes) const;
};

// Every file and directory below a host directory, relative and sorted
// (directories end in '/').
std::vector<std::string> tree_of(const std::string& hostdir);

// Host paths below dir (inclusive) whose names contain the text.
std::vector<std::string> names_with(const std::string& hostdir, const std::string& text);
