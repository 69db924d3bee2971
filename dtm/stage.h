// Running one of the suite's programs for `dtm`: the program found beside
// dtm, the project's drive root in its environment, its panels sent to a
// log, its progress drawn as a bar on a terminal, and how it ended read
// from its exit code and err.log.
#pragma once
#include <string>
#include <vector>

struct Feedback {
    bool bar = false;     // draw progress bars (standard error is a terminal)
    bool quiet = false;   // no stage lines at all
};

struct StageResult {
    bool ok = false;
    int code = 0;          // the program's exit code (-1: not started)
    std::string message;   // err.log's message on failure, or why it did not start
    bool data_refused = false;   // the message is about the project's data
    double seconds = 0;
};

// The directory dtm's own executable lies in (the suite's programs lie
// beside it); DTM_BIN in the environment overrides it.
std::string program_dir();

// Runs program with args, DOS_ROOT set to root; the program's standard
// output and error go to log_dir/<program>.out and .err. Cannot fail: a
// failure is in the result.
StageResult run_stage(const std::string& program, const std::vector<std::string>& args,
                      const std::string& root, const std::string& log_dir, const Feedback& fb);
