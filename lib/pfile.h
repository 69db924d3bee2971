// Project files and names.
//
// A project file is the project's data directory (data_dir, or prj_data_dir
// in the draping tool) + its id + an entry of fname_table; the index into
// the table is the interface, so its order is fixed. Strip work files are
// numbered by get_subfname. Names are std::strings sized to fit.
#pragma once
#include <string>
#include <vector>

#include "types.h"

struct DosFile;

inline constexpr const char* data_dir = "\\qorv\\data\\";
inline constexpr const char* prog_dir = "\\qorv\\";
inline constexpr const char* prj_data_dir = "/qorv/data/";   // the draping tool's form

// Entry indices used by the tools.
enum FnameIndex {
    F_PNT = 0, F_MSH_DTA = 1, F_MSH_BIN = 2, F_MSH_DXB = 3, F_FLT = 4,
    F_BND = 9, F_GRD_BIN = 26, F_PRJ_DTA = 27, F_PRJ_DXB = 28,
};

extern const char* const fname_table[36];
inline constexpr int FNAME_COUNT = 36;

// Refuses through fatal_err an id that could change where a file name
// points or does not make a DOS name: empty, over 13 characters, or holding
// '\', '/', ':', '.' or a character DOS does not allow in a file name (the
// message names the character and its position).
void check_pid(const std::string& id);

// False when the host cannot make the DOS name: its drive not ready, its
// path or last name beyond the host's limits, or a directory standing in
// its place. Cannot fail.
bool can_make(const std::string& name);

// Refuses through fatal_err "Unable to make file <name>" the first of the
// DOS names that can_make refuses. A run calls it with every name it will write before it writes the first,
// so that a refusal leaves nothing behind.
void check_names(const std::vector<std::string>& names);

// ctx.dir + ctx.id + entry, as project_file makes it, but built in a block of
// the suite heap sized to fit, so that the older programs meet an allocation
// failure where they always met one; no memory: fatal_err with "Memory
// Allocation Error: get_fname".
std::string get_fname(const ProjectContext& ctx, const std::string& entry);

// dir + prefix + infix + number + "." + ext, of any length. Cannot fail.
std::string get_subfname(const std::string& dir, const std::string& prefix, const std::string& infix,
                         int number, const std::string& ext);

// Opens project file fname_table[index] of the project with mode; fatal_err
// with "Unable to open file %s" when it cannot.
DosFile* open_pfile(const ProjectContext& ctx, int index, const char* mode);
