/*
 * Turns DOS names into host paths and carries out file calls on the result. A name goes through
 * resolve, which yields a drive letter and a list of lower-case components, and then
 * dos_drive_root and join put the drive's host directory in front. Most calls take that path
 * through dos_host_path and treat an empty result as a place that does not exist. dos_chdir runs
 * the steps itself, because it has to keep the component list. The per-drive lists it stores are
 * the starting point for every later relative name.
 */
#include "dos_path.h"
#include "reclaim.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Per-drive current directory as a list of lower-case components.
std::vector<std::string> cwd_c;
std::vector<std::string> cwd_a;
std::vector<std::string> cwd_b;

// Expects the upper-case letter that resolve produces; any letter other than A or B gets C's list.
std::vector<std::string>& cwd_of(char drive)
{
    switch (drive) {
    case 'A': return cwd_a;
    case 'B': return cwd_b;
    default: return cwd_c;
    }
}

// A variable that is set but empty counts as unset. A null fallback gives "", which callers read
// as a drive that is not ready.
std::string env_or(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    if (v && *v) return v;
    return fallback ? fallback : "";
}

// Splits a DOS name into drive, absolute flag and components, resolving "."
// and ".." against the drive's current directory. Returns false on a drive
// letter that is not A, B or C.
bool resolve(const std::string& name, char& drive, std::vector<std::string>& parts)
{
    size_t pos = 0;
    drive = 'C';
    // The prefix must be a letter: "1:x" is not taken as a drive and stays a plain component on C.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        pos = 2;
        if (drive != 'A' && drive != 'B' && drive != 'C') return false;
    }
    // "a:x" without a separator after the colon is relative to A's own current directory, while
    // "a:\x" starts from A's root.
    bool absolute = pos < name.size() && (name[pos] == '\\' || name[pos] == '/');
    if (absolute) parts.clear();
    else parts = cwd_of(drive);
    std::string comp;
    // Doubled or trailing separators give empty components, which vanish, and ".." at the root is
    // dropped. With C at \qorv, "..\data\.\x" goes from [qorv] to [], then [data], then [data, x].
    auto flush = [&]() {
        if (comp.empty() || comp == ".") {
        } else if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(comp);
        }
        comp.clear();
    };
    for (; pos < name.size(); ++pos) {
        char ch = name[pos];
        if (ch == '\\' || ch == '/') flush();
        else comp += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    // The last component has no separator behind it, so it is added here.
    flush();
    return true;
}

// Adds a slash only where one is lacking: root "/" with [data] gives "/data", root "." gives
// "./data". An empty root would come out as the host's "/", so callers must refuse it first, as
// dos_host_path and dos_chdir do.
std::string join(const std::string& root, const std::vector<std::string>& parts)
{
    std::string out = root;
    for (const auto& p : parts) {
        if (out.empty() || out.back() != '/') out += '/';
        out += p;
    }
    if (out.empty()) out.push_back('/');
    return out;
}

} // namespace

std::string dos_drive_root(char drive)
{
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
    if (drive == 'A') return env_or("DOS_DRIVE_A", nullptr);
    if (drive == 'B') return env_or("DOS_DRIVE_B", nullptr);
    if (drive == 'C') return env_or("DOS_ROOT", ".");
    return "";
}

std::string dos_host_path(const std::string& dosname)
{
    char drive;
    std::vector<std::string> parts;
    if (!resolve(dosname, drive, parts)) return "";
    std::string root = dos_drive_root(drive);
    if (root.empty()) return "";
    return join(root, parts);
}

std::string dos_program_path(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    // resolve has already lower-cased the name, so ".EXE" is matched too.
    if (host.size() > 4 && host.compare(host.size() - 4, 4, ".exe") == 0) host.resize(host.size() - 4);
    return host;
}

std::string dos_getcwd()
{
    // Shows drive C's directory only; the lists of A and B do not appear here.
    std::string out;
    for (const auto& p : cwd_c) out += "\\" + p;
    return out.empty() ? "\\" : out;
}

int dos_mkdir(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    if (host.empty()) { errno = ENOENT; return -1; }
    return ::mkdir(host.c_str(), 0777) == 0 ? 0 : -1;
}

// The new directory is stored only after stat has confirmed it, so a failed call leaves the old
// one in force. Changing to "a:\x" moves A's directory only; names without a drive letter still go
// to C.
int dos_chdir(const std::string& dosname)
{
    char drive;
    std::vector<std::string> parts;
    if (!resolve(dosname, drive, parts)) { errno = ENOENT; return -1; }
    std::string root = dos_drive_root(drive);
    if (root.empty()) { errno = ENOENT; return -1; }
    struct stat st;
    if (::stat(join(root, parts).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) { errno = ENOENT; return -1; }
    cwd_of(drive) = parts;
    return 0;
}

int dos_rmdir(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    if (host.empty()) { errno = ENOENT; return -1; }
    return ::rmdir(host.c_str()) == 0 ? 0 : -1;
}

int dos_remove(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    if (host.empty()) { errno = ENOENT; return -1; }
    // The file's space is given back off this thread (reclaim.h).
    return reclaim_after(host, [&] { return ::unlink(host.c_str()) == 0 ? 0 : -1; });
}

int dos_rename(const std::string& from, const std::string& to)
{
    std::string a = dos_host_path(from), b = dos_host_path(to);
    if (a.empty() || b.empty()) { errno = ENOENT; return -1; }
    // A file renamed over is let go of off this thread (reclaim.h).
    return reclaim_after(b, [&] { return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1; });
}

int dos_exchange(const std::string& from, const std::string& to)
{
    std::string a = dos_host_path(from), b = dos_host_path(to);
    if (a.empty() || b.empty()) { errno = ENOENT; return -1; }
#ifdef RENAME_EXCHANGE
    // The exchange needs both names to exist; with either one absent it fails and changes nothing.
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : -1;
#else
    errno = ENOSYS;
    return -1;
#endif
}

void dos_start_writeback(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    if (host.empty()) return;
    // Reading access is enough to start the write-back. In the call below, offset 0 with length 0
    // covers the file through to its end.
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    ::close(fd);
}

bool dos_exists(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

// The entries are passed on unfiltered, so "." and ".." are among them. names is emptied even when
// the call fails.
bool dos_list_dir(const std::string& dosdir, std::vector<std::string>& names)
{
    names.clear();
    std::string host = dos_host_path(dosdir);
    if (host.empty()) return false;
    DIR* d = ::opendir(host.c_str());
    if (!d) return false;
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    return true;
}

void dos_reset_cwd()
{
    cwd_c.clear();
    cwd_a.clear();
    cwd_b.clear();
}
