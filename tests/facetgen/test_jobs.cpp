// facetgen with several strip builders: every file, screen text, message
// and exit code is what one builder gives, and the option and environment
// that set their number.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos_inject.h"
#include "jobs.h"
#include "strip_pool.h"
#include "testkit.h"

namespace {

struct Outcome {
    RunResult r;
    std::map<std::string, std::vector<uint8_t>> files;
};

// One run of facetgen on a fresh copy of the inputs.
Outcome run_with(const std::map<std::string, std::string>& inputs, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {})
{
    DosRoot root;
    for (const auto& [name, text] : inputs) write_text(root.data(name), text);
    Outcome o;
    o.r = run_prog(bin_path("facetgen"), args, env);
    // The run log and the summary name host paths: each run has its own root.
    auto unrooted = [&](std::string t) {
        for (std::size_t at; (at = t.find(root.path)) != std::string::npos;) t.replace(at, root.path.size(), "<root>");
        return t;
    };
    o.r.err = unrooted(o.r.err);
    for (auto& e : std::filesystem::directory_iterator(root.data(""))) {
        o.files[e.path().filename()] = read_bytes(e.path());
        if (e.path().extension() == ".txt") {
            std::string t = unrooted(read_text(e.path()));
            o.files[e.path().filename()].assign(t.begin(), t.end());
        }
    }
    return o;
}

std::string head_lines(const std::string& text, int n)
{
    std::size_t pos = 0;
    for (int i = 0; i < n && pos != std::string::npos; ++i) pos = text.find('\n', pos + 1);
    return pos == std::string::npos ? text : text.substr(0, pos + 1);
}

TEST(FgJobs, EveryFileAndMessageAsWithOneBuilder)
{
    const std::map<std::string, std::string> terrain = {
        {"abpnt.txt", read_text(source_path("samples/terrain/pnt.txt"))},
        {"abflt.txt", read_text(source_path("samples/terrain/flt.txt"))},
        {"abbnd.dta", read_text(source_path("samples/terrain/bnd.dta"))},
    };
    const std::map<std::string, std::string> plain = {
        {"abpnt.txt", head_lines(read_text(source_path("bench/data/pnt.txt")), 12000)},
    };
    struct Case {
        std::vector<std::string> args, env, one_builder;
    };
    const Case cases[] = {
        {{"ab", "-J4"}, {}, {"ab", "-J1"}},
        {{"ab"}, {"DTM_JOBS=3"}, {"ab", "-J1"}},
        {{"ab", "-J7", "-C1", "-O2"}, {}, {"ab", "-J1", "-C1", "-O2"}},
    };
    for (const auto* inputs : {&terrain, &plain}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.env[0]);
            Outcome one = run_with(*inputs, c.one_builder);
            ASSERT_EQ(one.r.code, 0) << one.r.out;
            ASSERT_GT(one.files.size(), 20u);
            Outcome many = run_with(*inputs, c.args, c.env);
            EXPECT_EQ(many.r.code, 0);
            EXPECT_EQ(many.r.out, one.r.out);
            EXPECT_EQ(many.r.err, one.r.err);
            EXPECT_EQ(many.files.size(), one.files.size());
            for (const auto& [name, bytes] : one.files) EXPECT_TRUE(many.files[name] == bytes) << name;
        }
    }
}

// The builders read the windows' sub-files themselves, on the split's
// count of them: beyond the 16-bit plan, with a cluster too dense for one
// strip (cut into narrower strips, read before the cut), and under option
// Z, where elevations that read back as 0 from a sub-file are left out
// there (a window of such points alone counts as none).
TEST(FgJobs, LargePlanAndOptionZAsWithOneBuilder)
{
    std::string pts;
    unsigned long seed = 12345;
    auto next = [&](int range) {
        seed = seed * 6364136223846793005ul + 1442695040888963407ul;
        return static_cast<int>((seed >> 33) % static_cast<unsigned long>(range));
    };
    char line[96];
    for (int i = 0; i < 56000; ++i) {
        const bool cluster = i % 2 == 1 && i < 52000;
        const int x = cluster ? 5000000 + next(1000) : next(10000000);
        const int y = next(10000000);
        const char* z = i % 11 == 0 ? "0" : i % 7 == 0 ? "0.0000003" : nullptr;
        if (x < 100000) z = "0.0000004";   // the first windows read back as none
        if (z) std::snprintf(line, sizeof line, "%d %d.%03d %d.%03d %s\n", i, x / 1000, x % 1000, y / 1000, y % 1000, z);
        else std::snprintf(line, sizeof line, "%d %d.%03d %d.%03d %d.5\n", i, x / 1000, x % 1000, y / 1000, y % 1000, 100 + next(50));
        pts += line;
    }
    const std::map<std::string, std::string> inputs = {{"abpnt.txt", pts}};
    for (const char* z : {"-Z1", "-Z0"}) {
        SCOPED_TRACE(z);
        Outcome one = run_with(inputs, {"ab", "-J1", z});
        ASSERT_EQ(one.r.code, 0) << one.r.err;
        Outcome many = run_with(inputs, {"ab", "-J5", z});
        EXPECT_EQ(many.r.code, 0);
        EXPECT_EQ(many.r.out, one.r.out);
        EXPECT_EQ(many.r.err, one.r.err);
        EXPECT_EQ(many.files.size(), one.files.size());
        for (const auto& [name, bytes] : one.files) EXPECT_TRUE(many.files[name] == bytes) << name;
    }
}

TEST(FgJobs, StripThatFailsEndsTheRunAsWithOneBuilder)
{
    // A breakline vertex with no survey point under it, in a middle strip:
    // that strip ends the run, whichever builder reaches it first.
    std::string flt = read_text(source_path("samples/terrain/flt.txt"));
    flt += "S16000.5 12000.5 800.0\n 16100.5 12100.5 800.0\n";
    const std::map<std::string, std::string> inputs = {
        {"abpnt.txt", read_text(source_path("samples/terrain/pnt.txt"))},
        {"abflt.txt", flt},
    };
    Outcome one = run_with(inputs, {"ab", "-J1"});
    ASSERT_EQ(one.r.code, 1);
    const std::vector<uint8_t> status = one.files["err.log"];
    ASSERT_FALSE(status.empty());
    for (int run = 0; run < 3; ++run) {
        Outcome many = run_with(inputs, {"ab", "-J6"});
        EXPECT_EQ(many.r.code, 1);
        EXPECT_EQ(many.r.out, one.r.out);
        EXPECT_EQ(many.r.err, one.r.err);
        EXPECT_TRUE(many.files["ablog.txt"] == one.files["ablog.txt"]);
        EXPECT_TRUE(many.files["err.log"] == status);
        EXPECT_TRUE(many.files["abmsh.dxb"] == one.files["abmsh.dxb"]);
    }
}

// A strip that fails early in a run of many windows: the windows no
// builder has read yet are left in their sub-files, as one builder leaves
// them (which of them depends on how far the builders got), so a run that
// fails leaves the files it always left.
TEST(FgJobs, RunThatFailsLeavesTheWindowsNotRead)
{
    const std::map<std::string, std::string> inputs = {
        {"abpnt.txt", read_text(source_path("bench/data/pnt.txt"))},
        {"abflt.txt", "S1020.5 1020.5 800.0\n 1040.5 1040.5 800.0\n"},
    };
    auto subfiles = [](const Outcome& o) {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto& [name, bytes] : o.files)
            if (name.rfind("tp", 0) == 0) out[name] = bytes;
        return out;
    };
    Outcome one = run_with(inputs, {"ab", "-J1"});
    ASSERT_EQ(one.r.code, 1);
    const auto left_one = subfiles(one);
    ASSERT_TRUE(left_one.count("tp327.txt"));
    Outcome many = run_with(inputs, {"ab", "-J4"});
    EXPECT_EQ(many.r.code, 1);
    EXPECT_TRUE(many.files["err.log"] == one.files["err.log"]);
    const auto left_many = subfiles(many);
    EXPECT_TRUE(left_many.count("tp327.txt"));
    for (const auto& [name, bytes] : left_many) EXPECT_TRUE(left_one.count(name) && left_one.at(name) == bytes) << name;
}

TEST(FgJobs, CountFromOptionEnvironmentOrHost)
{
    ::unsetenv("DTM_JOBS");
    for (const char* env : {"DOS_FAIL_ALLOC", "DOS_FAIL_WRITE", "DOS_COUNT_FILE"}) ::unsetenv(env);
    EXPECT_EQ(job_count("3"), 3);
    EXPECT_GE(job_count(""), 1);
    EXPECT_EQ(job_count("x"), job_count(""));
    EXPECT_EQ(job_count("0"), job_count(""));
    ::setenv("DTM_JOBS", "5", 1);
    EXPECT_EQ(job_count(""), 5);
    EXPECT_EQ(job_count("2"), 2);   // the option wins
    // A sweep counts and fails the n-th call: one builder, whatever is asked.
    ::setenv("DOS_FAIL_WRITE", "7", 1);
    EXPECT_EQ(job_count("4"), 1);
    ::unsetenv("DOS_FAIL_WRITE");
    ::setenv("DOS_COUNT_FILE", "/dev/null", 1);
    EXPECT_EQ(job_count("4"), 1);
    ::unsetenv("DOS_COUNT_FILE");
    ::unsetenv("DTM_JOBS");
}

} // namespace
