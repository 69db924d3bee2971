// Project files and names (see pfile.h).
#include "pfile.h"

#include "dos_file.h"
#include "dos_mem.h"
#include "fatal.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "dos_path.h"
#include "runlog.h"

const char* const fname_table[36] = {
    "pnt.txt", "msh.dta", "msh.bin", "msh.dxb", "flt.txt", "ctr.txt", "ctr.dxf", "ran.dta", "sct.dta",
    "bnd.dta", "grd.dxb", "sct.bin", "ran.txt", "sct.txt", "gcf.bin", "gcf.dta", "gcf.shd", "pcf.bin",
    "pcf.shd", "pcf.pln", "pcf.pgn", "pcf.lbl", "gcf.ctr", "gct.dxf", "gcf.lbl", "new.pgn", "grd.bin",
    "prj.dta", "prj.dxb", "gtv.dxf", "gcf.dxb", "gcf.pgn", "new.txt", "old.txt", "pnt.bin", "pnt.idx",
};

namespace {

constexpr std::size_t MAX_PID = 13;
// The host's limits on a path and on one name in it.
constexpr std::size_t HOST_PATH_LIMIT = 4096;
constexpr std::size_t HOST_NAME_LIMIT = 255;

// Characters DOS refuses in a file name, besides control characters; '.'
// and the separators are refused because they would move the name.
bool dos_name_char(unsigned char c)
{
    if (c < 0x20 || c == 0x7f) return false;
    return std::strchr(" .\"/\\[]:|<>+=;,*?", c) == nullptr;
}

// The id as it may be shown: control characters would garble the screen.
std::string shown(const std::string& id)
{
    std::string s;
    for (unsigned char c : id) s += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    return s;
}

} // namespace

void check_pid(const std::string& id)
{
    if (id.empty()) fatal_err("Missing project id");
    if (id.size() > MAX_PID) fatal_err("Project id longer than 13 characters: " + shown(id));
    for (std::size_t k = 0; k < id.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(id[k]);
        if (dos_name_char(c)) continue;
        char what[16];
        if (c == ' ') std::snprintf(what, sizeof what, "a space");
        else if (c > 0x20 && c < 0x7f) std::snprintf(what, sizeof what, "'%c'", c);
        else std::snprintf(what, sizeof what, "code %u", static_cast<unsigned>(c));
        fatal_err("Project id holds a character not allowed in a file name: " + shown(id) + " (" + what +
                  " at position " + std::to_string(k + 1) + ")");
    }
}

namespace {

// The host path of a DOS name within the host's limits, "" when the drive
// is not ready or the path or its last name is too long; base is where the
// last name starts.
std::string host_name(const std::string& name, std::size_t& base)
{
    std::string host = dos_host_path(name);
    if (host.empty() || host.size() >= HOST_PATH_LIMIT) return "";
    std::size_t slash = host.find_last_of('/');
    base = slash == std::string::npos ? 0 : slash + 1;
    if (host.size() - base > HOST_NAME_LIMIT) return "";
    return host;
}

bool is_dir(const std::string& host)
{
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in a host directory that stand for directories (through a
// link too); nothing when it cannot be listed.
std::optional<std::set<std::string>> dirs_in(const std::string& dir)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::nullopt;
    std::set<std::string> out;
    while (const dirent* e = ::readdir(d)) {
        const unsigned char t = e->d_type;
        if (t == DT_DIR || ((t == DT_LNK || t == DT_UNKNOWN) && is_dir(dir + e->d_name))) out.insert(e->d_name);
    }
    ::closedir(d);
    return out;
}

} // namespace

bool can_make(const std::string& name)
{
    std::size_t base = 0;
    std::string host = host_name(name, base);
    return !host.empty() && !is_dir(host);
}

void check_names(const std::vector<std::string>& names)
{
    // A run names a thousand files or more in one or two directories: each
    // directory is listed once rather than every name looked up.
    std::map<std::string, std::optional<std::set<std::string>>> listed;
    for (const std::string& name : names) {
        std::size_t base = 0;
        std::string host = host_name(name, base);
        bool ok = !host.empty();
        if (ok) {
            const std::string dir = host.substr(0, base);
            auto at = listed.find(dir);
            if (at == listed.end()) at = listed.emplace(dir, dirs_in(dir)).first;
            ok = at->second ? at->second->count(host.substr(base)) == 0 : !is_dir(host);
        }
        if (ok) continue;
        log_failure_file(name);
        fatal_err("Unable to make file " + name);
    }
}

std::string get_fname(const ProjectContext& ctx, const std::string& entry)
{
    const std::string& dir = ctx.dir;
    const std::string& id = ctx.id;
    std::size_t len = dir.size() + id.size() + entry.size();
    char* name = static_cast<char*>(dos_alloc(len + 1));
    if (!name) fatal_err("Memory Allocation Error: get_fname");
    std::memcpy(name, dir.data(), dir.size());
    std::memcpy(name + dir.size(), id.data(), id.size());
    std::memcpy(name + dir.size() + id.size(), entry.data(), entry.size());
    std::string out(name, len);
    dos_free(name);
    return out;
}

std::string get_subfname(const std::string& dir, const std::string& prefix, const std::string& infix,
                         int number, const std::string& ext)
{
    // Names are never shortened on the host, so no length guards them here;
    // check_names refuses, before a run writes, a name the host cannot make.
    return dir + prefix + infix + std::to_string(number) + "." + ext;
}

DosFile* open_pfile(const ProjectContext& ctx, int index, const char* mode)
{
    std::string name = get_fname(ctx, fname_table[index]);
    DosFile* f = dos_fopen(name, mode);
    if (!f) {
        log_failure_file(name);
        fatal_err("Unable to open file " + name);
    }
    return f;
}
