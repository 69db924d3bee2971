// facetgen as a child program: the strip TIN files and the drawing of small
// fixtures, the fault rules, and the invariants of every strip TIN file of
// two real terrain samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testkit.h"

namespace {

struct Pt {
    double x, y, z;
    int num;
};

struct Tin {
    std::vector<Pt> pts;
    std::vector<std::vector<std::pair<int, int>>> rings;   // (neighbour, flag)
    size_t bytes = 0;
};

// Reads a strip TIN file, checking its framing as it goes.
Tin read_tin(const std::string& host)
{
    Tin t;
    std::vector<uint8_t> b = read_bytes(host);
    t.bytes = b.size();
    EXPECT_GE(b.size(), 6u);
    if (b.size() < 6) return t;
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0x5A, 0x54, 0x6F, 0x00}));
    int n = le16(b, 4);
    size_t off = 6;
    for (int i = 0; i < n; ++i, off += 26) {
        if (off + 26 > b.size()) {
            ADD_FAILURE() << "short point records";
            return t;
        }
        t.pts.push_back({le64f(b, off), le64f(b, off + 8), le64f(b, off + 16), le16(b, off + 24)});
    }
    for (int i = 0; i < n; ++i) {
        if (off + 2 > b.size()) {
            ADD_FAILURE() << "short neighbour records";
            return t;
        }
        int k = le16(b, off);
        off += 2;
        std::vector<std::pair<int, int>> ring;
        for (int j = 0; j < k; ++j, off += 3) {
            if (off + 3 > b.size()) {
                ADD_FAILURE() << "short ring";
                return t;
            }
            ring.push_back({le16(b, off), b[off + 2]});
        }
        t.rings.push_back(ring);
    }
    EXPECT_EQ(off, b.size()) << "bytes after the last neighbour record";
    return t;
}

double angle(const Pt& c, const Pt& p)
{
    double dx = p.x - c.x, dy = p.y - c.y;
    if (std::fabs(dx) < 1e-10) return p.y >= c.y ? 1.5707963267948966 : 4.71238898038469;
    if (std::fabs(dy) < 1e-10) return p.x >= c.x ? 0.0 : 3.141592653589793;
    double a = std::atan2(dy, dx);
    return a < 0 ? a + 6.283185307179586 : a;
}

bool has(const Tin& t, int a, int b)
{
    for (auto [q, f] : t.rings[a])
        if (q == b) return true;
    return false;
}

int flag(const Tin& t, int a, int b)
{
    for (auto [q, f] : t.rings[a])
        if (q == b) return f;
    return -1;
}

// The rules every strip TIN file of facetgen keeps.
void check_invariants(const Tin& t, const std::string& what)
{
    SCOPED_TRACE(what);
    const int n = static_cast<int>(t.pts.size());
    int failures = 0;
    for (int i = 0; i < n && failures < 5; ++i) {
        const Pt& p = t.pts[i];
        if (p.num != i) ++failures, ADD_FAILURE() << "point " << i << " carries " << p.num;
        double last = -1;
        std::set<int> seen;
        for (auto [q, f] : t.rings[i]) {
            if (q < 0 || q >= n || q == i) {
                ++failures, ADD_FAILURE() << "point " << i << ": neighbour " << q << " out of range";
                continue;
            }
            if (f != 0 && f != 16) ++failures, ADD_FAILURE() << "point " << i << ": flag " << f;
            if (!seen.insert(q).second) ++failures, ADD_FAILURE() << "point " << i << ": " << q << " twice";
            if (!has(t, q, i)) ++failures, ADD_FAILURE() << "edge " << i << "-" << q << " in one ring only";
            double a = angle(p, t.pts[q]);
            if (a < last) ++failures, ADD_FAILURE() << "point " << i << ": ring out of angle order";
            last = a;
        }
        if (!t.rings[i].empty() && std::fabs(p.z - 1e50) < 1.0)
            ++failures, ADD_FAILURE() << "point " << i << " is connected with the filler marker";
    }
}

struct Line {
    double x1, y1, x2, y2;
};

// The line records of a DXB drawing; anything else but the header and the
// end record fails.
std::vector<Line> dxb_lines(const std::string& host)
{
    std::vector<uint8_t> b = read_bytes(host);
    std::vector<Line> lines;
    size_t off = 22;
    while (off < b.size() && b[off] == 1 && off + 33 <= b.size()) {
        lines.push_back({le64f(b, off + 1), le64f(b, off + 9), le64f(b, off + 17), le64f(b, off + 25)});
        off += 33;
    }
    EXPECT_EQ(off + 1, b.size());
    if (off < b.size()) {
        EXPECT_EQ(b[off], 0);
    }
    return lines;
}

std::string pnt_text(const std::vector<Pt>& pts)
{
    std::string s;
    char line[128];
    for (size_t i = 0; i < pts.size(); ++i) {
        std::snprintf(line, sizeof line, "%zu %.3f %.3f %.3f\n", i + 1, pts[i].x, pts[i].y, pts[i].z);
        s += line;
    }
    return s;
}

int find_pt(const Tin& t, double x, double y)
{
    for (size_t i = 0; i < t.pts.size(); ++i)
        if (std::fabs(t.pts[i].x - x) < 1e-9 && std::fabs(t.pts[i].y - y) < 1e-9) return static_cast<int>(i);
    ADD_FAILURE() << "no point at " << x << ", " << y;
    return 0;
}

// Proper crossing in the interior of both segments.
bool crosses(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    auto orient = [](const Pt& p, const Pt& q, const Pt& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

struct StripRun : ::testing::Test {
    DosRoot root;
    RunResult res;
    void run_facetgen(const std::vector<std::string>& opts = {})
    {
        std::vector<std::string> args = {"ab"};
        args.insert(args.end(), opts.begin(), opts.end());
        res = run_prog(bin_path("facetgen"), args);
    }
    std::string err_log() { return read_text(root.data("err.log")); }
    Tin tin(int k) { return read_tin(root.data("abm" + std::to_string(k) + ".bin")); }
};

TEST_F(StripRun, FivePointSquare)
{
    write_text(root.data("abpnt.txt"),
               pnt_text({{100, 100, 1, 0}, {101, 100, 2, 0}, {100, 101, 3, 0}, {101, 101, 4, 0}, {100.5, 100.5, 5, 0}}));
    run_facetgen();
    ASSERT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(err_log(), "1");
    Tin t = tin(0);
    EXPECT_EQ(t.bytes, 194u);
    ASSERT_EQ(t.pts.size(), 5u);
    check_invariants(t, "square");
    const int c = find_pt(t, 100.5, 100.5);
    const int ll = find_pt(t, 100, 100), lr = find_pt(t, 101, 100), ul = find_pt(t, 100, 101),
              ur = find_pt(t, 101, 101);
    EXPECT_EQ(t.rings[c].size(), 4u);
    for (int corner : {ll, lr, ul, ur}) {
        EXPECT_EQ(t.rings[corner].size(), 3u);
        EXPECT_TRUE(has(t, corner, c));
    }
    EXPECT_TRUE(has(t, ll, lr) && has(t, lr, ur) && has(t, ur, ul) && has(t, ul, ll));
    EXPECT_FALSE(has(t, ll, ur) || has(t, lr, ul));

    // Eight lines, each edge once, from its lower end or, when level, its
    // left end: the sides give two level and two vertical edges.
    std::vector<Line> lines = dxb_lines(root.data("abmsh.dxb"));
    ASSERT_EQ(lines.size(), 8u);
    std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> drawn;
    int level = 0, vertical = 0;
    for (const Line& l : lines) {
        EXPECT_TRUE(l.y2 > l.y1 || (l.y2 == l.y1 && l.x2 > l.x1)) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
        drawn.insert({{l.x1, l.y1}, {l.x2, l.y2}});
        level += l.y1 == l.y2;
        vertical += l.x1 == l.x2;
    }
    EXPECT_EQ(drawn.size(), 8u);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(vertical, 2);
}

// A 5 x 5 lattice of spacing 10 from (100, 100).
std::vector<Pt> lattice()
{
    std::vector<Pt> pts;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) pts.push_back({100.0 + 10 * i, 100.0 + 10 * j, 5.0 + i + j, 0});
    return pts;
}

TEST_F(StripRun, FaultEdgeLockedUnderEveryRule)
{
    // The fault from (110,110) to (130,120) crosses the lattice edges
    // that the octant search would give: it must stand, flagged, uncrossed.
    write_text(root.data("abpnt.txt"), pnt_text(lattice()));
    write_text(root.data("abflt.txt"), "S110.000 110.000 7.0\n 130.000 120.000 9.0\n");
    for (const char* rule : {"-O0", "-O1", "-O2"}) {
        SCOPED_TRACE(rule);
        run_facetgen({rule});
        ASSERT_EQ(res.code, 0) << res.err;
        ASSERT_EQ(err_log(), "1");
        Tin t = tin(0);
        check_invariants(t, rule);
        const int a = find_pt(t, 110, 110), b = find_pt(t, 130, 120);
        EXPECT_EQ(flag(t, a, b), 16);
        EXPECT_EQ(flag(t, b, a), 16);
        int faults = 0;
        for (size_t i = 0; i < t.pts.size(); ++i)
            for (auto [q, f] : t.rings[i]) {
                faults += f == 16;
                EXPECT_FALSE(crosses(t.pts[a], t.pts[b], t.pts[i], t.pts[q])) << i << "-" << q;
            }
        EXPECT_EQ(faults, 2);
    }
}

// A jittered 16 x 6 lattice of spacing 10 from (100, 100).
std::vector<Pt> field()
{
    std::vector<Pt> pts;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 16; ++i)
            pts.push_back({100.0 + 10 * i + ((i * 7 + j * 3) % 5) * 0.8, 100.0 + 10 * j + ((i * 3 + j * 5) % 7) * 0.6,
                           5.0 + i, 0});
    return pts;
}

TEST_F(StripRun, LongFaultsAreCrossedNowhereAndLockedAtBothEnds)
{
    // Two long fault segments from one point, 4 degrees apart (one octant):
    // edges far from their ends used to cross them, and one lost its lock
    // at the shared end.
    std::vector<Pt> pts = field();
    write_text(root.data("abpnt.txt"), pnt_text(pts));
    const Pt& a = pts[0 * 16 + 1];
    const Pt& b = pts[4 * 16 + 14];
    const Pt& c = pts[5 * 16 + 15];
    char flt[256];
    std::snprintf(flt, sizeof flt, "S%.3f %.3f 1\n %.3f %.3f 1\nS%.3f %.3f 1\n %.3f %.3f 1\n", a.x, a.y, b.x, b.y,
                  a.x, a.y, c.x, c.y);
    write_text(root.data("abflt.txt"), flt);
    run_facetgen();
    ASSERT_EQ(res.code, 0) << res.err;
    Tin t = tin(0);
    check_invariants(t, "field");
    const int ia = find_pt(t, a.x, a.y), ib = find_pt(t, b.x, b.y), ic = find_pt(t, c.x, c.y);
    for (auto [p, q] : {std::pair{ia, ib}, std::pair{ia, ic}}) {
        EXPECT_EQ(flag(t, p, q), 16) << p << "-" << q;
        EXPECT_EQ(flag(t, q, p), 16) << q << "-" << p;
    }
    std::vector<std::pair<int, int>> edges;
    for (size_t i = 0; i < t.pts.size(); ++i)
        for (auto [q, f] : t.rings[i])
            if (static_cast<int>(i) < q) edges.push_back({static_cast<int>(i), q});
    int crossing = 0;
    for (size_t e = 0; e < edges.size(); ++e)
        for (size_t g = e + 1; g < edges.size(); ++g)
            crossing += crosses(t.pts[edges[e].first], t.pts[edges[e].second], t.pts[edges[g].first],
                                t.pts[edges[g].second]);
    EXPECT_EQ(crossing, 0);
}

TEST_F(StripRun, FaultSegmentAcrossStripsIsCutAtEveryStripEdge)
{
    // 2160 points make 22 windows and four strips along x; the one fault
    // segment runs from the first strip to the last.
    std::vector<Pt> pts;
    for (int j = 0; j < 36; ++j)
        for (int i = 0; i < 60; ++i)
            pts.push_back({10.0 * i + ((i * 7 + j * 3) % 5) * 0.8, 10.0 * j + ((i * 3 + j * 5) % 7) * 0.6,
                           100.0 + i + j, 0});
    write_text(root.data("abpnt.txt"), pnt_text(pts));
    const Pt& a = pts[5 * 60 + 3];
    const Pt& b = pts[30 * 60 + 56];
    char flt[128];
    std::snprintf(flt, sizeof flt, "S%.3f %.3f %.3f\n %.3f %.3f %.3f\n", a.x, a.y, a.z, b.x, b.y, b.z);
    write_text(root.data("abflt.txt"), flt);
    run_facetgen();
    ASSERT_EQ(res.code, 0) << res.err;
    const int strips = le16(read_bytes(root.data("abmsh.dta")), 52);
    ASSERT_GE(strips, 3);

    auto survey = [&](const Pt& p) {
        for (const Pt& q : pts)
            if (std::fabs(q.x - p.x) < 1e-6 && std::fabs(q.y - p.y) < 1e-6) return true;
        return false;
    };
    std::vector<Pt> chain{a};
    for (int k = 0; k < strips; ++k) {
        SCOPED_TRACE("strip " + std::to_string(k));
        Tin t = tin(k);
        check_invariants(t, "strip");
        // The vertices placed on the segment: not survey points, and not
        // fillers (they lie on the segment's line).
        std::vector<int> placed;
        for (size_t i = 0; i < t.pts.size(); ++i) {
            const Pt& p = t.pts[i];
            const double off = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
            if (!survey(p) && std::fabs(off) < 1e-6 * std::hypot(b.x - a.x, b.y - a.y)) placed.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(placed.size(), k == 0 || k == strips - 1 ? 1u : 2u);
        std::sort(placed.begin(), placed.end(), [&](int u, int v) { return t.pts[u].x < t.pts[v].x; });
        // The piece inside the strip is a fault edge from both ends.
        const int from = k == 0 ? find_pt(t, a.x, a.y) : placed.front();
        const int to = k == strips - 1 ? find_pt(t, b.x, b.y) : placed.back();
        EXPECT_EQ(flag(t, from, to), 16);
        EXPECT_EQ(flag(t, to, from), 16);
        // The strip before holds the same vertex, to the bit.
        if (k > 0) {
            const Pt& v = t.pts[placed.front()];
            const Pt& w = chain.back();
            EXPECT_TRUE(v.x == w.x && v.y == w.y && v.z == w.z) << v.x << " " << w.x;
            // Its height lies on the segment's slope.
            const double s = (v.x - a.x) / (b.x - a.x);
            EXPECT_NEAR(v.z, a.z + s * (b.z - a.z), 1e-9);
        }
        if (k < strips - 1) chain.push_back(t.pts[placed.back()]);
        for (size_t i = 0; i < t.pts.size(); ++i)
            for (auto [q, f] : t.rings[i])
                EXPECT_FALSE(crosses(t.pts[from], t.pts[to], t.pts[i], t.pts[q])) << i << "-" << q;
    }
}

TEST_F(StripRun, FaultVertexMatchesWithinAThousandth)
{
    // The test is strict: a vertex written 0.001 away lies a hair beyond
    // 0.001 in binary at these magnitudes, so the near case is 0.0009.
    write_text(root.data("abpnt.txt"), pnt_text(lattice()));
    write_text(root.data("abflt.txt"), "S110.0009 109.9991 7.0\n 130.000 120.000 9.0\n");
    run_facetgen();
    ASSERT_EQ(res.code, 0) << res.err;
    Tin t = tin(0);
    EXPECT_EQ(flag(t, find_pt(t, 110, 110), find_pt(t, 130, 120)), 16);

    write_text(root.data("abflt.txt"), "S110.002 110.000 7.0\n 130.000 120.000 9.0\n");
    run_facetgen();
    EXPECT_EQ(res.code, 1);
    EXPECT_EQ(err_log(), "-1\r\nUnable to find duplicate point in quad\r\n");
}

TEST_F(StripRun, FaultOfOneVertexForcesNothingButMustMatch)
{
    write_text(root.data("abpnt.txt"), pnt_text(lattice()));
    write_text(root.data("abflt.txt"), "S110.000 110.000 7.0\n");
    run_facetgen();
    ASSERT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(err_log(), "1");
    Tin t = tin(0);
    check_invariants(t, "one vertex");
    for (const auto& ring : t.rings)
        for (auto [q, f] : ring) EXPECT_EQ(f, 0);

    // Inside the strip but on no survey point.
    write_text(root.data("abflt.txt"), "S115.000 115.000 7.0\n");
    run_facetgen();
    EXPECT_EQ(res.code, 1);
    EXPECT_EQ(err_log(), "-1\r\nUnable to find duplicate point in quad\r\n");
}

TEST_F(StripRun, StripThatNoFaultReachesHasNoFaults)
{
    // The project has a fault file, but no vertex lies in the strip: there
    // is no fault sub-file, and the strip is built without faults.
    write_text(root.data("abpnt.txt"), pnt_text(lattice()));
    write_text(root.data("abflt.txt"), "S500.0 500.0 1.0\n 600.0 600.0 1.0\n");
    run_facetgen();
    ASSERT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(err_log(), "1");
    EXPECT_FALSE(host_exists(root.data("abf0.txt")));
    Tin t = tin(0);
    check_invariants(t, "no faults");
    for (const auto& ring : t.rings)
        for (auto [q, f] : ring) EXPECT_EQ(f, 0);
}

TEST_F(StripRun, BoundaryCutsTheStripAndOrphansAreWrittenWithoutNeighbours)
{
    // A boundary along x = 125 cuts the lattice's edges across it, and a
    // small square around (140, 140) cuts that point off: it stays in the
    // file with no neighbours and draws nothing.
    write_text(root.data("abpnt.txt"), pnt_text(lattice()));
    write_text(root.data("abbnd.dta"),
               "S125.0,90.0\nL125.0,150.0\nS135,135\nL145,135\nL145,145\nL135,145\nL135,135\n");
    run_facetgen();
    ASSERT_EQ(res.code, 0) << res.err;
    Tin t = tin(0);
    ASSERT_EQ(t.pts.size(), 25u);
    check_invariants(t, "boundary");
    const int lone = find_pt(t, 140, 140);
    EXPECT_TRUE(t.rings[lone].empty());
    const Pt top = {125, 150, 0, 0}, bottom = {125, 90, 0, 0};
    size_t links = 0;
    for (size_t i = 0; i < t.pts.size(); ++i)
        for (auto [q, f] : t.rings[i]) {
            ++links;
            EXPECT_FALSE(crosses(bottom, top, t.pts[i], t.pts[q])) << i << "-" << q;
            EXPECT_EQ(t.pts[i].x < 125, t.pts[q].x < 125);
        }
    std::vector<Line> lines = dxb_lines(root.data("abmsh.dxb"));
    EXPECT_EQ(lines.size() * 2, links);
    for (const Line& l : lines) {
        EXPECT_FALSE(l.x1 == 140 && l.y1 == 140);
        EXPECT_FALSE(l.x2 == 140 && l.y2 == 140);
    }
}

TEST_F(StripRun, EveryAllocationFailureEndsWithAFatalStatus)
{
    // A strip with a fault polyline and a boundary; the run is repeated
    // with its n-th allocation refused, for every n it makes.
    write_text(root.data("abpnt.txt"), pnt_text(lattice()));
    write_text(root.data("abflt.txt"), "S110.0 110.0 7.0\n 130.0 120.0 9.0\n 140.0 140.0 1.0\n");
    write_text(root.data("abbnd.dta"), "S125.0,90.0\nL125.0,150.0\n");
    const std::string counts = root.host("counts");
    RunResult full = run_prog(bin_path("facetgen"), {"ab"}, {"DOS_COUNT_FILE=" + counts});
    ASSERT_EQ(full.code, 0) << full.err;
    long allocs = 0;
    ASSERT_EQ(std::sscanf(read_text(counts).c_str(), "alloc %ld", &allocs), 1);
    ASSERT_GT(allocs, 100);

    std::set<std::string> seen;
    for (long n = 1; n <= allocs; ++n) {
        RunResult r = run_prog(bin_path("facetgen"), {"ab"}, {"DOS_FAIL_ALLOC=" + std::to_string(n)});
        const std::string log = read_text(root.data("err.log"));
        ASSERT_EQ(r.signal, 0) << "allocation " << n;
        ASSERT_TRUE(r.code == 1 || r.code == 3) << "allocation " << n << " ended with " << r.code;
        ASSERT_EQ(log.rfind("-1\r\n", 0), 0u) << "allocation " << n << ": " << log;
        seen.insert(log.substr(4, log.find('\r', 4) - 4));
    }
    for (const char* msg : {"FATAL: Insufficient Memory : in_clpnt", "FATAL: Insufficient Memory : octant_pass",
                            "Out of RAM: chk_for_faults", "error appending fault"})
        EXPECT_EQ(seen.count(msg), 1u) << msg;
}

// The real samples: every strip TIN file keeps the rules. The data set
// with faults and a boundary also has fault edges in its strips.
struct Sample {
    const char* what;
    const char* pnt;
    const char* flt;
    const char* bnd;
    int min_strips;
};

TEST_F(StripRun, RealTerrainStripsKeepTheRules)
{
    const Sample samples[] = {
        {"terrain, 5000 points with faults and boundary", "samples/terrain/pnt.txt", "samples/terrain/flt.txt",
         "samples/terrain/bnd.dta", 5},
        {"terrain-max, 32767 points", "bench/data/pnt.txt", nullptr, nullptr, 20},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        DosRoot fresh;
        write_text(fresh.data("abpnt.txt"), read_text(source_path(s.pnt)));
        if (s.flt) write_text(fresh.data("abflt.txt"), read_text(source_path(s.flt)));
        if (s.bnd) write_text(fresh.data("abbnd.dta"), read_text(source_path(s.bnd)));
        RunResult r = run_prog(bin_path("facetgen"), {"ab"});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(read_text(fresh.data("err.log")), "1");
        std::vector<uint8_t> hdr = read_bytes(fresh.data("abmsh.dta"));
        ASSERT_EQ(hdr.size(), 58u);
        const int strips = le16(hdr, 52);
        EXPECT_GE(strips, s.min_strips);
        int faults = 0, points = 0;
        for (int k = 0; k < strips; ++k) {
            Tin t = read_tin(fresh.data("abm" + std::to_string(k) + ".bin"));
            check_invariants(t, "strip " + std::to_string(k));
            points += static_cast<int>(t.pts.size());
            for (const auto& ring : t.rings)
                for (auto [q, f] : ring) faults += f == 16;
        }
        EXPECT_GE(points, le32(hdr, 54));
        if (s.flt) {
            EXPECT_GT(faults, 0);
        } else {
            EXPECT_EQ(faults, 0);
        }
    }
}

} // namespace
