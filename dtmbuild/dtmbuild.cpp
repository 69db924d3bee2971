// dtmbuild <projid> [...]: runs facetgen on the project and, when it cut the
// project into more than one strip, seamjoin after it. Both children get
// this program's own arguments; the outcome goes to err.log.
//
// facetgen failing keeps its own err.log (its message stays for the front
// end) and ends with a nonzero code; facetgen that cannot be started at all
// ends through fatal_err, so that no earlier run's "1" is left standing.
#include "context.h"
#include "dos_file.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "fatal.h"
#include "pfile.h"
#include "runlog.h"
#include "progargs.h"
#include "spawn_msg.h"
#include "tin.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A child that Ctrl-C ended has written the abort status and exited with 0,
// as a success would. Going on would run the merger over a half-built
// project and end with "1"; the run stops with the abort status instead.
void stop_if_aborted()
{
    if (abort_status()) end_aborted();
}

const char HELP[] =
    "Usage: dtmbuild <project id> [facetgen options]\n"
    "Builds the project's TIN: runs facetgen with these arguments and, when it cut\n"
    "the project into more than one strip, seamjoin after it. err.log tells how\n"
    "the run ended; <id>log.txt holds what each program did.\n"
    "  -h, --help    this text (facetgen -h lists its options)\n";

} // namespace

int main(int argc, char** argv)
{
    help_exit(argc, argv, HELP);
    if (argc < 2) fatal_err("Usage --> dtmbuild <projid>");
    init_prog();
    ProjectContext ctx = make_context(argv[1]);
    log_begin("dtmbuild", ctx);

    // Entry 0 is the child's name; the end marker is added by the start.
    std::vector<std::string> child(argv, argv + argc);

    child[0] = std::string(prog_dir) + "facetgen";
    // facetgen writes its own status when it ends. Should it end without one
    // (killed by a signal, or by a Ctrl-C before its handler was in place),
    // this one stands, so that an earlier run's "1" is never read as this run's.
    put_fatal_status("Error executing TIN generator");
    int rc = dos_spawn(std::string(prog_dir) + "facetgen.exe", child);
    if (rc < 0) {
        log_note("program tried: " + dos_program_path(std::string(prog_dir) + "facetgen.exe"));
        fatal_err(spawn_message(dos_errno(), "Error executing TIN generator"));
    }
    if (rc != 0) {
        std::printf("\nError executing TIN generator");
        std::fflush(stdout);
        log_note("facetgen ended with exit code " + std::to_string(rc) + "; its err.log stands");
        log_end(false, "Error executing TIN generator");
        dos_exit(1);
    }
    log_note("facetgen finished");
    stop_if_aborted();

    {
        DosFilePtr hdr(open_pfile(ctx, F_MSH_DTA, "rb"));
        ctx.hdr = read_mesh_header(hdr.get());
    }

    log_count("strips", ctx.hdr.strips);
    if (ctx.hdr.strips > 1) {
        child[0] = std::string(prog_dir) + "seamjoin";
        rc = dos_spawn(std::string(prog_dir) + "seamjoin.exe", child);
        if (rc < 0) {
            log_note("program tried: " + dos_program_path(std::string(prog_dir) + "seamjoin.exe"));
            fatal_err(spawn_message(dos_errno(), "Error executing MERGE process"));
        }
        if (rc != 0) fatal_err("Error executing MERGE process");
        stop_if_aborted();
        log_note("seamjoin finished");
    }
    end_prog();
}
