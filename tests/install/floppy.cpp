/*
 * Makes a scratch host directory, names it in a DOS_DRIVE_ variable of this process, and undoes
 * both when the object goes. A second object for the same letter takes the variable over. The free
 * functions list or search such trees so that tests can compare whole results.
 */
#include "floppy.h"
#include "testkit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

Floppy::Floppy(const char* letter)
{
    char tmpl[] = "/tmp/floppy.XXXXXX";
    char* p = ::mkdtemp(tmpl);
    path = p ? p : "/tmp/floppy.fallback";
    var = std::string("DOS_DRIVE_") + letter;
    ::setenv(var.c_str(), path.c_str(), 1);
}

Floppy::~Floppy()
{
    // With an error code the removal reports failure instead of throwing from a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
    ::unsetenv(var.c_str());
}

void Floppy::put(const std::string& rel, const std::string& bytes) const { write_text(host(rel), bytes); }

std::vector<std::string> tree_of(const std::string& hostdir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(hostdir)) {
        std::string rel = fs::relative(e.path(), hostdir).generic_string();
        out.push_back(e.is_directory() ? rel + "/" : rel);
    }
    // Directory iteration has no fixed order; sorting lets callers compare with a literal list.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> names_with(const std::string& hostdir, const std::string& text)
{
    std::vector<std::string> out;
    std::error_code ec;
    if (fs::path(hostdir).filename().string().find(text) != std::string::npos) out.push_back(hostdir);
    for (auto it = fs::recursive_directory_iterator(hostdir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->path().filename().string().find(text) != std::string::npos) out.push_back(it->path().string());
    }
    return out;
}
