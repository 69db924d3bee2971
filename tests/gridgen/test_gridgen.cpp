// gridgen as the front end runs it: gridgen <id> [spacing] in a scratch drive.
#include "prj_kit.h"
#include "srf_fixture.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Each env entry is a NAME=value string for that one run; the failure test below uses it to set
// its counter.
RunResult gridgen(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return run_prog(bin_path("gridgen"), args, env);
}

// A grid file taken apart: header fields, then the node heights row by row, so node (i, j) of a
// grid with 5 columns is z[5 * i + j]. The length of z follows from the file size and not from
// rows and cols, which is why a test has to check both.
struct Grid {
    double x0, y0, rot, rs, cs, nodata, zmin, zmax;
    bool tagged;
    uint32_t empty;
    int rows, cols;
    std::vector<double> z;
};

// A file shorter than the 178 bytes of the header comes back as an all-zero Grid without heights,
// so a cut-off file fails the expectations instead of being read past its end.
Grid read_grid(const std::string& host)
{
    std::vector<uint8_t> b = read_bytes(host);
    Grid g{};
    if (b.size() < 178) return g;
    g.x0 = le64f(b, 0);
    g.y0 = le64f(b, 8);
    // Both the four letters and the value 1 behind them must match; either one wrong leaves tagged
    // false.
    g.tagged = std::memcmp(&b[16], "QGND", 4) == 0 && le32(b, 20) == 1;
    g.nodata = le64f(b, 24);
    g.zmin = le64f(b, 32);
    g.zmax = le64f(b, 40);
    g.empty = static_cast<uint32_t>(le32(b, 48));
    g.rot = le64f(b, 52);
    g.rs = le64f(b, 60);
    g.cs = le64f(b, 68);
    g.rows = le16(b, 150);
    g.cols = le16(b, 152);
    // Takes whole 8-byte heights only. With 25 nodes the file has 178 + 200 = 378 bytes, and k =
    // 24 is the last to pass, since 178 + 192 + 8 = 378.
    for (std::size_t k = 0; 178 + 8 * k + 8 <= b.size(); ++k) g.z.push_back(le64f(b, 178 + 8 * k));
    return g;
}

} // namespace

// The square is 10 by 10 with height x + 2y. Spacing 2.5 gives 5 nodes each way, and node (i, j)
// lies at x = 2.5j, y = 2.5i, hence the expected 2.5j + 5i. The far corner has 10 + 20 = 30, which
// is also the zmax of the header.
TEST(GridgenRun, NodesTakeTheirTrianglesHeight)
{
    DosRoot root;
    put_surface(root.data("tstsrf.bin"), square_surface());
    RunResult r = gridgen({"tst", "2.5"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    Grid g = read_grid(root.data("tstgrd.bin"));
    EXPECT_EQ(g.rows, 5);
    EXPECT_EQ(g.cols, 5);
    EXPECT_EQ(g.x0, 0.0);
    EXPECT_EQ(g.y0, 0.0);
    EXPECT_EQ(g.rot, 0.0);
    EXPECT_EQ(g.rs, 2.5);
    EXPECT_EQ(g.cs, 2.5);
    EXPECT_TRUE(g.tagged);
    EXPECT_EQ(g.nodata, -99999.0);
    EXPECT_EQ(g.empty, 0u);
    EXPECT_EQ(g.zmin, 0.0);
    EXPECT_EQ(g.zmax, 30.0);
    ASSERT_EQ(g.z.size(), 25u);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_NEAR(g.z[5 * i + j], 2.5 * j + 5.0 * i, 1e-12) << i << "," << j;
    // The name with the added $ must be gone after a good run; the failure test asks the same
    // after each failed one.
    EXPECT_FALSE(host_exists(root.data("tstgrd.bin$")));
}

TEST(GridgenRun, NodesOffTheSurfaceHoldNoData)
{
    DosRoot root;
    put_surface(root.data("tstsrf.bin"), square_surface(true));   // below the diagonal only
    RunResult r = gridgen({"tst", "2.5"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    Grid g = read_grid(root.data("tstgrd.bin"));
    ASSERT_EQ(g.z.size(), 25u);
    int empty = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            double z = g.z[5 * i + j];
            // Rows climb in y and columns in x, so i > j is above the diagonal: 4 + 3 + 2 + 1 = 10
            // of the 25 nodes.
            if (i > j) {
                EXPECT_EQ(z, -99999.0) << i << "," << j;
                ++empty;
            } else {   // on the diagonal and the outline too
                EXPECT_NEAR(z, 2.5 * j + 5.0 * i, 1e-12) << i << "," << j;
            }
        }
    EXPECT_EQ(g.empty, static_cast<uint32_t>(empty));
}

TEST(GridgenRun, SpacingChosenFromThePointsIsReported)
{
    DosRoot root;
    // 100 square units over 4 points: 5 apart on average, half of it 2.5.
    put_surface(root.data("tstsrf.bin"), square_surface());
    RunResult r = gridgen({"tst"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("spacing 2.5 (chosen from the point density)"), std::string::npos) << r.err;
    // The spacing reported to the user must also be the one stored in the grid.
    EXPECT_EQ(read_grid(root.data("tstgrd.bin")).cs, 2.5);
}

TEST(GridgenRun, HelpPrintsUsageAndTouchesNothing)
{
    DosRoot root;
    for (const char* h : {"-h", "--help"}) {
        RunResult r = gridgen({h});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.out.find("Usage: gridgen <project id> [spacing]"), std::string::npos) << r.out;
        // Help must end before a status is written, neither "1" nor "-1".
        EXPECT_FALSE(host_exists(root.data("err.log")));
    }
}

TEST(GridgenRun, FatalEnds)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int surface;   // 0 none, 1 square, 2 damaged, 3 no triangle
        // Left empty where the exact wording is not compared; the log must then start with -1 and
        // name the surface file.
        std::string msg;
    };
    // The spacing 0.0001 over 10 units would take 100001 nodes, far above the limit of 32767.
    std::vector<Case> cases = {
        {"no argument", {}, 1, "Usage -- gridgen <project id> [spacing]"},
        {"too many", {"tst", "1", "2"}, 1, "Usage -- gridgen <project id> [spacing]"},
        {"spacing not a number", {"tst", "ten"}, 1, "Grid spacing must be a positive number: ten"},
        {"spacing zero", {"tst", "0"}, 1, "Grid spacing must be a positive number: 0"},
        {"spacing negative", {"tst", "-2"}, 1, "Grid spacing must be a positive number: -2"},
        {"spacing too fine", {"tst", "0.0001"}, 1,
         "Grid spacing 0.0001 needs more than 32767 nodes one way (the surface spans 10.000 by 10.000); use a "
         "spacing of at least 0.000305213"},
        {"no surface", {"tst", "1"}, 0, ""},
        {"damaged surface", {"tst", "1"}, 2, ""},
        {"no triangle", {"tst", "1"}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new drive for each case, so that no grid or err.log of an earlier case can satisfy the
        // checks.
        DosRoot root;
        std::string srf = root.data("tstsrf.bin");
        if (c.surface == 1) put_surface(srf, square_surface());
        if (c.surface == 2) {
            std::vector<unsigned char> b = encode_surface(square_surface());
            // Three bytes short, so the file ends inside its data.
            write_bytes(srf, std::vector<uint8_t>(b.begin(), b.end() - 3));
        }
        // The file exists but describes a surface without points or triangles, unlike case 0 where
        // there is no file.
        if (c.surface == 3) put_surface(srf, Surface{});
        RunResult r = gridgen(c.args);
        EXPECT_EQ(r.code, 1) << r.out;
        std::string log = read_text(root.data("err.log"));
        if (!c.msg.empty()) {
            EXPECT_EQ(log, fatal_log(c.msg));
        } else {
            EXPECT_EQ(log.substr(0, 4), "-1\r\n");
            EXPECT_NE(log.find(srf), std::string::npos) << log;   // names the file
        }
        EXPECT_FALSE(host_exists(root.data("tstgrd.bin")));
    }
}

// Moves one injected failure through the whole run: n goes up until the run succeeds, so each
// point of failure before that has been tried once.
TEST(GridgenRun, EveryFailedWriteOrAllocationLeavesTheEarlierGrid)
{
    DosRoot root;
    put_surface(root.data("tstsrf.bin"), square_surface());
    const std::vector<uint8_t> earlier = {1, 2, 3};
    for (const char* var : {"DOS_FAIL_WRITE", "DOS_FAIL_ALLOC"}) {
        int n = 1;
        for (; n < 100; ++n) {
            // Put back on each pass, so the comparison below shows what this run alone did to the
            // old grid.
            write_bytes(root.data("tstgrd.bin"), earlier);
            RunResult r = gridgen({"tst", "1"}, {std::string(var) + "=" + std::to_string(n)});
            std::string log = read_text(root.data("err.log"));
            if (r.code == 0) {
                EXPECT_EQ(log, "1");
                // Spacing 1 over 10 units gives 11 nodes each way, 121 in all.
                EXPECT_EQ(read_grid(root.data("tstgrd.bin")).z.size(), 121u);
                break;
            }
            EXPECT_EQ(r.code, 1) << var << "=" << n;
            EXPECT_EQ(log.substr(0, 4), "-1\r\n") << var << "=" << n;
            // Only err.log itself may fail after the grid is in place.
            if (log != fatal_log("Unable to write error file")) {
                EXPECT_EQ(read_bytes(root.data("tstgrd.bin")), earlier) << var << "=" << n << ": " << log;
            }
            EXPECT_FALSE(host_exists(root.data("tstgrd.bin$"))) << var << "=" << n;
        }
        // If n is still 1, the first run succeeded and the variable made nothing fail; if it
        // reaches 100, no run succeeded.
        EXPECT_GT(n, 1) << var;
        EXPECT_LT(n, 100) << var << " never got through";
    }
}
