// dtm's project folder (see folder.h).
#include "folder.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Only works out paths and creates nothing; an empty dir means the current folder. Trailing
// slashes are stripped so that the parts added below do not double them: "job/" seen from /w
// becomes /w/job, with its root at /w/job/suite.
Folder folder_at(const std::string& dir)
{
    Folder f;
    // The programs are handed absolute paths, so that what they report names
    // the file wherever the user stands.
    f.dir = fs::absolute(dir.empty() ? "." : dir).lexically_normal().string();
    while (f.dir.size() > 1 && f.dir.back() == '/') f.dir.pop_back();
    f.root = f.dir + "/suite";
    f.data = f.root + "/qorv/data";
    f.logs = f.root + "/logs";
    return f;
}

// Writes the mark last, so a folder whose making stopped halfway in a new place is not accepted by
// check_folder. An existing folder is reused and its mark rewritten.
bool make_folder(const Folder& f, const std::string& source, std::string& why)
{
    std::error_code ec;
    // Making f.data also makes f.root, its ancestor, so root needs no entry. Folders that already
    // exist are no error.
    for (const std::string& d : {f.dir, f.data, f.logs}) {
        fs::create_directories(d, ec);
        if (ec) {
            why = "cannot make the folder " + d + ": " + ec.message();
            return false;
        }
    }
    std::ofstream mark(f.root + "/dtm.txt", std::ios::trunc);
    mark << "dtm project 1\n" << "points " << source << "\n";
    if (!mark) {
        why = "cannot write " + f.root + "/dtm.txt";
        return false;
    }
    return true;
}

// Tests from the general to the particular, so that why names the first thing wrong. The first
// line must match exactly; the points line after it is not looked at.
bool check_folder(const Folder& f, std::string& why)
{
    std::ifstream mark(f.root + "/dtm.txt");
    std::string first;
    if (!mark || !std::getline(mark, first)) {
        why = f.dir + " is not a dtm project folder (no " + f.root +
              "/dtm.txt): make one with `dtm build POINTS --out " + f.dir + "`";
        return false;
    }
    if (first != "dtm project 1") {
        why = f.root + "/dtm.txt is damaged (first line \"" + first + "\"): build the project again with `dtm build`";
        return false;
    }
    if (!fs::is_directory(f.data)) {
        why = f.data + " is missing: build the project again with `dtm build`";
        return false;
    }
    return true;
}

// False for a folder and for a path that cannot be examined; the error code keeps the call from
// throwing.
bool file_exists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Returns -1 when the size cannot be read.
long long file_size(const std::string& path)
{
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(n);
}

// Copies to a ".part" file beside the target and renames it, so a copy that breaks off does not
// leave a half-written file under the final name. The rename runs only if the copy succeeded, and
// ec holds whichever step failed.
bool copy_file(const std::string& from, const std::string& to, std::string& why)
{
    std::error_code ec;
    std::string tmp = to + ".part";
    fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, to, ec);
    if (ec) {
        fs::remove(tmp);
        why = "cannot copy " + from + " to " + to + ": " + ec.message();
        return false;
    }
    return true;
}
