// Starting a host program for a front end that works over ordinary files
// (not the DOS start-and-wait of dos_spawn): a program path, its arguments,
// variables added to the environment, standard output and error sent to
// files, and the lines of the progress channel (progress.h) handed to a
// callback while the child runs.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct HostRun {
    std::string program;                               // host path of the executable
    std::vector<std::string> args;                     // argv[1..]
    std::vector<std::pair<std::string, std::string>> env;  // added or replaced
    std::string out_file;                              // standard output ("" keeps ours)
    std::string err_file;                              // standard error ("" keeps ours)
    std::string cwd;                                   // working directory ("" keeps ours)
};

// Runs r and waits for it. on_line gets each whole progress line as it comes
// (without its line end); it may be empty. Returns the exit code, 128 + the
// signal when a signal ended the child, or -1 when it could not be started
// (why then says what failed, with the host's error text).
int host_run(const HostRun& r, const std::function<void(const std::string&)>& on_line,
             std::string& why);

// The directory of the running program's file (links followed), without a
// trailing slash; "" when the host cannot say.
std::string host_program_dir();
