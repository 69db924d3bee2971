// Project files and names (see pfile.h).
#include "pfile.h"

#include "dos_file.h"
#include "dos_mem.h"
#include "fatal.h"

#include <cstring>

const char* const fname_table[36] = {
    "pnt.txt", "msh.dta", "msh.bin", "msh.dxb", "flt.txt", "ctr.txt", "ctr.dxf", "ran.dta", "sct.dta",
    "bnd.dta", "grd.dxb", "sct.bin", "ran.txt", "sct.txt", "gcf.bin", "gcf.dta", "gcf.shd", "pcf.bin",
    "pcf.shd", "pcf.pln", "pcf.pgn", "pcf.lbl", "gcf.ctr", "gct.dxf", "gcf.lbl", "new.pgn", "grd.bin",
    "prj.dta", "prj.dxb", "gtv.dxf", "gcf.dxb", "gcf.pgn", "new.txt", "old.txt", "pnt.bin", "pnt.idx",
};

std::string proj_id;
std::string fname_dir = data_dir;

namespace {

constexpr std::size_t MAX_PID = 13;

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
    for (unsigned char c : id)
        if (!dos_name_char(c)) fatal_err("Project id holds a character not allowed in a file name: " + shown(id));
}

std::string get_fname(const std::string& id, const std::string& entry)
{
    std::size_t len = fname_dir.size() + id.size() + entry.size();
    char* name = static_cast<char*>(dos_alloc(len + 1));
    if (!name) fatal_err("Memory Allocation Error: get_fname");
    std::memcpy(name, fname_dir.data(), fname_dir.size());
    std::memcpy(name + fname_dir.size(), id.data(), id.size());
    std::memcpy(name + fname_dir.size() + id.size(), entry.data(), entry.size());
    std::string out(name, len);
    dos_free(name);
    return out;
}

std::string get_subfname(const std::string& dir, const std::string& prefix, const std::string& infix,
                         int number, const std::string& ext)
{
    std::string num = std::to_string(number);
    if (infix.size() + prefix.size() + num.size() > 8)
        fatal_err("File Name longer than 8 characters: " + prefix + infix + num);
    return dir + prefix + infix + num + "." + ext;
}

DosFile* open_pfile(int index, const std::string& id, const char* mode)
{
    std::string name = get_fname(id, fname_table[index]);
    DosFile* f = dos_fopen(name, mode);
    if (!f) {
        msg_buf = "Unable to open file " + name;
        fatal_err(msg_buf);
    }
    return f;
}
