// What a dtm command did: kept as it goes, printed at the end as plain text
// on standard error (or as one JSON object on standard output with --json),
// and saved as report.txt by `dtm build`.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct Report {
    std::string command;                  // "build", "grid", ...
    std::string folder;                   // DIR
    bool ok = true;
    int exit_code = 0;                    // 0, 1 data refused, 2 usage, 3 other
    std::string step;                     // the step that failed
    std::string error;                    // what went wrong
    std::string hint;                     // what to do about it
    std::vector<std::pair<std::string, std::string>> facts;      // name, value (in order)
    std::vector<std::pair<std::string, long long>> counts;       // name, number (in order)
    std::vector<long> skipped_lines;      // first numbers of skipped point lines
    std::vector<std::pair<std::string, std::string>> outputs;    // what, host path
    double seconds = 0;
    std::string programs;                 // what the suite's programs said (their summaries)

    void fact(const std::string& k, const std::string& v) { facts.emplace_back(k, v); }
    void count(const std::string& k, long long v) { counts.emplace_back(k, v); }
    void output(const std::string& k, const std::string& path) { outputs.emplace_back(k, path); }
    void fail(int code, const std::string& step_name, const std::string& what, const std::string& todo)
    {
        ok = false;
        exit_code = code;
        step = step_name;
        error = what;
        hint = todo;
    }
};

std::string report_text(const Report& r);
std::string report_json(const Report& r);
