// Failure-injection sweeps: each program runs on a small project with its
// k-th allocation, or its k-th file write, made to fail, for every k of a
// clean run (or an even spread of them). Every such run must end through
// the fatal status with a message that names the failure and a nonzero
// exit code, never by a signal, never with "1" in err.log, and must leave
// the input files as they were. The one exception is a write to the strip
// mesh data file, which is reported on the error output while the strip
// goes on (no tool reads that file back).
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "robust_kit.h"

namespace {

// Where a run makes more calls than a sweep's limit, that many values of k
// are spread evenly over it.
constexpr long EVERY_K = 3000;   // the small single-strip projects: every k
constexpr long SPREAD = 400;     // the three-strip runs

struct Sweep {
    std::string prog;
    Files inputs;                     // put into the root before each run
    std::vector<std::string> kept;    // files the run may not change
    long limit = EVERY_K;
    std::string id = "rb";
};

enum class Fail { alloc, write };

struct Outcome {
    long k;
    RunResult r;
    std::string log;
    std::vector<std::string> changed;   // inputs that differ afterwards
};

std::vector<Outcome> run_sweep(const Sweep& s, Fail what, long last)
{
    std::vector<long> ks = sweep_points(last, s.limit);
    std::vector<Outcome> out(ks.size());
    const Files before = [&] {
        Files f;
        for (const auto& n : s.kept) f[n] = s.inputs.at(n);
        return f;
    }();
    parallel_for(ks.size(), [&](std::size_t i) {
        Root root;
        put_files(root, s.inputs);
        std::string env = (what == Fail::alloc ? "DOS_FAIL_ALLOC=" : "DOS_FAIL_WRITE=") + std::to_string(ks[i]);
        Outcome& o = out[i];
        o.k = ks[i];
        o.r = run_in(root, s.prog, {s.id}, {env});
        o.log = err_log(root);
        Files after = get_files(root, s.kept);
        for (const auto& [n, bytes] : before)
            if (!after.count(n) || after[n] != bytes) o.changed.push_back(n);
    });
    return out;
}

// The reports of the strip mesh data file's writes, which do not stop the
// strip.
bool mesh_data_report(const std::string& err)
{
    return err.find("ERROR: writing extents") != std::string::npos ||
           err.find("ERROR: error writing mesh data") != std::string::npos ||
           err.find("Warning: Error writing mesh offsets") != std::string::npos;
}

// What a fatal message may say to name a failure: any of the words in it,
// or one of the whole messages.
struct Names {
    std::vector<std::string> words;
    std::vector<std::string> whole = {};
    bool match(const std::string& m) const
    {
        for (const auto& w : words)
            if (m.find(w) != std::string::npos) return true;
        return std::find(whole.begin(), whole.end(), m) != whole.end();
    }
};

// Checks every outcome; returns the distinct fatal messages seen.
std::set<std::string> check(const Sweep& s, const std::vector<Outcome>& outs, Fail what, const Names& named)
{
    std::set<std::string> messages;
    int shown = 0;
    for (const Outcome& o : outs) {
        const std::string tag = s.prog + (what == Fail::alloc ? " allocation " : " write ") + std::to_string(o.k);
        auto fail = [&](const std::string& why) {
            if (shown++ < 12) ADD_FAILURE() << tag << ": " << why << "\nerr.log: " << o.log << "\nexit " << o.r.code
                                            << "\nstdout: " << o.r.out.substr(0, 600) << "\nstderr: " << o.r.err.substr(0, 600);
        };
        if (o.r.signal != 0) {
            fail("ended by signal " + std::to_string(o.r.signal));
            continue;
        }
        if (!o.changed.empty()) fail("changed the input file " + o.changed.front());
        bool success = o.r.code == 0 && o.log == "1";
        if (success) {
            if (what == Fail::write && mesh_data_report(o.r.err)) continue;
            fail("the failure went unnoticed: the run succeeded");
            continue;
        }
        std::string m = fatal_message(o.log);
        if (o.r.code == 0) fail("exit code 0 after a failure");
        if (m.empty()) {
            fail("no fatal status in err.log");
            continue;
        }
        messages.insert(m);
        if (!named.match(m)) fail("the message does not name the failure: " + m);
    }
    return messages;
}

std::string list(const std::set<std::string>& m)
{
    std::string s;
    for (const auto& x : m) s += "  " + x + "\n";
    return s;
}

// What an allocation failure may be reported as.
const Names ALLOC_MSG{{"Memory", "memory", "RAM", "Unable to create new link", "error appending fault",
                       "Unable to append pt", "ERROR appending", "Point List"}};
// What a failed write may be reported as: the writer's message, or the
// end's own when its err.log write fails.
const Names WRITE_MSG{{"Error Writing to binary file", "Error writing", "error writing", "Unable to write"}};

void sweep_both(const Sweep& s, Counts c)
{
    ASSERT_GT(c.alloc, 0);
    ASSERT_GT(c.write, 0);
    // dtmbuild puts its own message in place of whatever the merger reported.
    auto either = [&](Names n) {
        if (s.prog == "dtmbuild") n.whole.push_back("Error executing MERGE process");
        return n;
    };
    auto allocs = run_sweep(s, Fail::alloc, c.alloc);
    std::set<std::string> am = check(s, allocs, Fail::alloc, either(ALLOC_MSG));
    auto writes = run_sweep(s, Fail::write, c.write);
    std::set<std::string> wm = check(s, writes, Fail::write, either(WRITE_MSG));
    std::printf("%s: %zu allocation runs of %ld, %zu write runs of %ld\nallocation messages:\n%swrite messages:\n%s",
                s.prog.c_str(), allocs.size(), c.alloc, writes.size(), c.write, list(am).c_str(), list(wm).c_str());
}

} // namespace

TEST(Sweep, FacetgenWithFaultsAndBoundary)
{
    Sweep s{"facetgen", small_facetgen_project(), {"rbpnt.txt", "rbflt.txt", "rbbnd.dta"}};
    sweep_both(s, count_run(s.inputs, "facetgen", "rb"));
}

TEST(Sweep, SeamjoinThreeStrips)
{
    Files in = facetgen_output(three_strip_points(), "rb");
    ASSERT_EQ(in.count("rbm2.bin"), 1u);
    ASSERT_EQ(in.count("rbm3.bin"), 0u) << "the fixture should make three strips";
    Sweep s{"seamjoin", in, {"rbmsh.dta"}, SPREAD};
    sweep_both(s, count_run(s.inputs, "seamjoin", "rb"));
}

TEST(Sweep, DtmbuildThreeStrips)
{
    // Every process of the run fails its own k-th call, so k runs up to the
    // larger count of the two children.
    Files in = three_strip_points();
    Counts f = count_run(in, "facetgen", "rb");
    Counts m = count_run(facetgen_output(in, "rb"), "seamjoin", "rb");
    Sweep s{"dtmbuild", in, {"rbpnt.txt", "rbflt.txt"}, SPREAD};
    sweep_both(s, Counts{std::max(f.alloc, m.alloc), std::max(f.write, m.write)});
}

TEST(Sweep, ProjectSmallGrid)
{
    Sweep s{"project", small_project_grid(), {"rbgrd.bin", "rbprj.dta"}};
    sweep_both(s, count_run(s.inputs, "project", "rb"));
}

TEST(Sweep, SeamjoinFailedWriteLeavesStripsReadable)
{
    // The merger rewrites the strip files it reads. After a write fails at
    // any point, the next merge of the same project must succeed and give
    // what a merge that never failed gives.
    Files in = facetgen_output(three_strip_points(), "rb");
    in["err.log"] = "1";
    const std::vector<std::string> results = {"rbm0.bin", "rbm1.bin", "rbm2.bin", "rbmsh.dxb"};
    Root ref;
    put_files(ref, in);
    ASSERT_EQ(run_in(ref, "seamjoin", {"rb"}).code, 0);
    const Files expected = get_files(ref, results);
    Counts c = count_run(in, "seamjoin", "rb");
    std::vector<long> ks = sweep_points(c.write, 120);
    std::vector<std::string> problems(ks.size());
    parallel_for(ks.size(), [&](std::size_t i) {
        Root root;
        put_files(root, in);
        RunResult failed = run_in(root, "seamjoin", {"rb"}, {"DOS_FAIL_WRITE=" + std::to_string(ks[i])});
        RunResult again = run_in(root, "seamjoin", {"rb"});
        std::string at = "write " + std::to_string(ks[i]) + " failed (exit " + std::to_string(failed.code) + ")";
        if (again.code != 0) problems[i] = at + ", then the merge failed: " + again.out.substr(0, 300);
        else if (get_files(root, results) != expected) problems[i] = at + ", then the merge gave other files";
    });
    for (const auto& p : problems) EXPECT_EQ(p, "");
}
