/*
 * Builds the project record from a checked id, derives file names from the record's directory and
 * id, and uses one such name to load the mesh header back into the same record.
 */
#include "context.h"

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "pfile.h"
#include "tin.h"

ProjectContext make_context(const std::string& id)
{
    check_pid(id);
    ProjectContext ctx;
    ctx.id = id;
    ctx.dir = data_dir;
    return ctx;
}

std::string project_file(const ProjectContext& ctx, const std::string& entry) { return ctx.dir + ctx.id + entry; }

void read_context_header(ProjectContext& ctx)
{
    const std::string name = project_file(ctx, fname_table[F_MSH_DTA]);
    DosFilePtr f(dos_fopen(name, "rb"));
    if (!f) fatal_err("Unable to open file " + dos_host_path(name));
    // One byte more than a header is asked for, so the count exposes a file that is too long as
    // well as one that is too short.
    unsigned char b[MESH_HEADER_BYTES + 1];
    const std::size_t got = dos_fread(b, 1, sizeof b, f.get());
    if (got != MESH_HEADER_BYTES)
        fatal_err("Damaged mesh header " + dos_host_path(name) + ": " + std::to_string(got) + " bytes, not " +
                  std::to_string(MESH_HEADER_BYTES));
    ctx.hdr = decode_mesh_header(b, got);
    if (ctx.hdr.strips < 1)
        fatal_err("Damaged mesh header " + dos_host_path(name) + ": at byte 52: strip count " +
                  std::to_string(ctx.hdr.strips));
}
