// The windows' sub-files written on writer threads: each file as one thread
// writing the blocks' runs in put order leaves it, and the failure of the
// earliest run reported.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "sub_writers.h"
#include "testkit.h"

namespace {

std::string sub_name(int i) { return "\\qorv\\data\\sw" + std::to_string(i) + ".txt"; }
// Window 3 in a folder that does not exist; the rest as sub_name.
std::string odd_name(int i) { return i == 3 ? std::string("\\qorv\\none\\sw3.txt") : sub_name(i); }

// A block of the given runs, window by window (empty for none).
std::shared_ptr<const WindowRuns> block_of(const std::vector<std::string>& runs)
{
    auto b = std::make_shared<WindowRuns>();
    for (const std::string& r : runs) {
        b->text += r;
        b->end.push_back(b->text.size());
    }
    return b;
}

} // namespace

TEST(SubWriters, EachFileHoldsItsRunsInBlockOrder)
{
    struct Case {
        int windows, threads;
    };
    for (const Case c : {Case{1, 1}, Case{7, 3}, Case{50, 4}, Case{5, 8}}) {
        SCOPED_TRACE(std::to_string(c.windows) + " windows, " + std::to_string(c.threads) + " threads");
        DosRoot root;
        std::mt19937 rng(static_cast<unsigned>(c.windows * 31 + c.threads));
        std::vector<std::string> want(static_cast<std::size_t>(c.windows));
        {
            SubWriters w(c.windows, c.threads, sub_name, "ab");
            for (int block = 0; block < 300; ++block) {
                std::vector<std::string> runs(static_cast<std::size_t>(c.windows));
                for (int i = 0; i + 1 < c.windows; ++i) {   // the last window gets nothing
                    if (rng() % 3 == 0) continue;
                    std::string& run = runs[static_cast<std::size_t>(i)];
                    run.assign(1 + rng() % 3000, '\0');
                    for (char& ch : run) ch = static_cast<char>(rng());   // any byte: line ends, NULs
                    want[static_cast<std::size_t>(i)] += run;
                }
                w.put(block_of(runs));
            }
            EXPECT_FALSE(w.failed());
            EXPECT_EQ(w.finish(), SUB_OK);
        }
        for (int i = 0; i < c.windows; ++i) {
            const std::string file = root.data("sw" + std::to_string(i) + ".txt");
            if (want[static_cast<std::size_t>(i)].empty()) {
                EXPECT_FALSE(host_exists(file)) << i;
            } else {
                EXPECT_EQ(read_text(file), want[static_cast<std::size_t>(i)]) << i;
            }
        }
    }
}

TEST(SubWriters, TheEarliestFailureIsTheOneReported)
{
    // Window 3 cannot be opened; window 4 is a device that takes no byte:
    // a long run fails as it is written, a short one when the file closes.
    // Six windows on two writers: 3 and 4 on different ones.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::size_t>> puts;   // window, run length; a block each
        SubFailure want;
    };
    const Case cases[] = {
        {"write fails first", {{0, 10}, {4, 1 << 16}, {3, 10}, {1, 10}}, SUB_WRITE},
        {"open fails first", {{0, 10}, {3, 10}, {4, 1 << 16}, {1, 10}}, SUB_OPEN},
        {"open fails before the close", {{4, 10}, {3, 10}}, SUB_OPEN},
        {"the close fails", {{4, 10}, {0, 10}}, SUB_WRITE},
        {"nothing fails", {{0, 10}, {1, 1 << 16}}, SUB_OK},
    };
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosRoot root;
        ASSERT_EQ(symlink("/dev/full", root.data("sw4.txt").c_str()), 0);
        SubWriters w(6, 2, odd_name, "ab");
        for (auto [i, len] : c.puts) {
            std::vector<std::string> runs(6);
            runs[static_cast<std::size_t>(i)].assign(len, 'x');
            w.put(block_of(runs));
        }
        EXPECT_EQ(w.finish(), c.want);
        // What was put before the failure is in its sub-file.
        if (c.puts.front().first == 0) {
            EXPECT_EQ(read_text(root.data("sw0.txt")), std::string(10, 'x'));
        }
    }
    // Within one block, the earlier window's failure is the one reported.
    DosRoot root;
    ASSERT_EQ(symlink("/dev/full", root.data("sw4.txt").c_str()), 0);
    SubWriters w(6, 2, odd_name, "ab");
    w.put(block_of({"", "", "", "x", std::string(1 << 16, 'x'), ""}));
    EXPECT_EQ(w.finish(), SUB_OPEN);
}
