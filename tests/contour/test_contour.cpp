// contour as the front end runs it: contour <id> <interval> [base].
#include "prj_kit.h"
#include "srf_fixture.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Entries of env are NAME=value strings for the child process; only the failure test at the end
// passes some.
RunResult contour(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return run_prog(bin_path("contour"), args, env);
}

// The length 22 is given because the header holds zero bytes: built from the literal alone, the
// string would stop after 18 characters.
const std::string DXB_HEADER("AutoCAD DXB 1.0\r\n\x1a\x00\x87\x01\x00", 22);

// A contour as the DXB drawing holds it: its layer, then its 3D lines.
struct DxbContour {
    std::string layer;
    std::vector<Piece> lines;
};

// Walks the items behind the header up to the zero end byte. A 0x81 item opens a new contour and
// each 0x15 item adds a line to the latest one, so two contours on the same layer are told apart
// only if each writes its own layer item.
std::vector<DxbContour> read_contours(const std::vector<uint8_t>& b)
{
    std::vector<DxbContour> out;
    // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which a
    // function with a result cannot do.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 22), DXB_HEADER);
    std::size_t at = 22;
    while (at < b.size() && b[at] != 0) {
        if (b[at] == 0x81) {
            std::size_t end = at + 1;
            while (end < b.size() && b[end]) ++end;
            out.push_back({std::string(b.begin() + at + 1, b.begin() + end), {}});
            at = end + 1;
        } else if (b[at] == 0x15 && !out.empty() && at + 49 <= b.size()) {
            // One type byte and six 8-byte doubles make the 49 bytes of a line, so the doubles
            // start at offsets 1, 9, 17, 25, 33 and 41. A line cut short, or one before any layer,
            // ends in the failure branch.
            Piece p{le64f(b, at + 1), le64f(b, at + 9), le64f(b, at + 17),
                    le64f(b, at + 25), le64f(b, at + 33), le64f(b, at + 41)};
            out.back().lines.push_back(p);
            at += 49;
        } else {
            // The length of an unknown item is not known, so reading cannot go on behind it; the
            // contours found so far are returned.
            ADD_FAILURE() << "item " << int(b[at]) << " at " << at;
            return out;
        }
    }
    // at stands on the zero byte that ended the loop. It equals b.size() instead when that byte is
    // absent, and is smaller than b.size() - 1 when something follows it.
    EXPECT_EQ(at + 1, b.size()) << "end item last";
    return out;
}

} // namespace

// Levels 1 to 9 round the pyramid's top: closed squares, counter-clockwise
// (higher ground on the left), level 5 an index contour. The top itself
// lies at level 10, which counts as above its own level: no contour there.
TEST(ContourRun, ClosedContoursRoundAPeak)
{
    DosRoot root;
    put_surface(root.data("tstsrf.bin"), pyramid_surface());
    RunResult r = contour({"tst", "1"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    std::vector<DxbContour> cs = read_contours(read_bytes(root.data("tstctr.dxb")));
    ASSERT_EQ(cs.size(), 9u);
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const DxbContour& c = cs[k - 1];
        EXPECT_EQ(c.layer, k == 5 ? "CONTOUR_INDEX" : "CONTOUR");
        ASSERT_EQ(c.lines.size(), 4u);
        // Sums x1*y2 - x2*y1 over the sides, which gives twice the signed area, positive for a
        // counter-clockwise loop. At k = 5 the square runs from 2.5 to 7.5 and the sum is 50.
        double area = 0.0;
        for (std::size_t m = 0; m < 4; ++m) {
            const Piece& p = c.lines[m];
            const Piece& next = c.lines[(m + 1) % 4];
            EXPECT_EQ(p.z1, k);
            EXPECT_EQ(p.z2, k);
            EXPECT_EQ(p.x2, next.x1);   // chained, and closed
            EXPECT_EQ(p.y2, next.y1);
            // On the edges from the corners to the top, k / 10 of the way up.
            double f = k / 10.0;
            // At k = 3 the distance from the centre is 5 * 0.7 = 3.5, so x is 1.5 or 8.5.
            EXPECT_NEAR(std::fabs(p.x1 - 5.0), 5.0 * (1 - f), 1e-12);
            EXPECT_NEAR(std::fabs(p.y1 - 5.0), 5.0 * (1 - f), 1e-12);
            area += p.x1 * p.y2 - p.x2 * p.y1;
        }
        EXPECT_GT(area, 0.0);
    }
    EXPECT_NE(r.err.find("  contours: 9\n  closed contours: 9\n"), std::string::npos) << r.err;
    EXPECT_NE(read_text(root.data("tstlog.txt")).find("contour tst: finished"), std::string::npos);
}

// On the plane z = x + 2y the levels run from outline to outline; the
// corner (10, 10) lies at level 30, where nothing is below it: no contour.
// The DXF drawing holds the same contours as polylines with elevations.
TEST(ContourRun, OpenContoursAcrossAPlaneAndTheirDxf)
{
    DosRoot root;
    put_surface(root.data("tstsrf.bin"), square_surface());
    RunResult r = contour({"tst", "5", "-5"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<DxbContour> cs = read_contours(read_bytes(root.data("tstctr.dxb")));
    // Heights run from 0 at (0, 0) to 30 at (10, 10). Levels 0 and 30 only touch those corners,
    // which leaves 5, 10, 15, 20 and 25.
    ASSERT_EQ(cs.size(), 5u);
    for (std::size_t m = 0; m < cs.size(); ++m) {
        const DxbContour& c = cs[m];
        double z = 5.0 * (m + 1);
        SCOPED_TRACE(z);
        // Levels are -5 + 5k: k = 5 is level 20.
        EXPECT_EQ(c.layer, z == 20.0 ? "CONTOUR_INDEX" : "CONTOUR");
        // Fatal, because front() and back() below need at least one line.
        ASSERT_FALSE(c.lines.empty());
        const Piece& first = c.lines.front();
        const Piece& last = c.lines.back();
        for (const Piece& p : c.lines) {
            EXPECT_NEAR(p.x1 + 2 * p.y1, z, 1e-12);
            EXPECT_NEAR(p.x2 + 2 * p.y2, z, 1e-12);
        }
        // Both ends on the square's outline.
        for (double v : {first.x1, first.y1, last.x2, last.y2})
            EXPECT_TRUE(v >= 0.0 && v <= 10.0);
        // Compared exactly, so an end must keep its side's coordinate 0 or 10 without rounding.
        // Alone this would accept (0, 50); the range check before it rules that out.
        auto on_outline = [](double x, double y) { return x == 0 || y == 0 || x == 10 || y == 10; };
        EXPECT_TRUE(on_outline(first.x1, first.y1));
        EXPECT_TRUE(on_outline(last.x2, last.y2));
    }

    std::string dxf = read_text(root.data("tstctr.dxf"));
    EXPECT_EQ(dxf.substr(0, 22), "  0\r\nSECTION\r\n  2\r\nENT");
    const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    EXPECT_EQ(dxf.substr(dxf.size() - tail.size()), tail);
    std::size_t polylines = 0;
    for (std::size_t at = dxf.find("POLYLINE"); at != std::string::npos; at = dxf.find("POLYLINE", at + 1)) ++polylines;
    EXPECT_EQ(polylines, 5u);
    // Group 30 carries the elevation, and group 70 is 0 because this polyline is open.
    EXPECT_NE(dxf.find("  8\r\nCONTOUR_INDEX\r\n 66\r\n     1\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n20.000000\r\n 70\r\n     0\r\n"),
              std::string::npos);
}

TEST(ContourRun, HelpPrintsUsageAndTouchesNothing)
{
    DosRoot root;
    RunResult r = contour({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Usage: contour <project id> <interval> [base]"), std::string::npos) << r.out;
    // Even a successful run leaves "1" in err.log, so its absence shows that help ends before the
    // log is touched.
    EXPECT_FALSE(host_exists(root.data("err.log")));
}

TEST(ContourRun, FatalEnds)
{
    // surface tells whether the input file is put in place. With a msg the whole err.log must
    // match it; without one the log need only name the surface file.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool surface;
        std::string msg;
    };
    const std::string usage = "Usage -- contour <project id> <interval> [base]";
    // "1x" checks that a number with text behind it is refused as a whole. An interval of 1e-9
    // over 30 units of height would mean about 3e10 levels, far over the limit.
    std::vector<Case> cases = {
        {"no argument", {}, true, usage},
        {"no interval", {"tst"}, true, usage},
        {"interval not a number", {"tst", "five"}, true, "Contour interval must be a positive number: five"},
        {"interval zero", {"tst", "0"}, true, "Contour interval must be a positive number: 0"},
        {"base not a number", {"tst", "1", "1x"}, true, "Contour base must be a number: 1x"},
        {"too many levels", {"tst", "1e-9"}, true,
         "Contour interval 1e-09 gives more than 100000 levels over heights 0.000 to 30.000"},
        {"no surface", {"tst", "1"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DosRoot root;
        if (c.surface) put_surface(root.data("tstsrf.bin"), square_surface());
        RunResult r = contour(c.args);
        EXPECT_EQ(r.code, 1) << r.out;
        std::string log = read_text(root.data("err.log"));
        if (!c.msg.empty()) {
            EXPECT_EQ(log, fatal_log(c.msg));
        } else {
            EXPECT_NE(log.find(root.data("tstsrf.bin")), std::string::npos) << log;
        }
        EXPECT_FALSE(host_exists(root.data("tstctr.dxb")));
        EXPECT_FALSE(host_exists(root.data("tstctr.dxf")));
    }
}

TEST(ContourRun, EveryFailedWriteOrAllocationLeavesTheEarlierDrawings)
{
    DosRoot root;
    put_surface(root.data("tstsrf.bin"), pyramid_surface());
    const std::vector<uint8_t> earlier = {7, 7};
    for (const char* var : {"DOS_FAIL_WRITE", "DOS_FAIL_ALLOC"}) {
        // Declared outside the loop so that the checks after it can see where the count stopped. n
        // moves the injected failure on by one each run, until a run ends with code 0.
        int n = 1;
        for (; n < 1000; ++n) {
            // Both drawings are put back before every run, so a changed byte can only come from
            // the run that follows.
            write_bytes(root.data("tstctr.dxb"), earlier);
            write_bytes(root.data("tstctr.dxf"), earlier);
            RunResult r = contour({"tst", "2"}, {std::string(var) + "=" + std::to_string(n)});
            std::string log = read_text(root.data("err.log"));
            if (r.code == 0) {
                EXPECT_EQ(log, "1");
                // Interval 2 gives levels 2, 4, 6 and 8; the peak at 10 adds none.
                EXPECT_EQ(read_contours(read_bytes(root.data("tstctr.dxb"))).size(), 4u);
                break;
            }
            EXPECT_EQ(r.code, 1) << var << "=" << n;
            EXPECT_EQ(log.substr(0, 4), "-1\r\n") << var << "=" << n;
            // Only err.log itself may fail once the drawings are in place.
            if (log != fatal_log("Unable to write error file")) {
                EXPECT_EQ(read_bytes(root.data("tstctr.dxb")), earlier) << var << "=" << n << ": " << log;
                EXPECT_EQ(read_bytes(root.data("tstctr.dxf")), earlier) << var << "=" << n << ": " << log;
            }
        }
        // Stopping at n = 1 would mean that no failure was ever injected and the loop had checked
        // nothing.
        EXPECT_GT(n, 1) << var;
        EXPECT_LT(n, 1000) << var << " never got through";
    }
}
