// dtmbuild <projid> [...]: runs facetgen on the project and, when it cut the
// project into more than one strip, seamjoin after it. Both children get
// this program's own arguments; the outcome goes to err.log.
//
// facetgen failing keeps its own err.log (its message stays for the front
// end) and ends with a nonzero code; facetgen that cannot be started at all
// ends through fatal_err, so that no earlier run's "1" is left standing.
#include "dos_file.h"
#include "dos_sys.h"
#include "fatal.h"
#include "pfile.h"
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
    if (abort_status()) {
        user_abort = 1;
        end_prog();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) fatal_err("Usage --> dtmbuild <projid>");
    init_prog();
    check_pid(argv[1]);

    // Entry 0 is the child's name; the end marker is added by the start.
    std::vector<std::string> child(argv, argv + argc);
    proj_id = argv[1];

    child[0] = std::string(prog_dir) + "facetgen";
    // facetgen writes its own status when it ends. Should it end without one
    // (killed by a signal, or by a Ctrl-C before its handler was in place),
    // this one stands, so that an earlier run's "1" is never read as this run's.
    put_fatal_status("Error executing TIN generator");
    int rc = dos_spawn(std::string(prog_dir) + "facetgen.exe", child);
    if (rc < 0) fatal_err(spawn_message(dos_errno(), "Error executing TIN generator"));
    if (rc != 0) {
        std::printf("\nError executing TIN generator");
        std::fflush(stdout);
        dos_exit(1);
    }
    stop_if_aborted();

    {
        DosFilePtr hdr(open_pfile(F_MSH_DTA, proj_id, "rb"));
        read_mesh_header(hdr.get());
    }

    if (mesh_hdr.strips > 1) {
        child[0] = std::string(prog_dir) + "seamjoin";
        rc = dos_spawn(std::string(prog_dir) + "seamjoin.exe", child);
        if (rc < 0) fatal_err(spawn_message(dos_errno(), "Error executing MERGE process"));
        if (rc != 0) fatal_err("Error executing MERGE process");
        stop_if_aborted();
    }
    end_prog();
}
