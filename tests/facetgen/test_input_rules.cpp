// Real survey files through the facetgen program: signed, shifted and
// separated copies of one project give the same network; all-negative
// extents; option Z with heights below datum; the run summary and log; a
// 13-character id through a plan of 60 windows; the refusals that leave
// nothing behind; help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "testkit.h"

namespace {

// Writes survey files into the data directory of a DosRoot, runs the built programs on them as
// separate processes, and judges each run by its exit code, its printed text and the files it
// leaves. The helpers split the work: scatter and points_text make the input, fg starts facetgen,
// and edges_of turns the finished drawing into a set that can be compared between runs. The
// DosRoot has to be constructed before a program is started, since it is what directs the run to
// its own directory. Header fields of the mesh data file are read by fixed byte offset, so a
// change of that layout breaks several tests at once.
struct Pt {
    double x, y, z;
};

// A deterministic scatter of n points on [0, 400] x [0, 300] whose
// coordinates are multiples of 1/8, so that shifting them by a multiple of
// 1/8 keeps every difference exact.
std::vector<Pt> scatter(int n)
{
    std::vector<Pt> v;
    unsigned s = 12345;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        // The low eight bits of the state are passed over because the low bits of a power-of-two
        // generator repeat with short periods.
        return (s >> 8) & 0xffff;
    };
    for (int i = 0; i < n; ++i) {
        // x runs from 0 to 399.875 and y from 0 to 299.875. Both come from one declaration, whose
        // declarators are evaluated in order, so x takes the earlier number of each pair.
        double x = (next() % 3200) / 8.0, y = (next() % 2400) / 8.0;
        v.push_back({x, y, 50 + std::sin(x / 40) * 10 + y / 30});
    }
    return v;
}

// Three decimals hold a multiple of 1/8 exactly (0.125, 0.875), so x and y lose nothing on the way
// into the file. A height from scatter is rounded to thousandths.
std::string fmt(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

// Numbers the points from 1 in vector order and applies the shift before formatting. With dx =
// -5000.5, an x of 12.125 is written as -4988.375.
std::string points_text(const std::vector<Pt>& pts, const std::string& sep, double dx = 0, double dy = 0,
                        double dz = 0)
{
    std::string t;
    int k = 1;
    for (const Pt& p : pts)
        t += std::to_string(k++) + sep + fmt(p.x + dx) + sep + fmt(p.y + dy) + sep + fmt(p.z + dz) + "\n";
    return t;
}

using Edge = std::tuple<long long, long long, long long, long long>;

// The edges of a drawing of 2D lines, moved back by (dx, dy), each from its
// lower end, in thousandths: filler points sit at cell centres computed
// from the strip's corner, so a shifted copy places them within rounding.
std::set<Edge> edges_of(const std::vector<uint8_t>& dxb, double dx, double dy)
{
    std::set<Edge> e;
    // A line record is 33 bytes: a type byte of 1 and four 8-byte doubles, the first record
    // starting at byte 22. Reading stops at the first other type byte or at a record cut short, so
    // a file of 22 bytes or fewer gives an empty set.
    for (std::size_t at = 22; at + 33 <= dxb.size() && dxb[at] == 1; at += 33) {
        auto milli = [](double v) { return std::llround(v * 1000); };
        long long a = milli(le64f(dxb, at + 1) - dx), b = milli(le64f(dxb, at + 9) - dy);
        long long c = milli(le64f(dxb, at + 17) - dx), d = milli(le64f(dxb, at + 25) - dy);
        // Puts the lexicographically smaller end first, so a line drawn from (5, 1) to (2, 7) and
        // one drawn the other way give the same tuple and count once in the set.
        if (std::make_pair(c, d) < std::make_pair(a, b)) {
            std::swap(a, c);
            std::swap(b, d);
        }
        e.insert({a, b, c, d});
    }
    return e;
}

RunResult fg(const DosRoot& root, const std::vector<std::string>& args)
{
    (void)root;   // DosRoot points DOS_ROOT at itself
    return run_prog(bin_path("facetgen"), args);
}

std::vector<std::string> data_files(const DosRoot& root)
{
    std::vector<std::string> v;
    for (auto& e : std::filesystem::directory_iterator(root.data(""))) v.push_back(e.path().filename());
    // Directory iteration has no promised order; without the sort, two listings of the same files
    // could compare unequal.
    std::sort(v.begin(), v.end());
    return v;
}

std::string unix_text(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

TEST(InputRules, ShiftedSignedAndSeparatedCopiesGiveTheSameNetwork)
{
    const std::vector<Pt> pts = scatter(2600);   // 27 windows
    struct Copy {
        const char* what;
        std::string sep;
        double dx, dy, dz;
    } copies[] = {
        {"the original", " ", 0, 0, 0},
        {"negative origin", " ", -5000.5, -20000.25, 0},
        {"large origin", " ", 512000.125, 4096000.5, 0},
        {"ground below datum", " ", 0, 0, -80},
        {"tabs", "\t", 0, 0, 0},
        {"commas", ",", -5000.5, -20000.25, -80},
        {"commas and blanks", " , ", 0, 0, 0},
    };
    std::set<Edge> first;
    // Each copy is run in a fresh root, and its edges are moved back by the same dx and dy that
    // were added to its points. dz needs no undoing, as the edges carry no height.
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.what);
        DosRoot root;
        write_text(root.data("abpnt.txt"), points_text(pts, c.sep, c.dx, c.dy, c.dz));
        RunResult r = fg(root, {"ab"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> hdr = read_bytes(root.data("abmsh.dta"));
        EXPECT_EQ(le32(hdr, 54), 2600);   // nothing dropped
        std::set<Edge> e = edges_of(read_bytes(root.data("abmsh.dxb")), c.dx, c.dy);
        // The untouched scatter comes first in the table and becomes the reference. The lower
        // bound on its size keeps the test from passing by comparing empty or nearly empty
        // networks.
        if (first.empty()) {
            first = e;
            EXPECT_GT(first.size(), 5000u);
        } else {
            EXPECT_EQ(e, first);
        }
    }
}

TEST(InputRules, AllNegativeDataHasItsOwnExtents)
{
    DosRoot root;
    // No coordinate reaches 0, so extents that started from 0 instead of from the data would show
    // up as a maximum of 0. Each point but the fourth supplies two of the six limits: the first
    // gives xmax -10 and ymax -20.
    write_text(root.data("abpnt.txt"), "1 -10 -20 -3\n2 -30 -25 -7.5\n3 -12 -40 -1\n4 -25 -35 -2\n");
    RunResult r = fg(root, {"ab"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<uint8_t> hdr = read_bytes(root.data("abmsh.dta"));
    const double expect[6] = {-30, -40, -10, -20, -7.5, -1};   // xmin ymin xmax ymax zmin zmax
    for (int k = 0; k < 6; ++k) EXPECT_EQ(le64f(hdr, 8 * k), expect[k]) << k;
}

TEST(InputRules, OptionZLeavesOutOnlyZeroHeights)
{
    std::string pts;
    int n = 0, zeros = 0;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            // The heights cycle through 0, -4.5 and 12 along the diagonals, 12 points of each.
            // With the signed zero added below, n is 37 and zeros is 13.
            double z = (i + j) % 3 == 0 ? 0 : ((i + j) % 3 == 1 ? -4.5 : 12);
            zeros += z == 0;
            pts += std::to_string(++n) + " " + std::to_string(i * 10) + " " + std::to_string(j * 10) + " " + fmt(z) + "\n";
        }
    pts += "99 100 100 -0.000\n";   // a signed zero is zero
    ++n;
    ++zeros;
    for (const char* opt : {"-Z0", "-Z1"}) {
        DosRoot root;
        write_text(root.data("abpnt.txt"), pts);
        RunResult r = fg(root, {"ab", opt});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> hdr = read_bytes(root.data("abmsh.dta"));
        // Under -Z1 the count is 37 - 13 = 24. The zmin of -4.5 checked next shows that heights
        // below zero were kept and not dropped along with the zeros.
        EXPECT_EQ(le32(hdr, 54), std::string(opt) == "-Z1" ? n - zeros : n) << opt;
        EXPECT_EQ(le64f(hdr, 32), -4.5) << opt;   // zmin
        EXPECT_EQ(le64f(hdr, 40), 12) << opt;     // zmax
    }
}

TEST(InputRules, SummaryAndLogNameWhatWasPassedOver)
{
    DosRoot root;
    std::string pts = "id,x,y,z\n";
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) pts += std::to_string(i * 5 + j) + "," + std::to_string(i * 7) + "," + std::to_string(j * 7) + ",1\n";
    pts += "\n26 1 2\n27 1e2 5 5\n28 3 3 3\n28 3 3 4\n";   // blank, short, exponent, two duplicates
    write_text(root.data("abpnt.txt"), pts);
    RunResult r = fg(root, {"ab"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    const std::string pnt = root.data("abpnt.txt");
    for (const std::string& line : {std::string("facetgen ab: finished"), std::string("  lines read: 31"),
                                    std::string("  points accepted: 27"),
                                    "  lines passed over in " + pnt + ":",
                                    std::string("    bad data (a field is not a plain number): 2 lines (first: 1, 29)"),
                                    std::string("    blank line: 1 line (line 27)"),
                                    std::string("    insufficient data (fewer than four fields): 1 line (line 28)"),
                                    std::string("  duplicate points left out: 1"),
                                    std::string("  duplicates with a different height (the first kept): 1"),
                                    std::string("  strips: 1"), "  wrote " + root.data("abmsh.dxb")})
        EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << line << "\n" << r.err;
    // The same text is the program's section of the log.
    std::string log = unix_text(read_text(root.data("ablog.txt")));
    EXPECT_NE(r.err.find(log), std::string::npos) << log;
    // The section has to open the log, with nothing ahead of it.
    EXPECT_EQ(log.rfind("facetgen ab: finished\n", 0), 0u);
}

TEST(InputRules, FailureSummaryNamesTheHostPath)
{
    DosRoot root;
    // This relies on a file system that tells upper case from lower; on one that does not, the
    // file would be found and the run would not fail this way.
    write_text(root.data("ABPNT.TXT"), "1 1 1 1\n");   // upper case: not the file looked for
    RunResult r = fg(root, {"ab"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nUnable to open point data file\r\n");
    EXPECT_NE(r.err.find("facetgen ab: FAILED: Unable to open point data file\n  file concerned: " +
                         root.data("abpnt.txt") + "\n"),
              std::string::npos)
        << r.err;
}

TEST(InputRules, UnmatchedBreaklineVertexIsNamed)
{
    DosRoot root;
    write_text(root.data("abpnt.txt"), "1 0 0 1\n2 10 0 1\n3 10 10 1\n4 0 10 1\n5 5 5 2\n");
    // The first three vertices lie on points 1, 5 and 2. Only (7.25, 2.5) has no point under it,
    // and its line number 5 counts the heading and the S lines too.
    write_text(root.data("abflt.txt"), "x y z\nS0 0 1\n 5 5 2\nS10 0 1\n 7.25 2.5 3\n");
    RunResult r = fg(root, {"ab"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nUnable to find duplicate point in quad\r\n");
    EXPECT_NE(r.err.find("breakline vertex (7.250000, 2.500000) at line 5 of " + root.data("abflt.txt")),
              std::string::npos)
        << r.err;
}

TEST(InputRules, ThirteenCharacterIdThroughSixtyWindows)
{
    DosRoot root;
    const std::string id = "bridge01north";
    std::string pts;
    // 7919 shares no factor with 5950, so i * 7919 % 5950 takes each value from 0 to 5949 once.
    // The x values are therefore distinct and no point is a duplicate.
    for (int i = 0; i < 5950; ++i)
        pts += std::to_string(i) + " " + fmt((i * 7919 % 5950) * 0.5) + " " + fmt((i * 104729 % 997) * 0.3) + " " +
               fmt(10 + (i % 13)) + "\n";
    write_text(root.data(id + "pnt.txt"), pts);
    // The two programs are put in the root's own qorv directory for dtmbuild's run; the seamjoin
    // line looked for at the end shows that the later stage was reached.
    for (const char* prog : {"facetgen", "seamjoin"}) {
        std::filesystem::copy_file(bin_path(prog), root.host(std::string("qorv/") + prog));
        std::filesystem::permissions(root.host(std::string("qorv/") + prog), std::filesystem::perms::owner_all);
    }
    RunResult r = run_prog(bin_path("dtmbuild"), {id});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    std::vector<uint8_t> hdr = read_bytes(root.data(id + "msh.dta"));
    const int strips = le16(hdr, 52);
    EXPECT_GT(strips, 1);
    // The strip count from the header sets how many strip files must exist, numbered from 0, with
    // the full 13-character id in each name.
    for (int k = 0; k < strips; ++k) EXPECT_TRUE(host_exists(root.data(id + "m" + std::to_string(k) + ".bin"))) << k;
    EXPECT_FALSE(host_exists(root.data("tp0.txt")));
    EXPECT_NE(r.err.find("seamjoin " + id + ": finished"), std::string::npos) << r.err;
}

TEST(InputRules, RefusalsLeaveNothingBehind)
{
    const std::string pts = "1 0 0 1\n2 10 0 1\n3 10 10 1\n4 0 10 1\n";
    struct Case {
        const char* what;
        std::string id;
        std::string blocker;   // a directory where a work file will go
        std::string message;
    } cases[] = {
        {"id of 14 characters", "abcdefghijklmn", "", "Project id longer than 13 characters: abcdefghijklmn"},
        {"a character not allowed", "ab.c", "",
         "Project id holds a character not allowed in a file name: ab.c ('.' at position 3)"},
        {"a directory in place of a strip file", "ab", "abm0.bin", "Unable to make file \\qorv\\data\\abm0.bin"},
        {"a directory in place of a window file", "ab", "tp0.txt", "Unable to make file \\qorv\\data\\tp0.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosRoot root;
        // A 14-character id cannot be used for the input name here, so the points go under ab; the
        // id is refused in any case.
        write_text(root.data(c.id.size() <= 13 ? c.id + "pnt.txt" : "abpnt.txt"), pts);
        if (!c.blocker.empty()) std::filesystem::create_directory(root.data(c.blocker));
        // Taken after the blocking directory is made, so that directory belongs to the expected
        // state and must still be there after the run.
        std::vector<std::string> before = data_files(root);
        RunResult r = fg(root, {c.id});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(read_text(root.data("err.log")), "-1\r\n" + c.message + "\r\n");
        std::vector<std::string> after = data_files(root);
        // The status file and the run log may remain after a refusal. Other names must match the
        // earlier listing, so a work file made before the failure has to be gone; contents are not
        // compared.
        after.erase(std::remove(after.begin(), after.end(), "err.log"), after.end());
        after.erase(std::remove(after.begin(), after.end(), c.id + "log.txt"), after.end());
        EXPECT_EQ(after, before);
    }
}

TEST(InputRules, EveryProgramAnswersHelp)
{
    for (const char* prog : {"facetgen", "seamjoin", "dtmbuild", "project", "install"})
        for (const char* flag : {"-h", "--help"}) {
            DosRoot root;
            RunResult r = run_prog(bin_path(prog), {flag});
            EXPECT_EQ(r.code, 0) << prog << " " << flag;
            EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << prog << " " << flag << ": " << r.out;
            EXPECT_FALSE(host_exists(root.data("err.log"))) << prog;
            // A log of this name would mean that the flag had been taken for a project id.
            EXPECT_FALSE(host_exists(root.data("--helplog.txt"))) << prog;
        }
}

} // namespace
