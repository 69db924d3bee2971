// The facetgen program as a child process: strip plan and strip loop, the
// header files, options, and the runs it refuses.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

// A point data file whose windows (10 wide along x, n of them) receive the
// given numbers of points: the first point at x = 0, the last at x = 10 n,
// y within 0..100 so that the strips cut x.
std::string windowed_points(const std::vector<int>& per_window)
{
    const int n = static_cast<int>(per_window.size());
    std::string text;
    char line[96];
    int num = 1;
    for (int i = 0; i < n; ++i) {
        // An empty window adds no points, so the division by c is never reached with zero. The
        // first and last windows must not be empty, or the ends at 0 and 10 n that fix the extent
        // would be missing.
        const int c = per_window[i];
        for (int j = 0; j < c; ++j) {
            // Ordinary points stay at least 0.5 clear of both window borders, so rounding in the
            // program's own cuts can't move one into a neighbour. With c = 100, window 2 runs from
            // 20.5 to 29.41.
            double x = i * 10 + 0.5 + 9.0 * j / c;
            if (i == 0 && j == 0) x = 0;
            if (i == n - 1 && j == c - 1) x = 10.0 * n;
            // 37 and 101 share no factor, so the first 101 points of a window get different y
            // values (0, 37, 74, 10, ...) and don't fall on one line.
            double y = (j * 37) % 101;
            std::snprintf(line, sizeof line, "%d %.4f %.4f %.3f\n", num++, x, y, 100 + (j % 17) * 0.5);
            text += line;
        }
    }
    return text;
}

std::vector<int> repeat(int windows, int each) { return std::vector<int>(windows, each); }

std::vector<int> with_last(std::vector<int> v, int last)
{
    v.push_back(last);
    return v;
}

// One scratch drive with the program run on it as a child process. Each case makes its own, so
// files of one run can't be seen by the next.
struct Project {
    DosRoot root;
    RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        return run_prog(bin_path("facetgen"), args, env);
    }
    std::vector<uint8_t> bytes(const std::string& name) const { return read_bytes(root.data(name)); }
    std::string text(const std::string& name) const { return read_text(root.data(name)); }
    bool has(const std::string& name) const { return host_exists(root.data(name)); }
    // The directory is listed in no fixed order, so callers compare a whole list only when they
    // expect a single file, and otherwise count or scan.
    std::vector<std::string> files() const
    {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::directory_iterator(root.data(""))) v.push_back(e.path().filename());
        return v;
    }
};

// Above 2000 points the expected plan is one window per 100 points, rounded up: 2001 gives 21 and
// 2520 gives 26. Windows are then joined from the left until a strip has at least 500 points. A
// rest of one or two windows goes into the last strip (500 + 100 + 50 = 650), while three or more
// form a strip of their own.
TEST(FgProgStripLoop, PlanMergingAbsorptionAndGaps)
{
    auto gap = repeat(26, 105);
    // Windows 5 and 6 are empty, which leaves 24 * 105 = 2520 points. Five filled windows make
    // 525, the second strip takes windows 7 to 11, and the last four windows give 420.
    gap[5] = gap[6] = 0;
    struct {
        const char* what;
        std::vector<int> windows;
        int planned;
        std::vector<int> strips;   // points of each strip built
    } cases[] = {
        {"2000 points: one strip", repeat(20, 100), 1, {2000}},
        {"2001 points: 21 windows, the last absorbed", with_last(repeat(20, 100), 1), 21, {500, 500, 500, 501}},
        {"2499 points", with_last(repeat(24, 100), 99), 25, {500, 500, 500, 500, 499}},
        {"one window left is absorbed", with_last(repeat(20, 100), 50), 21, {500, 500, 500, 550}},
        {"two windows left are absorbed", with_last(repeat(21, 100), 50), 22, {500, 500, 500, 650}},
        {"three windows left are not", with_last(repeat(22, 100), 50), 23, {500, 500, 500, 500, 250}},
        {"empty windows are passed over", gap, 26, {525, 525, 525, 525, 420}},
    };
    for (const auto& c : cases) {
        Project p;
        write_text(p.root.data("abpnt.txt"), windowed_points(c.windows));
        RunResult r = p.run({"ab"});
        ASSERT_EQ(r.code, 0) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(p.text("err.log"), "1") << c.what;
        auto h = p.bytes("abmsh.dta");
        // Six doubles, three 16-bit numbers and one 32-bit count: 48 + 6 + 4 = 58 bytes.
        ASSERT_EQ(h.size(), 58u) << c.what;
        const int k = static_cast<int>(c.strips.size());
        EXPECT_EQ(le16(h, 52), k) << c.what;
        EXPECT_EQ(le32(h, 54), std::accumulate(c.windows.begin(), c.windows.end(), 0)) << c.what;
        for (int s = 0; s < k; ++s) {
            auto m = p.bytes("abm" + std::to_string(s) + ".dta");
            ASSERT_GE(m.size(), 58u) << c.what << " strip " << s;
            EXPECT_EQ(le32(m, 54), c.strips[s]) << c.what << " strip " << s;
            // Offset 52 means different things in the two kinds of file: strips really built in
            // abmsh.dta, windows planned in each strip's own file.
            EXPECT_EQ(le16(m, 52), c.planned) << c.what << " strip " << s;
        }
        // Strips are numbered from 0, so a file numbered k would be one strip too many.
        EXPECT_FALSE(p.has("abm" + std::to_string(k) + ".dta")) << c.what;
        for (const auto& f : p.files()) EXPECT_NE(f.rfind("tp", 0), 0u) << c.what << ": " << f << " left";
    }
}

TEST(FgProgStripLoop, LeftOverSubFilesOfAnEarlierRunAreNotTaken)
{
    // With one builder and with several (whose windows stay in memory).
    for (const char* jobs : {"-J1", "-J4"}) {
        SCOPED_TRACE(jobs);
        Project p;
        write_text(p.root.data("abpnt.txt"), windowed_points(with_last(repeat(24, 100), 99)));
        // A window beyond this run's 25 windows, from a larger earlier run:
        // the last strip, short of 500 points, must not take it. One of this
        // run's windows is deleted before the split, and not taken either.
        write_text(p.root.data("tp25.txt"), "0 5.000000 5.000000 5.000000\r\n");
        write_text(p.root.data("tp3.txt"), "0 5.000000 5.000000 5.000000\r\n");
        RunResult r = p.run({"ab", jobs});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        auto m = p.bytes("abm4.dta");
        ASSERT_GE(m.size(), 58u);
        // Windows 20 to 24 hold 4 * 100 + 99 points. Reading on into tp25.txt would make this 500.
        EXPECT_EQ(le32(m, 54), 499);
        auto m0 = p.bytes("abm0.dta");
        ASSERT_GE(m0.size(), 58u);
        // Window 3 belongs to the first strip, so its stale point would show up here as 501.
        EXPECT_EQ(le32(m0, 54), 500);
        EXPECT_TRUE(host_exists(p.root.data("tp25.txt")));
        EXPECT_FALSE(host_exists(p.root.data("tp3.txt")));
    }
}

TEST(FgProgHeaderFiles, MeshHeaderAndTagBytes)
{
    Project p;
    write_text(p.root.data("abpnt.txt"), "1 10 20 5.5\n2 30 25 4\n3 20 40 6.25\n4 15 35 4.5\n5 25 22 5\n");
    RunResult r = p.run({"ab"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    auto h = p.bytes("abmsh.dta");
    ASSERT_EQ(h.size(), 58u);
    // The order is least x, least y, greatest x, greatest y, then least and greatest z. The values
    // are exact in binary, so they can be compared without a tolerance.
    const double ext[6] = {10, 20, 30, 40, 4, 6.25};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(le64f(h, 8 * i), ext[i]) << "extent " << i;
    EXPECT_EQ(le16(h, 48), 1);
    EXPECT_EQ(le16(h, 50), 1);
    EXPECT_EQ(le16(h, 52), 1);
    EXPECT_EQ(le32(h, 54), 5);
    EXPECT_EQ(p.bytes("abmsh.bin"), (std::vector<uint8_t>{0x5A, 0x54, 0x6F, 0x00}));
    auto dxb = p.bytes("abmsh.dxb");
    ASSERT_GE(dxb.size(), 23u);
    EXPECT_EQ(std::string(dxb.begin(), dxb.begin() + 15), "AutoCAD DXB 1.0");
    EXPECT_EQ(dxb.back(), 0);
}

// With -S1 the mesh is still built, but the run ends with code 1 and leaves err.log alone. -Z1
// drops the one point with elevation 0. The switch also works as /s1, and -Q7 changes nothing.
TEST(FgProgOptions, EndModeAndZeroElevations)
{
    const std::string pts = "1 10 20 5\n2 30 25 0\n3 20 40 6\n4 15 35 4\n5 25 22 5\n";
    struct {
        std::vector<std::string> args;
        int code;
        const char* errlog;
        int points;
    } cases[] = {
        {{"ab"}, 0, "1", 5},
        {{"ab", "-S2"}, 0, "1", 5},
        {{"ab", "-S1"}, 1, "earlier", 5},
        {{"ab", "/s1", "-Z1"}, 1, "earlier", 4},
        {{"ab", "-Z1", "-Q7"}, 0, "1", 4},
    };
    for (const auto& c : cases) {
        Project p;
        write_text(p.root.data("abpnt.txt"), pts);
        // Old text in the log tells a run that wrote nothing from one that wrote "1".
        write_text(p.root.data("err.log"), "earlier");
        RunResult r = p.run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back() << "\n" << r.out << r.err;
        EXPECT_EQ(p.text("err.log"), c.errlog) << c.args.back();
        auto h = p.bytes("abmsh.dta");
        ASSERT_EQ(h.size(), 58u);
        EXPECT_EQ(le32(h, 54), c.points) << c.args.back();
    }
}

// A refused run also ends with code 1, but unlike -S1 it writes -1 and the message to err.log, so
// callers need the log to tell the two apart.
TEST(FgProgRefusals, NoProjectId)
{
    Project p;
    RunResult r = p.run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Usage: mesh <project id>"), std::string::npos) << r.out;
    EXPECT_EQ(p.text("err.log"), "-1\r\nUsage: mesh <project id>\r\n");
    EXPECT_EQ(p.files(), std::vector<std::string>{"err.log"});
}

TEST(FgProgRefusals, ProjectIdThatWouldMoveTheFiles)
{
    Project p;
    write_text(p.root.data("abpnt.txt"), "1 1 1 1\n");
    RunResult r = p.run({"..\\ab"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(p.text("err.log").rfind("-1\r\n", 0), 0u) << p.text("err.log");
    EXPECT_EQ(p.files().size(), 2u);   // err.log beside the point file, nothing else
}

TEST(FgProgRefusals, DataSetsTheRunCannotTake)
{
    struct {
        const char* what;
        // Only whether this is null matters; the file is always written as abpnt.txt.
        const char* points;   // nullptr: no point data file
        std::string body;
        const char* message;
    } cases[] = {
        {"no good line", "x", "1 2 3\n\n1 a 2 3\n", "No points accepted from point data file"},
        {"no point data file", nullptr, "", "Unable to open point data file"},
    };
    for (const auto& c : cases) {
        Project p;
        if (c.points) write_text(p.root.data("abpnt.txt"), c.body);
        write_bytes(p.root.data("abmsh.dta"), {1, 2, 3});   // an earlier run's
        RunResult r = p.run({"ab"});
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(p.text("err.log"), std::string("-1\r\n") + c.message + "\r\n") << c.what;
        // A refusal must come before the header is opened for writing, or the earlier run's three
        // bytes would be lost.
        EXPECT_EQ(p.bytes("abmsh.dta"), (std::vector<uint8_t>{1, 2, 3})) << c.what;
        EXPECT_FALSE(p.has("abmsh.dxb")) << c.what;
        EXPECT_FALSE(p.has("tp0.txt")) << c.what;
    }
}

// Beyond 32767 points: a window too full for one strip file is cut into
// narrower strips, each within the 16-bit point numbers, numbered on.
TEST(FgProgLarge, CrowdedWindowIsCutIntoStrips)
{
    std::vector<int> per = repeat(331, 25);
    // The total is 25000 + 330 * 25 = 33250, past the 16-bit range, though the crowded window
    // alone would still fit.
    per[0] = 25000;
    Project p;
    write_text(p.root.data("abpnt.txt"), windowed_points(per));
    RunResult r = p.run({"ab"});
    ASSERT_EQ(r.code, 0) << p.text("err.log");
    EXPECT_EQ(p.text("err.log"), "1");
    auto hdr = p.bytes("abmsh.dta");
    ASSERT_EQ(hdr.size(), 58u);
    const int strips = hdr[52] | hdr[53] << 8;
    EXPECT_EQ(hdr[54] | hdr[55] << 8 | hdr[56] << 16 | hdr[57] << 24, 25000 + 330 * 25);
    int total = 0, largest = 0;
    for (int k = 0; k < strips; ++k) {
        auto b = p.bytes("abm" + std::to_string(k) + ".bin");
        ASSERT_GE(b.size(), 6u) << k;
        // The count is read as signed, so a strip of more than 32767 points would turn negative
        // and fail the next check.
        const int n = static_cast<int16_t>(b[4] | b[5] << 8);
        EXPECT_GT(n, 0) << k;
        total += n;
        largest = std::max(largest, n);
    }
    EXPECT_FALSE(p.has("abm" + std::to_string(strips) + ".bin"));
    EXPECT_GE(total, 25000 + 330 * 25);   // fillers come on top
    EXPECT_LT(largest, 25000);   // the crowded window went into pieces
    EXPECT_GE(strips, 3);
}

TEST(FgProgRefusals, HeaderFileThatCannotBeMade)
{
    Project p;
    write_text(p.root.data("abpnt.txt"), "1 1 1 1\n2 5 3 2\n");
    // A directory of the same name makes opening the header for writing fail.
    std::filesystem::create_directory(p.root.data("abmsh.dta"));
    RunResult r = p.run({"ab"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(p.text("err.log"), "-1\r\nFile not found: \\qorv\\data\\abmsh.dta\r\n");
    EXPECT_FALSE(p.has("abmsh.bin"));
}

// The first set has no width in x, the second puts four points of different elevation on one spot.
// Both must finish as a single strip; how many points survive is not checked.
TEST(FgProgDegenerate, StripsWithoutExtentRunThrough)
{
    std::string line_pts, spot_pts;
    for (int i = 0; i < 20; ++i) line_pts += std::to_string(i) + " 5 " + std::to_string(i * 3) + " 1\n";
    for (int i = 0; i < 4; ++i) spot_pts += std::to_string(i) + " 7 7 " + std::to_string(i + 1) + "\n";
    for (const std::string& pts : {line_pts, spot_pts}) {
        Project p;
        write_text(p.root.data("abpnt.txt"), pts);
        RunResult r = p.run({"ab"});
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(p.text("err.log"), "1");
        EXPECT_EQ(le16(p.bytes("abmsh.dta"), 52), 1);
    }
}

} // namespace
