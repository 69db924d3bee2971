// Ctrl-C at several moments of a run long enough to be interrupted:
// facetgen, dtmbuild and seamjoin on 32767 points, project on 150,000
// segments. An
// interrupted run leaves "-1", CR LF, "User Abort" in err.log and exit code
// 0, changes no input file, and the next run of the same project succeeds
// with the results of a run that was never interrupted.
#include <atomic>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "robust_kit.h"

namespace {

struct Program {
    std::string prog;
    Files inputs;
    std::vector<std::string> results;   // files compared with a clean run's
    std::vector<std::string> kept;      // inputs the run may not change (default all)
    // A successful merge writes no status (dtmbuild writes it after the
    // merger), so a merge run again after Ctrl-C leaves err.log as it was.
    bool success_writes_status = true;
};

// Runs prog once cleanly (the reference and its duration), then once per
// fraction of that duration with Ctrl-C at that moment, each followed by a
// second, uninterrupted run in the same root.
void interrupt_at_moments(const Program& p)
{
    Root ref;
    put_files(ref, p.inputs);
    auto t0 = std::chrono::steady_clock::now();
    RunResult clean = run_in(ref, p.prog, {"rb"});
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_EQ(clean.code, 0) << clean.out << clean.err;
    ASSERT_EQ(err_log(ref), "1");
    Files expected = get_files(ref, p.results);
    ASSERT_EQ(expected.size(), p.results.size());

    const double moments[] = {0.0, 0.05, 0.2, 0.4, 0.6, 0.8};
    std::vector<int> delays;
    for (double f : moments) delays.push_back(static_cast<int>(f * ms));
    std::atomic<int> hit = 0;
    std::vector<std::string> kept = p.kept;
    if (kept.empty())
        for (const auto& [n, b] : p.inputs) kept.push_back(n);
    Files kept_bytes;
    for (const auto& n : kept) kept_bytes[n] = p.inputs.at(n);
    parallel_for(delays.size(), [&](std::size_t i) {
        // A loaded machine can run the program faster or slower than the
        // clean run did; a moment the run has already passed is tried again
        // earlier, so that nearly every moment lands inside a run.
        Root root;
        bool interrupted = false;
        int delay = delays[i];
        std::string at;
        for (int attempt = 0; attempt < 4; ++attempt, delay /= 2) {
            std::filesystem::remove_all(root.path + "/qorv/data");
            std::filesystem::create_directories(root.path + "/qorv/data");
            put_files(root, p.inputs);
            interrupted = false;
            ChildOpts o;
            o.sigint_after_ms = delay;
            o.interrupted = &interrupted;
            RunResult r = run_in(root, p.prog, {"rb"}, {}, o);
            at = p.prog + " interrupted after " + std::to_string(delay) + " ms";
            // A Ctrl-C sent just as the program ends may reach it when it has
            // already written its status and gone: the run ended first.
            if (interrupted && r.code == 0 && r.signal == 0 && err_log(root) == "1") interrupted = false;
            EXPECT_EQ(r.signal, 0) << at;
            if (interrupted) {
                ++hit;
                EXPECT_EQ(r.code, 0) << at << "\n" << r.out;
                EXPECT_EQ(err_log(root), "-1\r\nUser Abort") << at;
            } else {
                EXPECT_EQ(err_log(root), "1") << at << " (ended first)";
            }
            EXPECT_EQ(get_files(root, kept), kept_bytes) << at << ": an input file changed";
            if (interrupted) break;
        }

        RunResult again = run_in(root, p.prog, {"rb"});
        EXPECT_EQ(again.code, 0) << at << ", then run again\n" << again.out << again.err;
        EXPECT_EQ(err_log(root), p.success_writes_status || !interrupted ? "1" : "-1\r\nUser Abort")
            << at << ", then run again";
        Files got = get_files(root, p.results);
        for (const auto& [n, bytes] : expected)
            EXPECT_TRUE(got.count(n) && got[n] == bytes) << at << ", then run again: " << n << " differs";
    });
    // The moments lie within the run, so nearly all of them interrupt it.
    EXPECT_GE(hit.load(), 4) << "of " << delays.size() << " (a clean run took " << ms << " ms)";
}

} // namespace

TEST(CtrlC, Facetgen)
{
    interrupt_at_moments({"facetgen", large_points(), {"rbmsh.dta", "rbmsh.dxb", "rbm0.bin", "rbm30.bin"}, {}, true});
}

TEST(CtrlC, Dtmbuild)
{
    interrupt_at_moments({"dtmbuild", large_points(), {"rbmsh.dta", "rbmsh.dxb", "rbm0.bin", "rbm30.bin"}, {}, true});
}

TEST(CtrlC, Project)
{
    interrupt_at_moments({"project", large_project(), {"rbprj.dxb"}, {}, true});
}

TEST(CtrlC, Seamjoin)
{
    // The merger's inputs are facetgen's strip files, which it rewrites in
    // place; an interrupted merge must still leave them fit to be merged
    // again.
    Files strips = facetgen_output(large_points(), "rb");
    strips.erase("rbmsh.dxb");
    strips["err.log"] = "1";   // as facetgen left it; a merge keeps it
    interrupt_at_moments(
        {"seamjoin", strips, {"rbmsh.dxb", "rbm0.bin", "rbm15.bin", "rbm30.bin"}, {"rbmsh.dta"}, false});
}

TEST(CtrlC, GeneratorEndedBySignal)
{
    // A generator ended by a signal writes no status of its own: a Ctrl-C
    // that reached it before its handler was in place is the user's abort;
    // any other signal (a crash) is a failure. Neither may leave an earlier
    // run's "1" in err.log.
    struct Case {
        const char* signal;
        int code;
        const char* status;
    };
    const Case cases[] = {
        {"INT", 0, "-1\r\nUser Abort"},
        {"SEGV", 1, "-1\r\nError executing TIN generator\r\n"},
    };
    for (const Case& c : cases) {
        Root root;
        put_files(root, small_facetgen_project());
        std::filesystem::remove(root.path + "/qorv/facetgen");
        write_text(root.path + "/qorv/facetgen", std::string("#!/bin/sh\nkill -") + c.signal + " $$\n");
        std::filesystem::permissions(root.path + "/qorv/facetgen", std::filesystem::perms::owner_all);
        write_text(root.data("err.log"), "1");
        RunResult r = run_in(root, "dtmbuild", {"rb"});
        EXPECT_EQ(r.signal, 0) << c.signal;
        EXPECT_EQ(r.code, c.code) << c.signal << ": " << r.out;
        EXPECT_EQ(err_log(root), c.status) << c.signal;
    }
}
