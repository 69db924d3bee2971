// A scratch drive root for the stage benchmarks: a fresh host directory with
// qorv/data, DOS_ROOT pointing at it, removed at exit. The benchmarks copy
// the max sample from bench/data into it under their own project id.
#pragma once
#include <string>
#include <vector>

struct BenchRoot {
    std::string path;
    BenchRoot();
    ~BenchRoot();
    std::string data(const std::string& name) const;   // path + "/qorv/data/" + name
};

// The one root of the benchmark program (made on first use).
BenchRoot& bench_root();

// The host file bench/data/<name>; a missing file stops the benchmark
// program with a message.
std::string sample_path(const std::string& name);
std::string read_host_file(const std::string& hostpath);
void write_host_file(const std::string& hostpath, const std::string& bytes);
std::vector<std::string> host_lines(const std::string& hostpath);
