// surface on small hand-made projects: fillers out and their holes filled,
// vertices placed on breaklines out where nothing else needs them, survey
// points without an edge made vertices, the boundary clip, breakline and boundary
// edges, -D and -L, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "lecodec.h"
#include "predicates.h"
#include "surface_file.h"
#include "testkit.h"

namespace {

struct Pt {
    double x, y, z;
};
using Tri = std::array<int, 3>;

void put16(std::vector<uint8_t>& b, int v)
{
    b.push_back(static_cast<uint8_t>(v & 0xff));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}
void putf(std::vector<uint8_t>& b, double v)
{
    unsigned char e[8];
    enc_f64(e, v);
    b.insert(b.end(), e, e + 8);
}

// A one-strip project "ab" from its triangles: msh.dta, the strip file with
// every triangle edge in the rings of both ends (flag 16 for the listed
// fault edges), and pnt.txt with the survey points (the others are the
// fillers).
// Edges beyond the triangles' (extra) go into the rings too.
void write_project(const DosRoot& root, const std::vector<Pt>& pts, const std::vector<Tri>& tris,
                   const std::vector<int>& survey, const std::set<std::pair<int, int>>& faults = {},
                   const std::vector<std::pair<int, int>>& extra = {})
{
    std::vector<uint8_t> h(58, 0);
    h[52] = 1;
    write_bytes(root.data("abmsh.dta"), h);
    std::vector<std::set<int>> ring(pts.size());
    for (const Tri& t : tris)
        for (int k = 0; k < 3; ++k) {
            ring[t[k]].insert(t[(k + 1) % 3]);
            ring[t[(k + 1) % 3]].insert(t[k]);
        }
    for (const auto& [a, b] : extra) {
        ring[a].insert(b);
        ring[b].insert(a);
    }
    std::vector<uint8_t> b = {0x5A, 0x54, 0x6F, 0x00};
    put16(b, static_cast<int>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        putf(b, pts[i].x);
        putf(b, pts[i].y);
        putf(b, pts[i].z);
        put16(b, static_cast<int>(i));
    }
    for (std::size_t i = 0; i < pts.size(); ++i) {
        put16(b, static_cast<int>(ring[i].size()));
        for (int n : ring[i]) {
            put16(b, n);
            const bool fault = faults.count({static_cast<int>(i), n}) || faults.count({n, static_cast<int>(i)});
            b.push_back(fault ? 16 : 0);
        }
    }
    write_bytes(root.data("abm0.bin"), b);
    std::string text;
    for (int i : survey) {
        char line[120];
        std::snprintf(line, sizeof line, "%d %.3f %.3f %.3f\n", i + 1, pts[i].x, pts[i].y, pts[i].z);
        text += line;
    }
    write_text(root.data("abpnt.txt"), text);
}

RunResult surface(const std::vector<std::string>& args)
{
    std::vector<std::string> a = {"ab"};
    a.insert(a.end(), args.begin(), args.end());
    return run_prog(bin_path("surface"), a);
}

Surface read_back(const DosRoot& root)
{
    const std::vector<uint8_t> b = read_bytes(root.data("absrf.bin"));
    Surface s;
    std::string why;
    EXPECT_TRUE(decode_surface(b.data(), b.size(), s, why)) << why;
    return s;
}

double area(const Surface& s)
{
    double a = 0;
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        const SurfacePoint &p = s.pts[s.tri[3 * t]], &q = s.pts[s.tri[3 * t + 1]], &r = s.pts[s.tri[3 * t + 2]];
        a += ((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
    return a;
}

// Interior edges without a constraint flag that fail the empty-circle test.
int not_delaunay(const Surface& s)
{
    int bad = 0;
    for (std::size_t t = 0; t < s.triangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t u = s.nbr[3 * t + k];
            if (u < 0 || s.flag[3 * t + k]) continue;
            const SurfacePoint &a = s.pts[s.tri[3 * t]], &b = s.pts[s.tri[3 * t + 1]], &c = s.pts[s.tri[3 * t + 2]];
            for (int j = 0; j < 3; ++j) {
                const SurfacePoint& d = s.pts[s.tri[3 * u + j]];
                if (incircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y) > 0) ++bad;
            }
        }
    return bad;
}

// The flags of the edge between the points at (ax, ay) and (bx, by); -1
// when the surface has no such edge.
int edge_flags(const Surface& s, double ax, double ay, double bx, double by)
{
    for (std::size_t t = 0; t < s.triangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const SurfacePoint &p = s.pts[s.tri[3 * t + k]], &q = s.pts[s.tri[3 * t + (k + 1) % 3]];
            if ((p.x == ax && p.y == ay && q.x == bx && q.y == by) || (p.x == bx && p.y == by && q.x == ax && q.y == ay))
                return s.flag[3 * t + k];
        }
    return -1;
}

// Eight survey points round a filler at (10, 10), fanned to it.
const std::vector<Pt> RING8 = {{0, 0, 1},   {10, -1, 2}, {20, 0, 3},  {21, 10, 4}, {20, 20, 5},
                               {10, 21, 6}, {0, 20, 7},  {-1, 10, 8}, {10, 10, 4.5}};
std::vector<Tri> fan8()
{
    std::vector<Tri> t;
    for (int i = 0; i < 8; ++i) t.push_back({i, (i + 1) % 8, 8});
    return t;
}

// The kite (0,0) (10,0) (5,1) (5,-1) cut along its long diagonal, which
// fails the empty-circle test.
const std::vector<Pt> KITE = {{0, 0, 0}, {10, 0, 10}, {5, 1, 7}, {5, -1, 3}};
const std::vector<Tri> KITE_TRIS = {{0, 1, 2}, {0, 3, 1}};

} // namespace

TEST(Surface, FillerPointsGoAndTheirHoleIsFilledByEmptyCircleTriangles)
{
    DosRoot root;
    write_project(root, RING8, fan8(), {0, 1, 2, 3, 4, 5, 6, 7});
    RunResult r = surface({});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    const Surface s = read_back(root);
    EXPECT_EQ(s.pts.size(), 8u);
    EXPECT_EQ(s.triangles(), 6u);
    for (const SurfacePoint& p : s.pts) {
        EXPECT_FALSE(p.x == 10 && p.y == 10);
        EXPECT_EQ(p.kind, SPK_SURVEY);
    }
    EXPECT_DOUBLE_EQ(area(s), 440.0);   // the ring's whole area, no gap
    EXPECT_EQ(not_delaunay(s), 0);
    EXPECT_NE(r.err.find("filler points taken out: 1\n  gaps filled: 0\n  breakline segments joined again: 0\n"
                         "  placed vertices taken out: 0\n  breakline segments left cut: 0\n"
                         "  survey points without an edge put in: 0\n  surface points: 8\n"
                         "  points placed on breaklines: 0\n  triangles: 6\n"),
              std::string::npos) << r.err;
    EXPECT_NE(read_text(root.data("ablog.txt")).find("surface ab: finished"), std::string::npos);
    // One 3D face of 97 bytes per triangle between the 22-byte header and the end byte.
    const std::vector<uint8_t> dxb = read_bytes(root.data("absrf.dxb"));
    ASSERT_EQ(dxb.size(), 22u + 6 * 97 + 1);
    EXPECT_EQ(dxb[22], 22);   // 3D face item
    EXPECT_EQ(dxb.back(), 0);
}

TEST(Surface, AFillerOnTheOutlineGoesWhereItIsAnEarAndKeepsItsHoleOtherwise)
{
    // (10,-3) under the bottom side: taking it out leaves the side 0-2.
    DosRoot root;
    const std::vector<Pt> pts = {{0, 0, 1}, {20, 0, 2}, {20, 20, 3}, {0, 20, 4}, {10, -3, 5}};
    write_project(root, pts, {{0, 4, 1}, {0, 1, 2}, {0, 2, 3}}, {0, 1, 2, 3});
    ASSERT_EQ(surface({}).code, 0);
    Surface s = read_back(root);
    EXPECT_EQ(s.triangles(), 2u);
    EXPECT_DOUBLE_EQ(area(s), 400.0);
    // (10,5) above the side: a notch, whose triangles cannot be replaced.
    const std::vector<Pt> notch = {{0, 0, 1}, {20, 0, 2}, {20, 20, 3}, {0, 20, 4}, {10, 5, 5}};
    write_project(root, notch, {{0, 4, 3}, {4, 1, 2}, {4, 2, 3}}, {0, 1, 2, 3});
    ASSERT_EQ(surface({}).code, 0);
    s = read_back(root);
    EXPECT_EQ(s.triangles(), 0u);
}

TEST(Surface, PlacedVerticesGoAndTheirSegmentIsOneEdgeUnlessNeededElsewhere)
{
    // The kite's long diagonal, the breakline (0,0)-(10,0), cut at vertices
    // placed on it that are no survey point. Joined again it is one
    // breakline edge, which -D keeps though it fails the empty-circle test.
    const std::vector<Pt> one = {KITE[0], KITE[1], KITE[2], KITE[3], {5, 0, 5}};
    const std::vector<Tri> one_tris = {{0, 4, 2}, {4, 1, 2}, {0, 3, 4}, {4, 3, 1}};
    const std::vector<Pt> two = {KITE[0], KITE[1], KITE[2], KITE[3], {3, 0, 3}, {7, 0, 7}};
    const std::vector<Tri> two_tris = {{0, 4, 2}, {4, 5, 2}, {5, 1, 2}, {0, 3, 4}, {4, 3, 5}, {5, 3, 1}};
    struct Case {
        const char* what;
        const std::vector<Pt>* pts;
        const std::vector<Tri>* tris;
        std::string flt, bnd;
        std::size_t placed_left;   // 0: the segment is one edge again
        const char* log;
    };
    const Case cases[] = {
        {"one placed vertex", &one, &one_tris, "S0 0 0\n10 0 10\n", "", 0,
         "joined again: 1\n  placed vertices taken out: 1\n  breakline segments left cut: 0\n"},
        {"two in a row", &two, &two_tris, "S0 0 0\n10 0 10\n", "", 0,
         "joined again: 1\n  placed vertices taken out: 2\n  breakline segments left cut: 0\n"},
        // The surface is clipped where a breakline meets a boundary line.
        {"on a boundary line", &one, &one_tris, "S0 0 0\n10 0 10\n", "S5,-5\nL5,5\n", 1,
         "joined again: 0\n  placed vertices taken out: 0\n  breakline segments left cut: 0\n"},
        {"where two breaklines cross", &one, &one_tris, "S0 0 0\n10 0 10\nS5 -5 0\n5 5 10\n", "", 1,
         "joined again: 0\n  placed vertices taken out: 0\n  breakline segments left cut: 0\n"},
        {"one of two beside a crossing", &two, &two_tris, "S0 0 0\n10 0 10\nS3 -5 0\n3 5 10\n", "", 1,
         "joined again: 1\n  placed vertices taken out: 1\n  breakline segments left cut: 0\n"},
    };
    for (const Case& c : cases)
        for (const char* flag : {"", "-D"}) {
            SCOPED_TRACE(std::string(c.what) + " " + flag);
            DosRoot root;
            write_project(root, *c.pts, *c.tris, {0, 1, 2, 3});
            write_text(root.data("abflt.txt"), c.flt);
            if (!c.bnd.empty()) write_text(root.data("abbnd.dta"), c.bnd);
            RunResult r = surface(*flag ? std::vector<std::string>{flag} : std::vector<std::string>{});
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.err.find(std::string("breakline segments ") + c.log), std::string::npos) << r.err;
            const Surface s = read_back(root);
            ASSERT_EQ(s.pts.size(), 4 + c.placed_left);
            EXPECT_EQ(std::count_if(s.pts.begin(), s.pts.end(), [](auto& p) { return p.kind == SPK_BREAKLINE; }),
                      static_cast<long>(c.placed_left));
            EXPECT_DOUBLE_EQ(area(s), 10.0);
            if (c.placed_left == 0) {
                EXPECT_EQ(s.triangles(), 2u);
                EXPECT_EQ(edge_flags(s, 0, 0, 10, 0), SEF_BREAKLINE);
            } else {
                EXPECT_EQ(edge_flags(s, 0, 0, 10, 0), -1);
                for (const SurfacePoint& p : s.pts)
                    if (p.kind == SPK_BREAKLINE) {
                        EXPECT_EQ(edge_flags(s, 0, 0, p.x, p.y) | edge_flags(s, p.x, p.y, 10, 0), SEF_BREAKLINE);
                        EXPECT_NE(edge_flags(s, 0, 0, p.x, p.y), -1);
                        EXPECT_NE(edge_flags(s, p.x, p.y, 10, 0), -1);
                    }
            }
            if (*flag) {
                EXPECT_EQ(not_delaunay(s), 0);
            }
        }
}

TEST(Surface, ASurveyPointAmongPlacedVerticesStaysAVertex)
{
    // (5, 0.5) has triangles only with the vertices (4,0) and (6,0) placed
    // on the breakline (0,0)-(10,0): the hole they leave would swallow it,
    // so they go one at a time and it stays.
    DosRoot root;
    const std::vector<Pt> pts = {{0, 0, 0}, {10, 0, 10}, {5, 1, 7}, {5, -1, 3}, {5, 0.5, 6}, {4, 0, 4}, {6, 0, 6}};
    const std::vector<Tri> tris = {{5, 6, 4}, {6, 2, 4}, {2, 5, 4}, {0, 5, 2}, {6, 1, 2}, {0, 3, 5}, {5, 3, 6}, {6, 3, 1}};
    write_project(root, pts, tris, {0, 1, 2, 3, 4});
    write_text(root.data("abflt.txt"), "S0 0 0\n10 0 10\n");
    for (const char* flag : {"", "-D"}) {
        RunResult r = surface(*flag ? std::vector<std::string>{flag} : std::vector<std::string>{});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("joined again: 1\n  placed vertices taken out: 2\n  breakline segments left cut: 0\n"
                             "  survey points without an edge put in: 0\n"),
                  std::string::npos) << r.err;
        const Surface s = read_back(root);
        EXPECT_EQ(s.pts.size(), 5u) << flag;
        EXPECT_EQ(s.triangles(), 4u) << flag;
        EXPECT_DOUBLE_EQ(area(s), 10.0) << flag;
        EXPECT_EQ(edge_flags(s, 0, 0, 10, 0), SEF_BREAKLINE) << flag;
        EXPECT_NE(edge_flags(s, 5, 0.5, 5, 1), -1) << flag;
    }
}

TEST(Surface, APlacedVertexStaysWhereItsSegmentCannotRunInsideItsHole)
{
    // (5, 8e-7) lies on the breakline (0,0)-(10,0) to rounding; the survey
    // point (6, 4e-7) between it and the line is a corner of its hole, so
    // the segment would cross two of the hole's sides.
    DosRoot root;
    const std::vector<Pt> pts = {{0, 0, 0}, {10, 0, 10}, {5, 1, 7}, {5, -1, 3}, {6, 4e-7, 6}, {5, 8e-7, 5}};
    write_project(root, pts, {{0, 3, 5}, {3, 4, 5}, {4, 1, 5}, {1, 2, 5}, {2, 0, 5}}, {0, 1, 2, 3, 4});
    std::string text;
    for (int i = 0; i < 5; ++i) {
        char line[120];
        std::snprintf(line, sizeof line, "%d %.7f %.7f %.3f\n", i + 1, pts[i].x, pts[i].y, pts[i].z);
        text += line;
    }
    write_text(root.data("abpnt.txt"), text);
    write_text(root.data("abflt.txt"), "S0 0 0\n10 0 10\n");
    RunResult r = surface({});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("joined again: 0\n  placed vertices taken out: 0\n  breakline segments left cut: 1\n"),
              std::string::npos) << r.err;
    const Surface s = read_back(root);
    EXPECT_EQ(s.triangles(), 5u);
    EXPECT_EQ(edge_flags(s, 0, 0, 5, 8e-7), SEF_BREAKLINE);
    EXPECT_EQ(edge_flags(s, 0, 0, 10, 0), -1);
}

TEST(Surface, DelaunayFlipsEveryEdgeButTheConstrainedOnes)
{
    DosRoot root;
    struct Case {
        const char* what;
        std::set<std::pair<int, int>> tin_faults;
        std::string flt;
        std::vector<std::string> args;
        int long_diagonal;   // flags of (0,0)-(10,0), -1 when flipped away
    };
    const Case cases[] = {
        {"as built", {}, "", {}, 0},
        {"flipped", {}, "", {"-D"}, -1},
        {"fault edge of the TIN", {{0, 1}}, "", {"-D"}, SEF_BREAKLINE},
        {"breakline of the fault file", {}, "S0.0004 0 0\n10 0 10\n", {"-D"}, SEF_BREAKLINE},
    };
    for (const Case& c : cases) {
        write_project(root, KITE, KITE_TRIS, {0, 1, 2, 3}, c.tin_faults);
        std::filesystem::remove(root.data("abflt.txt"));
        if (!c.flt.empty()) write_text(root.data("abflt.txt"), c.flt);
        RunResult r = surface(c.args);
        ASSERT_EQ(r.code, 0) << c.what << r.err;
        const Surface s = read_back(root);
        EXPECT_EQ(s.triangles(), 2u) << c.what;
        EXPECT_EQ(edge_flags(s, 0, 0, 10, 0), c.long_diagonal) << c.what;
        if (c.long_diagonal < 0) {
            EXPECT_EQ(edge_flags(s, 5, 1, 5, -1), 0) << c.what;
        }
        if (!c.args.empty()) {
            EXPECT_EQ(not_delaunay(s), 0) << c.what;
        }
    }
}

namespace {

// A 4 x 4 grid of spacing 10, each cell cut by its rising diagonal; the
// middle cell left out when asked.
void grid4(std::vector<Pt>& pts, std::vector<Tri>& tris, bool gap)
{
    pts.clear();
    tris.clear();
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) pts.push_back({10.0 * i, 10.0 * j, 1.0 * (i + j)});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            if (gap && i == 1 && j == 1) continue;
            const int a = 4 * j + i;
            tris.push_back({a, a + 1, a + 5});
            tris.push_back({a, a + 5, a + 4});
        }
}

std::vector<int> first(int n)
{
    std::vector<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = i;
    return all;
}

} // namespace

TEST(Surface, AGapInsideTheSurfaceIsFilledUnlessALineOrAPointIsInIt)
{
    std::vector<Pt> pts;
    std::vector<Tri> tris;
    grid4(pts, tris, true);
    DosRoot root;
    write_project(root, pts, tris, first(16));
    RunResult r = surface({});
    ASSERT_EQ(r.code, 0) << r.err;
    Surface s = read_back(root);
    EXPECT_EQ(s.triangles(), 18u);
    EXPECT_DOUBLE_EQ(area(s), 900.0);
    EXPECT_NE(r.err.find("gaps filled: 1\n"), std::string::npos) << r.err;

    // An open boundary line (a cut line) through the gap keeps it, and so
    // does a breakline running into it.
    for (const char* file : {"abbnd.dta", "abflt.txt"}) {
        write_text(root.data(file), std::string(file) == "abbnd.dta" ? "S12,12 L18,18\n" : "S0 0 0\n15 15 9\n");
        ASSERT_EQ(surface({}).code, 0);
        EXPECT_EQ(read_back(root).triangles(), 16u) << file;
        std::filesystem::remove(root.data(file));
    }
    // A survey point in the gap that the TIN left without an edge.
    pts.push_back({15, 15, 3});
    write_project(root, pts, tris, first(17));
    ASSERT_EQ(surface({}).code, 0);
    EXPECT_EQ(read_back(root).triangles(), 16u);
}

TEST(Surface, ABreaklineEdgeAcrossAGapPartsItAndIsKept)
{
    // The grid without its two middle cells of the second row; the TIN
    // holds the breakline edge (10,10)-(30,20) across that gap, with no
    // triangle on either side. The gap is filled on both sides of it, and a
    // side that hides a survey point stays open alone.
    // Points 5 x 4 of spacing 10 (point 5j + i at (10i, 10j)), each cell
    // cut by its rising diagonal.
    std::vector<Pt> pts;
    std::vector<Tri> tris;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) pts.push_back({10.0 * i, 10.0 * j, 1.0 * (i + j)});
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            if (j == 1 && (i == 1 || i == 2)) continue;
            const int a = 5 * j + i;
            tris.push_back({a, a + 1, a + 6});
            tris.push_back({a, a + 6, a + 5});
        }
    struct Case {
        const char* what;
        bool point_below;   // a survey point without an edge below the breakline
        bool placed;        // its ends vertices placed on the breakline, the edge not flagged
        std::size_t triangles;
        double area;
    };
    for (const Case& c : {Case{"both sides", false, false, 24, 1200.0}, Case{"a point below", true, false, 22, 1100.0},
                          Case{"ends placed on it", false, true, 24, 1200.0}}) {
        DosRoot root;
        std::vector<Pt> p = pts;
        if (c.point_below) p.push_back({25, 12, 3});
        std::vector<int> survey;
        for (int i = 0; i < static_cast<int>(p.size()); ++i)
            if (!c.placed || (i != 6 && i != 13)) survey.push_back(i);
        write_project(root, p, tris, survey, c.placed ? std::set<std::pair<int, int>>{} : std::set<std::pair<int, int>>{{6, 13}},
                      {{6, 13}});
        write_text(root.data("abflt.txt"), "S10 10 2\n30 20 5\n");
        for (const char* flag : {"", "-D"}) {
            RunResult r = surface(*flag ? std::vector<std::string>{flag} : std::vector<std::string>{});
            ASSERT_EQ(r.code, 0) << c.what << r.err;
            const Surface s = read_back(root);
            EXPECT_EQ(s.triangles(), c.triangles) << c.what << flag;
            EXPECT_DOUBLE_EQ(area(s), c.area) << c.what << flag;
            EXPECT_EQ(edge_flags(s, 10, 10, 30, 20), SEF_BREAKLINE) << c.what << flag;
        }
    }
}

TEST(Surface, ASurveyPointWithoutAnEdgeBecomesAVertex)
{
    // The square (0,0) (10,0) (10,10) (0,10) cut along (0,0)-(10,10), and a
    // survey point of the TIN that has no edge.
    const std::vector<Pt> square = {{0, 0, 0}, {10, 0, 1}, {10, 10, 2}, {0, 10, 1}};
    const std::vector<Tri> tris = {{0, 1, 2}, {0, 2, 3}};
    const std::string ring = "S-5,-5\nL15,-5\nL15,15\nL-5,15\nL-5,-5\n";
    struct Case {
        const char* what;
        Pt p;
        bool fault;        // the diagonal a breakline edge of the TIN
        std::string bnd, flt;
        std::size_t triangles;   // 2: left out
        double area;
    };
    const Case cases[] = {
        {"inside a triangle", {7, 3, 5}, false, "", "", 4, 100},
        {"on a breakline edge", {5, 5, 1}, true, "", "", 4, 100},
        {"outside the surface, inside the ring", {5, -2, 0}, false, ring, "", 3, 110},
        {"outside the ring", {5, -8, 0}, false, ring, "", 2, 100},
        {"behind a breakline", {5, -2, 0}, false, ring, "S-5 -1 0\n15 -1 0\n", 2, 100},
    };
    for (const Case& c : cases)
        for (const char* flag : {"", "-D"}) {
            SCOPED_TRACE(std::string(c.what) + " " + flag);
            DosRoot root;
            std::vector<Pt> pts = square;
            pts.push_back(c.p);
            write_project(root, pts, tris, {0, 1, 2, 3, 4}, c.fault ? std::set<std::pair<int, int>>{{0, 2}} : std::set<std::pair<int, int>>{});
            if (!c.bnd.empty()) write_text(root.data("abbnd.dta"), c.bnd);
            if (!c.flt.empty()) write_text(root.data("abflt.txt"), c.flt);
            RunResult r = surface(*flag ? std::vector<std::string>{flag} : std::vector<std::string>{});
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.err.find(std::string("survey points without an edge put in: ") + (c.triangles > 2 ? "1" : "0")),
                      std::string::npos) << r.err;
            const Surface s = read_back(root);
            EXPECT_EQ(s.triangles(), c.triangles);
            EXPECT_DOUBLE_EQ(area(s), c.area);
            EXPECT_EQ(s.pts.size(), c.triangles > 2 ? 5u : 4u);
            EXPECT_EQ(not_delaunay(s), 0);
            if (c.fault) {
                EXPECT_EQ(edge_flags(s, 0, 0, 5, 5), SEF_BREAKLINE);
                EXPECT_EQ(edge_flags(s, 5, 5, 10, 10), SEF_BREAKLINE);
            }
        }
}

TEST(Surface, AClosedBoundaryKeepsTheTrianglesInsideAndMarksTheCut)
{
    std::vector<Pt> pts;
    std::vector<Tri> tris;
    grid4(pts, tris, false);
    const std::vector<int> all = first(16);
    DosRoot root;
    write_project(root, pts, tris, all);
    // An open line only: nothing is clipped.
    write_text(root.data("abbnd.dta"), "S25,-1\nL25,31\n");
    ASSERT_EQ(surface({}).code, 0);
    EXPECT_EQ(read_back(root).triangles(), 18u);
    // The polygon x <= 15.5, given counter-clockwise or clockwise.
    for (const char* bnd : {"S-1,-1\nL15.5,-1\nL15.5,31\nL-1,31\nL-1,-1\n", "S-1,-1 L-1,31 L15.5,31 L15.5,-1 L-1,-1"}) {
        write_text(root.data("abbnd.dta"), bnd);
        ASSERT_EQ(surface({}).code, 0);
        const Surface s = read_back(root);
        EXPECT_EQ(s.triangles(), 6u) << bnd;
        EXPECT_DOUBLE_EQ(area(s), 300.0);
        EXPECT_EQ(s.pts.size(), 8u);
        EXPECT_EQ(edge_flags(s, 10, 0, 10, 10), SEF_BOUNDARY);
        EXPECT_EQ(edge_flags(s, 10, 20, 10, 30), SEF_BOUNDARY);
        EXPECT_EQ(edge_flags(s, 0, 0, 10, 10), 0);
    }
    // A square hole inside a square, along the edges of the middle cell:
    // its two triangles go and its sides are boundary edges.
    write_text(root.data("abbnd.dta"), "S-1,-1 L31,-1 L31,31 L-1,31 L-1,-1 S10,10 L20,10 L20,20 L10,20 L10,10\n");
    ASSERT_EQ(surface({}).code, 0);
    const Surface s = read_back(root);
    EXPECT_EQ(s.triangles(), 16u);
    EXPECT_DOUBLE_EQ(area(s), 800.0);
    EXPECT_EQ(edge_flags(s, 10, 10, 20, 10), SEF_BOUNDARY);
}

TEST(Surface, ABayInsideAClosedBoundaryIsClosed)
{
    // The 4 x 4 grid without its middle right cell: a bay of the outline
    // from (20, 10) to (20, 20), open to the east.
    std::vector<Pt> pts;
    std::vector<Tri> tris;
    grid4(pts, tris, false);
    tris.erase(tris.begin() + 2 * 5, tris.begin() + 2 * 5 + 2);   // cell i = 2, j = 1
    struct Case {
        const char* bnd;   // nullptr: no boundary file
        const char* flt;   // nullptr: no breakline file
        bool closed;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},                             // the survey's outline is all there is
        {"S25,-1\nL25,31\n", nullptr, false},                  // an open line closes nothing
        {"S-1,-1 L31,-1 L31,31 L-1,31 L-1,-1\n", nullptr, true},   // the site's ground reaches its boundary
        {"S-1,-1 L-1,31 L31,31 L31,-1 L-1,-1\n", nullptr, true},   // given clockwise
        // A breakline in the bay: no triangle over it.
        {"S-1,-1 L31,-1 L31,31 L-1,31 L-1,-1\n", "S24 14 1\n26 16 1\n", false},
    };
    for (const Case& c : cases) {
        DosRoot root;
        write_project(root, pts, tris, first(16));
        if (c.bnd) write_text(root.data("abbnd.dta"), c.bnd);
        if (c.flt) write_text(root.data("abflt.txt"), c.flt);
        ASSERT_EQ(surface({}).code, 0) << (c.bnd ? c.bnd : "-");
        const Surface s = read_back(root);
        if (c.closed) {
            EXPECT_EQ(s.triangles(), 18u) << c.bnd;
            EXPECT_DOUBLE_EQ(area(s), 900.0) << c.bnd;
        } else {
            EXPECT_LE(area(s), 875.0) << (c.bnd ? c.bnd : "-") << (c.flt ? c.flt : "");
        }
    }
}

TEST(Surface, LongOutlineTrianglesArePeeledFromTheOutsideIn)
{
    // A square of two triangles, a sliver to (40,5) on its right (edges of
    // 30.4) and beyond it one with an edge of 40.3.
    const std::vector<Pt> pts = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {40, 5, 1}, {45, 30, 1}};
    const std::vector<Tri> tris = {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {2, 4, 5}};
    DosRoot root;
    write_project(root, pts, tris, {0, 1, 2, 3, 4, 5});
    struct Case {
        const char* limit;
        std::size_t triangles, points;
    };
    for (const Case& c : {Case{"-L50", 4, 6}, Case{"-L20", 2, 4}, Case{"-L31", 3, 5}}) {
        RunResult r = surface({c.limit});
        ASSERT_EQ(r.code, 0) << r.err;
        const Surface s = read_back(root);
        EXPECT_EQ(s.triangles(), c.triangles) << c.limit;
        EXPECT_EQ(s.pts.size(), c.points) << c.limit;
    }
}

TEST(Surface, HelpAndRefusals)
{
    DosRoot root;
    RunResult h = run_prog(bin_path("surface"), {"--help"});
    EXPECT_EQ(h.code, 0);
    EXPECT_NE(h.out.find("-D"), std::string::npos);
    EXPECT_NE(h.out.find("-L"), std::string::npos);
    EXPECT_FALSE(host_exists(root.data("err.log")));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string log;   // the start of err.log after "-1\r\n"
    };
    write_project(root, KITE, KITE_TRIS, {0, 1, 2, 3});
    const Case cases[] = {
        {"no id", {}, "id is required"},
        {"negative limit", {"ab", "-L-3"}, "-L: Value -3 not in range"},
        {"unknown option", {"ab", "-Q"}, "The following argument was not expected: -Q"},
        {"id that is no file name", {"a/b"}, "Project id holds a character not allowed"},
        {"no project", {"zz"}, "Unable to open file " + root.data("zzmsh.dta")},
    };
    for (const Case& c : cases) {
        RunResult r = run_prog(bin_path("surface"), c.args);
        EXPECT_EQ(r.code, 1) << c.what;
        const std::string log = read_text(root.data("err.log"));
        EXPECT_EQ(log.rfind("-1\r\n", 0), 0u) << c.what;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ": " << log;
    }
    std::filesystem::remove(root.data("abpnt.txt"));
    RunResult r = surface({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nUnable to open file " + root.data("abpnt.txt") + "\r\n");
    // A strip whose link to a neighbour is one way only.
    write_project(root, KITE, KITE_TRIS, {0, 1, 2, 3});
    std::vector<uint8_t> b = read_bytes(root.data("abm0.bin"));
    b[6 + 4 * 26] = 1;   // point 0 lists one neighbour of its three
    b.erase(b.begin() + 6 + 4 * 26 + 5, b.begin() + 6 + 4 * 26 + 11);
    write_bytes(root.data("abm0.bin"), b);
    r = surface({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_text(root.data("err.log")).find("Damaged TIN: point"), std::string::npos);
    EXPECT_FALSE(host_exists(root.data("absrf.bin")));
    // The point file is read while the strips are: with both at fault the
    // TIN's refusal comes first, as a reading one after the other has it.
    std::filesystem::remove(root.data("abpnt.txt"));
    r = surface({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(root.data("err.log")).rfind("-1\r\nDamaged TIN: point", 0), 0u) << read_text(root.data("err.log"));
    std::filesystem::remove(root.data("abm0.bin"));
    r = surface({});
    EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nUnable to open file " + root.data("abm0.bin") + "\r\n");
}

// A point file line whose x or y is no finite number ("nan", "inf", which
// the number reader takes) is no position: it neither stands for a TIN
// point nor upsets the order the others are looked up in, so the filler
// at (10, 10) still goes.
TEST(Surface, APointLineWithoutAFinitePositionIsPassedOver)
{
    DosRoot root;
    write_project(root, RING8, fan8(), {0, 1, 2, 3, 4, 5, 6, 7});
    std::string text = read_text(root.data("abpnt.txt"));
    for (const char* line : {"20 nan 10 4\n", "21 10 nan 4\n", "22 inf 10 4\n", "23 -inf -inf 4\n", "24 10 10.0e400 4\n"})
        text = line + text + line;
    write_text(root.data("abpnt.txt"), text);
    RunResult r = surface({});
    ASSERT_EQ(r.code, 0) << r.err;
    const Surface s = read_back(root);
    EXPECT_EQ(s.pts.size(), 8u);
    EXPECT_EQ(s.triangles(), 6u);
    EXPECT_NE(r.err.find("filler points taken out: 1\n"), std::string::npos) << r.err;
}
