// The program as the front end runs it: project <id> in a scratch drive.
#include "gridkit.h"
#include "prj_kit.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <unistd.h>

namespace {

const std::string DXB_HEADER("AutoCAD DXB 1.0\r\n\x1a\x00\x87\x01\x00", 22);

// 6 x 6 nodes 10 apart: the grid covers x and y from 0 to 50.
double planar(int i, int j) { return 30.0 * j + 20.0 * i + 100.0; }
double plane_at(double x, double y) { return 3.0 * x + 2.0 * y + 100.0; }

TestGrid test_grid()
{
    TestGrid t = make_grid(6, 6, planar);
    t.row_spacing = 10.0;
    t.col_spacing = 10.0;
    return t;
}

// The line file as a DOS editor leaves it: CR LF after every line.
std::string dos_lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

RunResult run_project(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return run_prog(bin_path("project"), args, env);
}

TEST(ProjectRun, EmptyLineFileGivesHeaderAndEndOnly)
{
    DosRoot root;
    write_grid(root.data("tstgrd.bin"), test_grid());
    write_text(root.data("tstprj.dta"), "");
    RunResult r = run_project({"tst"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    EXPECT_EQ(read_text(root.data("tstprj.dxb")), DXB_HEADER + std::string(1, '\0'));
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
}

TEST(ProjectRun, WarnsForEachRejectedLineAndDrapesTheRest)
{
    DosRoot root;
    write_grid(root.data("tstgrd.bin"), test_grid());
    write_text(root.data("tstprj.dta"), dos_lines({
                                            "1e3 0 5 5",         // 1 letter
                                            "",                  // 2 blank, still counted
                                            "1 2 3",             // 3 three numbers
                                            "10 20 30 40;road",  // 4 letters
                                            "12 22 18 24;",      // 5 drawn
                                            ";",                 // 6 no numbers
                                            "45 5 100 5",        // 7 drawn up to the east side
                                            "-20 -20 -10 -5",    // 8 off the grid
                                            "18 18 12 12",       // 9 drawn from its western end
                                        }));
    RunResult r = run_project({"tst"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");

    const std::string name = "/qorv/data/tstprj.dta";
    const std::string want = "\nWARNING--Unknown character in file: " + name + " line: 1" +
                             "\nWARNING - Insufficient data on line: 3 file: " + name +
                             "\nWARNING--Unknown character in file: " + name + " line: 4" +
                             "\nWARNING - Insufficient data on line: 6 file: " + name +
                             "\nWARNING - Line outside grid on line: 8 file: " + name;
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    std::size_t count = 0;
    for (std::size_t at = r.out.find("WARNING"); at != std::string::npos; at = r.out.find("WARNING", at + 1)) ++count;
    EXPECT_EQ(count, 5u) << r.out;

    std::vector<uint8_t> b = read_bytes(root.data("tstprj.dxb"));
    ASSERT_GE(b.size(), 23u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 22), DXB_HEADER);
    std::vector<Piece> ps = read_pieces(b, 22);
    // Line 5 inside one cell, line 7 across the last column to x = 50,
    // line 9 inside one cell, turned to run west to east.
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].x1, 12.0);
    EXPECT_EQ(ps[0].y1, 22.0);
    EXPECT_EQ(ps[0].x2, 18.0);
    EXPECT_EQ(ps[0].y2, 24.0);
    EXPECT_EQ(ps[1].x1, 45.0);
    EXPECT_NEAR(ps[1].x2, 50.0, 1e-9);
    EXPECT_EQ(ps[2].x1, 12.0);
    EXPECT_EQ(ps[2].y1, 12.0);
    EXPECT_EQ(ps[2].x2, 18.0);
    for (const Piece& p : ps) {
        EXPECT_NEAR(p.z1, plane_at(p.x1, p.y1), 1e-9);
        EXPECT_NEAR(p.z2, plane_at(p.x2, p.y2), 1e-9);
    }
}

// A grid with a no-data corner (node (3, 3) at x 30, y 30): a line across it
// keeps the pieces that have heights, is named in a warning, and the run
// goes on to the next line.
TEST(ProjectRun, LineOverNoDataIsWarnedAndItsGapLeftOut)
{
    DosRoot root;
    TestGrid t = test_grid();
    t.tagged = true;
    t.at(3, 3) = t.no_data;
    write_grid(root.data("tstgrd.bin"), t);
    write_text(root.data("tstprj.dta"), dos_lines({"5 35 45 35", "5 5 15 5"}));
    RunResult r = run_project({"tst"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    EXPECT_NE(r.out.find("\nWARNING - Line outside surface on line: 1 file: /qorv/data/tstprj.dta"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("line: 2"), std::string::npos) << r.out;
    std::vector<Piece> ps = read_pieces(read_bytes(root.data("tstprj.dxb")), 22);
    // Line 1: 5..10, 10..20 kept, 20..30 and 30..40 left out, 40..45 kept;
    // line 2: two pieces.
    ASSERT_EQ(ps.size(), 5u);
    for (const Piece& p : ps) {
        EXPECT_NE(p.z1, t.no_data);
        EXPECT_NEAR(p.z1, plane_at(p.x1, p.y1), 1e-9);
        EXPECT_NEAR(p.z2, plane_at(p.x2, p.y2), 1e-9);
    }
    EXPECT_EQ(ps[2].x1, 40.0);
}

TEST(ProjectRun, PiecesOfALongLineAreLinesOfTheirOwn)
{
    DosRoot root;
    write_grid(root.data("tstgrd.bin"), test_grid());
    // 254 characters are read at a time: the tail of this line is a second,
    // number-less line, and the next line is number 3.
    std::string longline = "12 12 18 18" + std::string(250, ' ');
    write_text(root.data("tstprj.dta"), dos_lines({longline, "5 5 6"}));
    RunResult r = run_project({"tst"});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\nWARNING - Insufficient data on line: 2 file: /qorv/data/tstprj.dta"
                         "\nWARNING - Insufficient data on line: 3 file: /qorv/data/tstprj.dta"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_pieces(read_bytes(root.data("tstprj.dxb")), 22).size(), 1u);
}

TEST(ProjectRun, FatalEnds)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool grid, lines;
        TestGrid g;
        const char* msg;
    };
    TestGrid one_row = test_grid();
    one_row.rows = 1;
    one_row.z.resize(6);
    TestGrid cut = test_grid();   // the elevation block ends after node row 2
    cut.rows = 6;
    std::vector<Case> cases = {
        {"no argument", {}, true, true, test_grid(), "Usage -- project <project id>"},
        {"id that names another directory", {"..\\x"}, true, true, test_grid(),
         "Project id holds a character not allowed in a file name: ..\\x ('.' at position 1)"},
        {"no grid", {"tst"}, false, true, test_grid(), "Unable to open file /qorv/data/tstgrd.bin"},
        {"no line file", {"tst"}, true, false, test_grid(), "Unable to open file /qorv/data/tstprj.dta"},
        {"grid of one row", {"tst"}, true, true, one_row, "Binary grid file has no cell: 1 node rows, 6 node columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosRoot root;
        if (c.grid) write_grid(root.data("tstgrd.bin"), c.g);
        if (c.lines) write_text(root.data("tstprj.dta"), dos_lines({"12 12 18 18"}));
        RunResult r = run_project(c.args);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_EQ(read_text(root.data("err.log")), fatal_log(c.msg));
        EXPECT_NE(r.out.find(std::string("FATAL ERROR: ") + c.msg), std::string::npos) << r.out;
    }
}

TEST(ProjectRun, ShortGridKeepsThePiecesDrawnBeforeIt)
{
    DosRoot root;
    std::vector<uint8_t> b = grid_bytes(test_grid());
    b.resize(178 + 8 * 6 * 3);   // node rows 0 to 2 only
    write_bytes(root.data("tstgrd.bin"), b);
    write_text(root.data("tstprj.dta"), dos_lines({"12 12 18 18", "12 32 18 38"}));
    RunResult r = run_project({"tst"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(root.data("err.log")), fatal_log("Error reading elevation: get_node_elev"));
    std::vector<uint8_t> out = read_bytes(root.data("tstprj.dxb"));
    EXPECT_EQ(out.size(), 22u + 49u);   // the first line's piece, no end byte
}

TEST(ProjectRun, FailedWriteStopsTheRun)
{
    DosRoot root;
    write_grid(root.data("tstgrd.bin"), test_grid());
    write_text(root.data("tstprj.dta"), dos_lines({"12 12 18 18", "12 32 18 38"}));
    // The header takes 7 writes and a 3D line 3: the 12th is the second
    // line's first point.
    RunResult r = run_project({"tst"}, {"DOS_FAIL_WRITE=12"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(root.data("err.log")), fatal_log("Error Writing to binary file"));
    EXPECT_EQ(read_bytes(root.data("tstprj.dxb")).size(), 22u + 49u + 1u);
}

TEST(ProjectRun, DiskFullAtTheCloseIsNoSuccess)
{
    // The drawing's bytes are still buffered when the last item is written;
    // a disk that refuses them on the close must not leave err.log "1".
    if (!host_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    DosRoot root;
    write_grid(root.data("tstgrd.bin"), test_grid());
    write_text(root.data("tstprj.dta"), dos_lines({"12 12 18 18"}));
    ASSERT_EQ(::symlink("/dev/full", root.data("tstprj.dxb").c_str()), 0);
    RunResult r = run_project({"tst"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(root.data("err.log")), fatal_log("Error Writing to binary file"));
}

TEST(ProjectRun, EveryFailedWriteOrAllocationEndsInAFatalStatus)
{
    // Fail the n-th write (then the n-th allocation) for n = 1, 2, ... until
    // the run gets through: each failing run must end with code 1 and a fatal
    // status, never with "1" over a drawing cut short.
    DosRoot root;
    write_grid(root.data("tstgrd.bin"), test_grid());
    write_text(root.data("tstprj.dta"), dos_lines({"5 5 27 38", "1 2 3", "12 32 18 38"}));
    RunResult full = run_project({"tst"});
    ASSERT_EQ(full.code, 0);
    const std::vector<uint8_t> whole = read_bytes(root.data("tstprj.dxb"));

    for (const char* var : {"DOS_FAIL_WRITE", "DOS_FAIL_ALLOC"}) {
        int n = 1;
        for (; n < 200; ++n) {
            RunResult r = run_project({"tst"}, {std::string(var) + "=" + std::to_string(n)});
            std::string log = read_text(root.data("err.log"));
            if (r.code == 0) {
                EXPECT_EQ(log, "1");
                EXPECT_EQ(read_bytes(root.data("tstprj.dxb")), whole) << var << "=" << n;
                break;
            }
            EXPECT_EQ(r.code, 1) << var << "=" << n;
            EXPECT_EQ(log.substr(0, 4), "-1\r\n") << var << "=" << n;
            EXPECT_TRUE(log == fatal_log("Error Writing to binary file") || log == fatal_log("Unable to write error file") ||
                        log == fatal_log("Memory Allocation Error: get_fname"))
                << var << "=" << n << ": " << log;
        }
        EXPECT_GT(n, 1) << var;
        EXPECT_LT(n, 200) << var << " never got through";
    }
}

// The bundled sample: 200 lines of real line work on a 344 x 403 grid.
TEST(ProjectRun, SampleProjectPiecesLieOnTheGrid)
{
    DosRoot root;
    std::vector<uint8_t> grid = read_bytes(source_path("samples/terrain/grd.bin"));
    std::string lines = read_text(source_path("samples/terrain/prj.dta"));
    ASSERT_GT(grid.size(), 178u);
    write_bytes(root.data("demogrd.bin"), grid);
    write_text(root.data("demoprj.dta"), lines);
    RunResult r = run_project({"demo"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;

    double x0 = le64f(grid, 0), y0 = le64f(grid, 8), rs = le64f(grid, 60), cs = le64f(grid, 68);
    int rows = le16(grid, 150), cols = le16(grid, 152);
    auto z = [&](int i, int j) { return le64f(grid, 178 + 8 * (static_cast<std::size_t>(i) * cols + j)); };

    std::vector<std::pair<double, double>> ends;
    std::istringstream in(lines);
    for (double a, b, c, d; in >> a >> b >> c >> d;) {
        ends.emplace_back(a, b);
        ends.emplace_back(c, d);
    }
    ASSERT_EQ(ends.size(), 400u);

    std::vector<Piece> ps = read_pieces(read_bytes(root.data("demoprj.dxb")), 22);
    ASSERT_GT(ps.size(), 400u);
    std::size_t on_lines = 0;
    auto check = [&](double x, double y, double h) {
        ASSERT_TRUE(h >= 236.0 && h <= 1076.0) << x << "," << y << " z " << h;
        double u = (x - x0) / cs, v = (y - y0) / rs;
        ASSERT_TRUE(u >= -1e-9 && u <= cols - 1 + 1e-9 && v >= -1e-9 && v <= rows - 1 + 1e-9);
        // A vertex on a node column or row takes its height along that
        // grid line; any other must be an end point of the line work.
        double ju = std::round(u), iv = std::round(v);
        if (std::fabs(u - ju) < 1e-7) {
            int j = static_cast<int>(ju), i = std::min(static_cast<int>(std::floor(v)), rows - 2);
            double f = v - i;
            EXPECT_NEAR(h, z(i, j) + (z(i + 1, j) - z(i, j)) * f, 1e-6) << x << "," << y;
            ++on_lines;
        } else if (std::fabs(v - iv) < 1e-7) {
            int i = static_cast<int>(iv), j = std::min(static_cast<int>(std::floor(u)), cols - 2);
            double f = u - j;
            EXPECT_NEAR(h, z(i, j) + (z(i, j + 1) - z(i, j)) * f, 1e-6) << x << "," << y;
            ++on_lines;
        } else {
            bool found = false;
            for (const auto& e : ends) found = found || (e.first == x && e.second == y);
            EXPECT_TRUE(found) << "vertex " << x << "," << y << " is neither on a grid line nor an end point";
            // Its height comes from a triangle of its cell's corners.
            int i = std::min(static_cast<int>(std::floor(v)), rows - 2);
            int j = std::min(static_cast<int>(std::floor(u)), cols - 2);
            double lo = std::min({z(i, j), z(i + 1, j), z(i, j + 1), z(i + 1, j + 1)});
            double hi = std::max({z(i, j), z(i + 1, j), z(i, j + 1), z(i + 1, j + 1)});
            EXPECT_TRUE(h >= lo - 1e-6 && h <= hi + 1e-6) << x << "," << y << " z " << h;
        }
    };
    for (const Piece& p : ps) {
        check(p.x1, p.y1, p.z1);
        check(p.x2, p.y2, p.z2);
    }
    EXPECT_GT(on_lines, ps.size());
}

} // namespace
