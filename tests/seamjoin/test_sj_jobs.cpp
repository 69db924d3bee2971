// seamjoin on several threads: every file, screen text, message and exit
// code is what one thread gives, on a first join, a second one over joined
// strips, and a join that a damaged strip ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

struct Outcome {
    RunResult r;
    Files files;
};

Files data_files(const DosRoot& root)
{
    // The run log names host paths: each run has its own root.
    auto unrooted = [&](std::string t) {
        for (std::size_t at; (at = t.find(root.path)) != std::string::npos;) t.replace(at, root.path.size(), "<root>");
        return t;
    };
    Files out;
    for (auto& e : std::filesystem::directory_iterator(root.data(""))) {
        out[e.path().filename()] = read_bytes(e.path());
        if (e.path().extension() == ".txt") {
            std::string t = unrooted(read_text(e.path()));
            out[e.path().filename()].assign(t.begin(), t.end());
        }
    }
    return out;
}

// facetgen's files for a project, made once per input set.
Files strips_of(const std::map<std::string, std::string>& inputs)
{
    DosRoot root;
    for (const auto& [name, text] : inputs) write_text(root.data(name), text);
    RunResult r = run_prog(bin_path("facetgen"), {"ab"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return data_files(root);
}

// seamjoin once (twice with again) on a fresh copy of the strips; change
// may damage them first.
Outcome join(const Files& strips, const std::vector<std::string>& args, const std::vector<std::string>& env,
             bool again = false)
{
    DosRoot root;
    for (const auto& [name, bytes] : strips) write_bytes(root.data(name), bytes);
    Outcome o;
    o.r = run_prog(bin_path("seamjoin"), args, env);
    if (again) o.r = run_prog(bin_path("seamjoin"), args, env);
    for (std::size_t at; (at = o.r.err.find(root.path)) != std::string::npos;)
        o.r.err.replace(at, root.path.size(), "<root>");
    o.files = data_files(root);
    return o;
}

void expect_same(const Outcome& one, const Outcome& many)
{
    EXPECT_EQ(many.r.code, one.r.code);
    EXPECT_EQ(many.r.out, one.r.out);
    EXPECT_EQ(many.r.err, one.r.err);
    EXPECT_EQ(many.files.size(), one.files.size());
    // Neither leaves a strip's part file behind (written, or an old file
    // kept for the strip's next write), whether the join ends well or not.
    for (const auto& [name, bytes] : one.files) EXPECT_NE(std::filesystem::path(name).extension(), ".tmp") << name;
    for (const auto& [name, bytes] : one.files) {
        auto it = many.files.find(name);
        EXPECT_TRUE(it != many.files.end() && it->second == bytes) << name;
    }
}

std::string head_lines(const std::string& text, int n)
{
    std::size_t pos = 0;
    for (int i = 0; i < n && pos != std::string::npos; ++i) pos = text.find('\n', pos + 1);
    return pos == std::string::npos ? text : text.substr(0, pos + 1);
}

const std::map<std::string, std::string>& terrain()
{
    static const std::map<std::string, std::string> t = {
        {"abpnt.txt", read_text(source_path("samples/terrain/pnt.txt"))},
        {"abflt.txt", read_text(source_path("samples/terrain/flt.txt"))},
        {"abbnd.dta", read_text(source_path("samples/terrain/bnd.dta"))},
    };
    return t;
}

} // namespace

TEST(SjJobs, EveryFileAndMessageAsWithOneThread)
{
    // The sample (breaklines and a boundary, 9 strips) and 12000 survey
    // points in many narrow strips (an odd and an even count of strips).
    const std::map<std::string, std::string> plain = {
        {"abpnt.txt", head_lines(read_text(source_path("bench/data/pnt.txt")), 12000)},
    };
    const std::map<std::string, std::string> fewer = {
        {"abpnt.txt", head_lines(read_text(source_path("bench/data/pnt.txt")), 7000)},
    };
    struct Case {
        std::vector<std::string> args, env;
    };
    const Case cases[] = {{{"ab", "-J4"}, {}}, {{"ab"}, {"DTM_JOBS=3"}}, {{"ab", "-J16"}, {}}};
    for (const auto* inputs : {&terrain(), &plain, &fewer}) {
        const Files strips = strips_of(*inputs);
        for (bool again : {false, true}) {
            SCOPED_TRACE(again ? "second join" : "first join");
            Outcome one = join(strips, {"ab", "-J1"}, {}, again);
            ASSERT_EQ(one.r.code, 0) << one.r.out << one.r.err;
            ASSERT_GT(one.files.size(), 10u);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.env.empty() ? c.args[1] : c.env[0]);
                expect_same(one, join(strips, c.args, c.env, again));
            }
        }
    }
}

TEST(SjJobs, DamagedStripEndsTheRunAsWithOneThread)
{
    // A strip in the middle whose rings name a point past its count: the
    // seams before it are joined and written, the run ends there with
    // the reader's message, whatever the thread that read it.
    Files strips = strips_of(terrain());
    std::vector<uint8_t>& s = strips.at("abm5.bin");
    ASSERT_GT(s.size(), 40u);
    const int16_t n = le16(s, 4);
    const std::size_t rings = 6 + 26 * static_cast<std::size_t>(n);
    ASSERT_GT(s.size(), rings + 4);
    s[rings + 2] = 0xff;   // the first entry of the first ring
    s[rings + 3] = 0x7f;
    Outcome one = join(strips, {"ab", "-J1"}, {});
    ASSERT_EQ(one.r.code, 1) << one.r.out;
    for (int run = 0; run < 3; ++run) expect_same(one, join(strips, {"ab", "-J6"}, {}));
}
