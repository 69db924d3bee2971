// Support of the robustness tests: drive roots that the programs can run
// in side by side, the fixture projects, runs in parallel, and the checks
// that every failed run must pass.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testkit.h"

// A scratch drive root of its own (not DOS_ROOT of the test process, so
// that many can be used at once): \qorv\data made, and \qorv\facetgen.exe,
// \qorv\seamjoin.exe standing for the built programs, for dtmbuild.
struct Root {
    std::string path;
    Root();
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    std::string data(const std::string& name) const { return path + "/qorv/data/" + name; }
    std::string env() const { return "DOS_ROOT=" + path; }
};

// How run_child starts and watches a program.
struct ChildOpts {
    int timeout_ms = 120000;   // then the child's group is killed (a hang)
    // Ctrl-C to the child's group this long after the child has installed
    // its handler for it, unless the child has ended by then. It is held
    // back while a process of the group has neither a handler nor the
    // signal ignored (a program just started, before its handler is in
    // place), as that moment cannot end in the abort status.
    int sigint_after_ms = -1;
    bool* interrupted = nullptr;   // set when the Ctrl-C was sent
};

// Runs a program as run_prog does, but safe to call from several threads
// at once: standard input is the null device (at its end at once), no
// descriptor of the test process reaches the child, and the child leads a
// process group of its own (what a console's Ctrl-C reaches: the program
// and the children it started). A child still running after the timeout is
// killed and reported as ended by SIGKILL.
RunResult run_child(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const ChildOpts& opts = {});

// Runs a built program ("facetgen", ...) in root with env added.
RunResult run_in(const Root& root, const std::string& prog, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, const ChildOpts& opts = {});

// The files of a project's data directory, name to bytes.
using Files = std::map<std::string, std::string>;
void put_files(const Root& root, const Files& files);
Files get_files(const Root& root, const std::vector<std::string>& names);

// True when every process of group pgid catches or ignores SIGINT (read
// from /proc), and there is one at least.
bool group_takes_sigint(int pgid);

// Fixtures (project id "rb"). Every point is a text line of the point file;
// fault vertices and the boundary repeat point coordinates exactly.
Files small_facetgen_project();   // 150 points, two faults, a boundary
Files three_strip_points();       // 2001 points cut into 3 strips, a fault
Files small_project_grid();       // a 12 x 15 grid and 40 segments
Files large_points();             // 32767 points over 30 km, for Ctrl-C
Files large_project();            // a 300 x 300 grid and 150,000 segments

// The files that facetgen leaves for a project (msh.dta, the strip TIN
// files, ...) after a clean run on the given inputs; the test fails when
// the run does not succeed.
Files facetgen_output(const Files& inputs, const std::string& id);

// How many allocations and writes a clean run of prog makes.
struct Counts {
    long alloc = 0;
    long write = 0;
};
Counts count_run(const Files& inputs, const std::string& prog, const std::string& id);

// The values of k a sweep runs: every k from 1 to last when there are at
// most limit of them, else limit values spread evenly over 1..last (1 and
// last among them). ROBUST_SWEEP_STEP=n (the sanitizer build) keeps every
// n-th of those.
std::vector<long> sweep_points(long last, long limit);

// Runs fn(i) for i in 0..n-1 on ROBUST_JOBS threads (default 4).
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn);

// err.log of root as it stands ("" when missing).
std::string err_log(const Root& root);

// The message of a fatal status "-1\r\n<message>\r\n", or "" when err.log
// holds no fatal status.
std::string fatal_message(const std::string& errlog);
