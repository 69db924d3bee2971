// The project a run works on (ProjectContext, types.h): making the record
// from a typed id, the names of its files, reading its mesh header.
// Nothing of the suite keeps the project in globals: a program makes one
// record at its start and passes it down.
#pragma once
#include <string>

#include "types.h"

// A context for id in the data directory, the header not yet read. Ends
// through fatal_err with check_pid's messages on an id that cannot name a
// file.
ProjectContext make_context(const std::string& id);

// dir + id + entry: the DOS name of a project file ("pnt.txt", "srf.bin").
// Cannot fail.
std::string project_file(const ProjectContext& ctx, const std::string& entry);

// Reads the mesh header "msh.dta" into ctx.hdr. Ends through fatal_err with
// "Unable to open file <host path>" when the file cannot be opened and
// "Damaged mesh header <host path>: ..." when it is short or its strip count
// is below 1.
void read_context_header(ProjectContext& ctx);
