// dtmbuild with the real facetgen and seamjoin on real terrain: the joined
// network is one sound TIN.
#include "strip_kit.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include "predicates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct RealProject {
    DosRoot root;
    RealProject()
    {
        for (const char* prog : {"facetgen", "seamjoin"}) {
            fs::copy_file(bin_path(prog), root.host(std::string("qorv/") + prog));
            fs::permissions(root.host(std::string("qorv/") + prog), fs::perms::owner_all);
        }
    }
    RealProject(const std::string& dir, const std::vector<std::string>& files) : RealProject()
    {
        for (const std::string& f : files) fs::copy_file(source_path(dir + "/" + f), root.data("ab" + f));
    }
};

struct Outcome {
    Joined before;   // facetgen's strips alone
    Joined after;    // after dtmbuild
    std::vector<std::vector<double>> lines;
    std::string dxb;
};

Outcome build(const std::string& dir, const std::vector<std::string>& files)
{
    Outcome o;
    {
        RealProject alone(dir, files);
        RunResult r = run_prog(alone.root.host("qorv/facetgen"), {"ab"});
        EXPECT_EQ(r.code, 0) << r.out;
        o.before = read_joined(alone.root.path, "ab");
    }
    RealProject p(dir, files);
    RunResult r = run_prog(bin_path("dtmbuild"), {"ab"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_text(p.root.data("err.log")), "1");
    o.after = read_joined(p.root.path, "ab");
    o.dxb = read_dxb_lines(p.root.data("abmsh.dxb"), o.lines);
    return o;
}

// The segments of a boundary file ("S" starts a line, another letter
// draws to its point).
std::vector<std::vector<double>> boundary_segments(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::vector<double>> out;
    std::string rec;
    double px = 0, py = 0;
    bool have = false;
    while (in >> rec) {
        char code;
        double x, y;
        if (std::sscanf(rec.c_str(), "%c%lf,%lf", &code, &x, &y) != 3) continue;
        if (have && code != 'S') out.push_back({px, py, x, y});
        px = x;
        py = y;
        have = true;
    }
    return out;
}

long lines_across(const std::vector<std::vector<double>>& lines, const std::vector<std::vector<double>>& segs)
{
    long n = 0;
    for (const auto& l : lines)
        for (const auto& g : segs)
            if (segments_cross(l[0], l[1], l[2], l[3], g[0], g[1], g[2], g[3])) {
                ++n;
                break;
            }
    return n;
}

void expect_one_sound_tin(const Outcome& o, double min_hull_cover, double min_seam_cover = 0.99)
{
    const Joined& j = o.after;
    ASSERT_GT(j.strips, 1);
    ASSERT_EQ(j.pts.size(), o.before.pts.size());
    // Every cross entry names a point of the neighbour strip and has its
    // reverse entry there.
    EXPECT_TRUE(j.faults.empty()) << j.faults.size() << " faults, first: " << j.faults.front();
    EXPECT_EQ(crossing_pairs(j), 0);

    // No undirected edge is drawn twice, and every edge is drawn.
    ASSERT_EQ(o.dxb, "");
    std::map<std::pair<double, double>, int> at;
    for (std::size_t i = 0; i < j.pts.size(); ++i) at[{j.pts[i].x, j.pts[i].y}] = static_cast<int>(i);
    std::map<std::pair<int, int>, int> drawn;
    for (const auto& l : o.lines) {
        auto a = at.find({l[0], l[1]}), b = at.find({l[2], l[3]});
        ASSERT_TRUE(a != at.end() && b != at.end());
        ++drawn[{std::min(a->second, b->second), std::max(a->second, b->second)}];
    }
    int twice = 0;
    for (const auto& [e, n] : drawn) twice += n > 1;
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(drawn.size(), j.edges.size());

    // No point loses its last edge, but a vertex placed on a breakline
    // where it crosses a seam (a point of two strips at one place) may be
    // taken out by the merge: then both its copies go.
    std::map<std::pair<double, double>, std::vector<std::size_t>> copies;
    for (std::size_t i = 0; i < j.pts.size(); ++i) copies[{j.pts[i].x, j.pts[i].y}].push_back(i);
    int lost = 0;
    for (std::size_t i = 0; i < j.pts.size(); ++i) {
        if (o.before.adj[i].empty() || !j.adj[i].empty()) continue;
        const std::vector<std::size_t>& c = copies[{j.pts[i].x, j.pts[i].y}];
        if (c.size() < 2) ++lost;
        for (std::size_t k : c) EXPECT_TRUE(j.adj[k].empty()) << "copy " << k << " of point " << i;
    }
    EXPECT_EQ(lost, 0);

    // Every seam is closed where the strips face each other, and the
    // joined faces cover more than the strips did.
    std::vector<std::vector<int>> f = faces(j);
    for (int k = 0; k + 1 < j.strips; ++k)
        EXPECT_GE(seam_cover(j, f, k), min_seam_cover) << "seam " << k << "-" << k + 1;
    double area = face_area(j, f), hull = hull_area(j);
    EXPECT_GT(area, face_area(o.before, faces(o.before)));
    EXPECT_GE(area / hull, min_hull_cover);
}

TEST(Pipeline, TerrainWithFaultsAndBoundary)
{
    // The boundary cut leaves channels inside the strips, which stay open.
    // The seams join nothing across the boundary: where it runs across a
    // seam at a shallow angle, the seam's long triangles there would cross
    // it, and that stretch stays open.
    Outcome o = build("samples/terrain", {"pnt.txt", "flt.txt", "bnd.dta"});
    expect_one_sound_tin(o, 0.9, 0.2);
    EXPECT_EQ(lines_across(o.lines, boundary_segments(source_path("samples/terrain/bnd.dta"))), 0);
}

// Where a boundary cut parts a strip's side along a seam, the seam is
// closed up to the boundary: these places inside it (one between strips 6
// and 7, two by the west and east edges of the sample, and one between
// strips 5 and 6 by the east edge, where the upper strip's side goes on
// past the cut before it jumps across) lay in gaps that the seams left
// open to the outline.
TEST(Pipeline, SeamsCloseUpToTheBoundary)
{
    Outcome o = build("samples/terrain", {"pnt.txt", "flt.txt", "bnd.dta"});
    const Joined& j = o.after;
    std::vector<std::vector<int>> f = faces(j);
    for (auto [x, y] : {std::make_pair(23875.0, 25975.0), std::make_pair(4500.0, 16750.0),
                        std::make_pair(28400.0, 20275.0), std::make_pair(27500.0, 22860.0)}) {
        int in = 0;
        for (const auto& t : f) {
            const PointRecord &a = j.pts[static_cast<std::size_t>(t[0])], &b = j.pts[static_cast<std::size_t>(t[1])],
                              &c = j.pts[static_cast<std::size_t>(t[2])];
            int s = orient2d(a.x, a.y, b.x, b.y, c.x, c.y);
            in += orient2d(a.x, a.y, b.x, b.y, x, y) * s >= 0 && orient2d(b.x, b.y, c.x, c.y, x, y) * s >= 0 &&
                  orient2d(c.x, c.y, a.x, a.y, x, y) * s >= 0;
        }
        EXPECT_GE(in, 1) << x << " " << y;
    }
}

// Within rounding of the line through a and b, and between them.
bool on_segment(double ax, double ay, double bx, double by, const PointRecord& p)
{
    const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
    const double t = ((p.x - ax) * dx + (p.y - ay) * dy) / (len * len);
    return std::fabs(dx * (p.y - ay) - dy * (p.x - ax)) / len <= 1e-9 * len + 1e-9 && t >= -1e-12 && t <= 1 + 1e-12;
}

TEST(Pipeline, BreaklinesOverTheBoundaryEndOnIt)
{
    // 2160 points over 600 x 360 (several strips along x), a square
    // boundary ring 25 inside them, counter-clockwise, and one breakline
    // from outside the ring in, across strip edges, and out over its other
    // side. The boundary cut takes out every edge over the ring, so each
    // segment is cut where it meets the ring, at a vertex the strip takes
    // as a point; the seams keep that vertex's edges, which only end on the
    // ring.
    const CrossingBreakline cb = crossing_breakline_project();
    const std::string &pnt = cb.pnt, &flt = cb.flt;
    std::vector<PointRecord> fault;
    for (const auto& v : cb.fault) fault.push_back(PointRecord{v[0], v[1], v[2], 0});
    const std::vector<std::vector<double>> ring{{25, 25, 575, 25}, {575, 25, 575, 335}, {575, 335, 25, 335}, {25, 335, 25, 25}};
    auto lay_out = [&](RealProject& r) {
        write_text(r.root.data("abpnt.txt"), pnt);
        write_text(r.root.data("abflt.txt"), flt);
        write_text(r.root.data("abbnd.dta"), "S25,25\nL575,25\nL575,335\nL25,335\nL25,25\n");
    };
    Joined before, after;
    {
        RealProject alone;
        lay_out(alone);
        RunResult r = run_prog(alone.root.host("qorv/facetgen"), {"ab"});
        ASSERT_EQ(r.code, 0) << r.out;
        before = read_joined(alone.root.path, "ab");
    }
    RealProject p;
    lay_out(p);
    RunResult r = run_prog(bin_path("dtmbuild"), {"ab"});
    ASSERT_EQ(r.code, 0) << r.out;
    after = read_joined(p.root.path, "ab");
    ASSERT_GT(after.strips, 2);

    for (const Joined* j : {&before, &after}) {
        SCOPED_TRACE(j == &before ? "facetgen" : "dtmbuild");
        EXPECT_EQ(crossing_pairs(*j), 0);
        for (std::size_t s = 0; s + 1 < fault.size(); ++s) {
            SCOPED_TRACE("segment " + std::to_string(s));
            const PointRecord &a = fault[s], &b = fault[s + 1];
            // The points on the segment, in order from a: every two in a
            // row are an edge, and one of them lies on the ring.
            // A vertex on a strip edge is a point of both strips: its
            // copies are one place.
            std::map<std::pair<double, double>, std::set<std::pair<double, double>>> at;
            for (std::size_t i = 0; i < j->pts.size(); ++i)
                for (int n : j->adj[i]) at[{j->pts[i].x, j->pts[i].y}].insert({j->pts[n].x, j->pts[n].y});
            std::vector<int> on;
            for (std::size_t i = 0; i < j->pts.size(); ++i)
                if (!j->adj[i].empty() && on_segment(a.x, a.y, b.x, b.y, j->pts[i])) on.push_back(static_cast<int>(i));
            auto t = [&](int i) { return std::hypot(j->pts[i].x - a.x, j->pts[i].y - a.y); };
            std::sort(on.begin(), on.end(), [&](int u, int v) { return t(u) < t(v); });
            on.erase(std::unique(on.begin(), on.end(), [&](int u, int v) { return t(u) == t(v); }), on.end());
            ASSERT_GE(on.size(), 3u);
            EXPECT_LT(t(on.front()), 1e-3);
            EXPECT_NEAR(t(on.back()), std::hypot(b.x - a.x, b.y - a.y), 1e-3);
            for (std::size_t k = 0; k + 1 < on.size(); ++k) {
                const PointRecord &u = j->pts[on[k]], &v = j->pts[on[k + 1]];
                EXPECT_EQ((at[{u.x, u.y}].count({v.x, v.y})), 1u) << "piece " << k << " of " << on.size() - 1;
            }
            int on_ring = 0;
            for (int i : on)
                for (const auto& g : ring)
                    if (on_segment(g[0], g[1], g[2], g[3], j->pts[i])) {
                        ++on_ring;
                        // Rounded to the inside of the ring, or onto its side.
                        EXPECT_GE(orient2d(g[0], g[1], g[2], g[3], j->pts[i].x, j->pts[i].y), 0);
                    }
            EXPECT_EQ(on_ring, 1);
        }
        // An edge over the ring only ends on it (off its line by rounding).
        for (const Edge& e : j->edges) {
            const PointRecord &u = j->pts[e.a], &v = j->pts[e.b];
            for (const auto& g : ring) {
                if (!segments_cross(u.x, u.y, v.x, v.y, g[0], g[1], g[2], g[3])) continue;
                EXPECT_TRUE(on_segment(g[0], g[1], g[2], g[3], u) || on_segment(g[0], g[1], g[2], g[3], v))
                    << u.x << " " << u.y << " - " << v.x << " " << v.y;
            }
        }
    }
}

// 2100 points over 700 x 300 (four strips along x, their edges near x =
// 186, 376 and 566) and two breaklines of one segment each: one from strip
// 0 into strip 1, one from strip 0 over strip 1 into strip 2. facetgen
// cuts each where it crosses a strip edge, at a vertex both strips hold.
struct SeamBreaklines {
    std::string pnt, flt;
    std::vector<std::array<double, 4>> segs;   // x, y of both ends
};

SeamBreaklines seam_breaklines()
{
    SeamBreaklines out;
    std::vector<std::array<double, 2>> pts;
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 70; ++i) {
            pts.push_back({10.0 * i + ((i * 7 + j * 3) % 5) * 0.8, 10.0 * j + ((i * 3 + j * 5) % 7) * 0.6});
            char line[96];
            std::snprintf(line, sizeof line, "%zu %.3f %.3f %.3f\n", pts.size(), pts.back()[0], pts.back()[1],
                          100.0 + i + j);
            out.pnt += line;
        }
    auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(j * 70 + i)]; };
    for (auto [a, b] : {std::make_pair(at(17, 20), at(20, 25)), std::make_pair(at(17, 5), at(40, 12))}) {
        out.segs.push_back({a[0], a[1], b[0], b[1]});
        char line[128];
        std::snprintf(line, sizeof line, "S%.3f %.3f 120\n %.3f %.3f 130\n", a[0], a[1], b[0], b[1]);
        out.flt += line;
    }
    return out;
}

// The strip and drawing files of a project, by name.
std::map<std::string, std::vector<uint8_t>> tin_files(const DosRoot& root, int strips)
{
    std::map<std::string, std::vector<uint8_t>> out;
    out["abmsh.dxb"] = read_bytes(root.data("abmsh.dxb"));
    for (int k = 0; k < strips; ++k) {
        std::string n = "abm" + std::to_string(k) + ".bin";
        out[n] = read_bytes(root.data(n));
    }
    return out;
}

// A segment over one seam is one edge of the joined TIN: the vertex placed
// on it goes from both strips. A segment over two seams keeps one of its
// two (a strip file reaches its neighbours only), so it is two edges. No
// edge crosses the first, and a second merge, or one over strips of which an
// interrupted merge had written the first few, writes the same bytes.
TEST(Pipeline, BreaklineOverASeamIsOneEdge)
{
    const SeamBreaklines sb = seam_breaklines();
    RealProject p;
    write_text(p.root.data("abpnt.txt"), sb.pnt);
    write_text(p.root.data("abflt.txt"), sb.flt);
    RunResult r = run_prog(p.root.host("qorv/facetgen"), {"ab"});
    ASSERT_EQ(r.code, 0) << r.out;
    const Joined before = read_joined(p.root.path, "ab");
    ASSERT_EQ(before.strips, 4);
    const auto facetgen_files = tin_files(p.root, before.strips);
    r = run_prog(p.root.host("qorv/seamjoin"), {"ab"});
    ASSERT_EQ(r.code, 0) << r.out;
    const Joined after = read_joined(p.root.path, "ab");
    EXPECT_TRUE(after.faults.empty()) << after.faults.front();
    EXPECT_EQ(crossing_pairs(after), 0);

    struct Case {
        std::size_t seg;
        int placed;   // vertices facetgen placed on it
        int edges;    // edges of the joined TIN along it
    } cases[] = {{0, 1, 1}, {1, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("segment " + std::to_string(c.seg));
        const auto& g = sb.segs[c.seg];
        // The points with an edge on the segment, each place once, by
        // distance from its first end; a place two strips hold is placed.
        auto on_it = [&](const Joined& j, int& placed) {
            std::map<double, std::pair<double, double>> by_t;
            std::map<std::pair<double, double>, int> copies;
            for (std::size_t i = 0; i < j.pts.size(); ++i) {
                const PointRecord& q = j.pts[i];
                if (j.adj[i].empty() || !on_segment(g[0], g[1], g[2], g[3], q)) continue;
                by_t[std::hypot(q.x - g[0], q.y - g[1])] = {q.x, q.y};
                ++copies[{q.x, q.y}];
            }
            placed = 0;
            for (const auto& [xy, n] : copies) placed += n > 1;
            std::vector<std::pair<double, double>> out;
            for (const auto& [t, xy] : by_t) out.push_back(xy);
            return out;
        };
        int placed = 0;
        ASSERT_EQ(on_it(before, placed).size(), static_cast<std::size_t>(c.placed) + 2);
        ASSERT_EQ(placed, c.placed);
        std::vector<std::pair<double, double>> chain = on_it(after, placed);
        ASSERT_EQ(chain.size(), static_cast<std::size_t>(c.edges) + 1);
        EXPECT_EQ(placed, c.edges - 1);
        std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> edges;
        for (const Edge& e : after.edges) {
            const PointRecord &u = after.pts[static_cast<std::size_t>(e.a)], &v = after.pts[static_cast<std::size_t>(e.b)];
            edges.insert({{u.x, u.y}, {v.x, v.y}});
            edges.insert({{v.x, v.y}, {u.x, u.y}});
            // Only at a vertex kept on it, which lies off its exact line by
            // rounding, may an edge reaching it cross the segment's line.
            if (!segments_cross(u.x, u.y, v.x, v.y, g[0], g[1], g[2], g[3])) continue;
            EXPECT_TRUE(placed > 0 && (on_segment(g[0], g[1], g[2], g[3], u) || on_segment(g[0], g[1], g[2], g[3], v)))
                << u.x << " " << u.y << " - " << v.x << " " << v.y;
        }
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) EXPECT_EQ(edges.count({chain[k], chain[k + 1]}), 1u);
    }

    const auto joined_files = tin_files(p.root, before.strips);
    // An interrupted merge has written strips 0 to k (strip k + 1 goes to
    // its file just after strip k); k = before.strips - 1 is a second run.
    for (int k = 0; k < before.strips; ++k) {
        SCOPED_TRACE("strips 0 to " + std::to_string(k) + " joined");
        for (const auto& [n, bytes] : joined_files) write_bytes(p.root.data(n), bytes);
        for (int m = k + 1; m < before.strips; ++m) {
            std::string n = "abm" + std::to_string(m) + ".bin";
            write_bytes(p.root.data(n), facetgen_files.at(n));
        }
        r = run_prog(p.root.host("qorv/seamjoin"), {"ab"});
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(tin_files(p.root, before.strips) == joined_files);
    }
}

// seamjoin over strips it has already joined writes every file as it was:
// on this terrain the boundary cuts notches into the strips' facing sides,
// and joining those seams again over strips the first join had changed
// found other ground.
TEST(Pipeline, SecondJoinWritesTheSameFiles)
{
    RealProject p("samples/terrain", {"pnt.txt", "flt.txt", "bnd.dta"});
    RunResult r = run_prog(bin_path("dtmbuild"), {"ab"});
    ASSERT_EQ(r.code, 0) << r.out;
    auto files = [&]() {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto& e : fs::directory_iterator(p.root.data("")))
            if (e.path().filename() != "ablog.txt") out[e.path().filename().string()] = read_bytes(e.path().string());
        return out;
    };
    auto first = files();
    ASSERT_GT(first.count("abm8.bin"), 0u);
    r = run_prog(p.root.host("qorv/seamjoin"), {"ab"});
    ASSERT_EQ(r.code, 0) << r.out;
    auto second = files();
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, bytes] : first) EXPECT_TRUE(second[name] == bytes) << name << " differs";
}

TEST(Pipeline, LargestTerrain)
{
    Outcome o = build("bench/data", {"pnt.txt"});
    ASSERT_GE(o.after.pts.size(), 32767u);
    expect_one_sound_tin(o, 0.98);
}

} // namespace
