// The seam merge: its geometry, the zipper's steps and flags, and the
// closing of what the zipper leaves open.
#include "merge_seam.h"
#include "seam_geom.h"
#include "predicates.h"
#include "seam_lines.h"
#include "pfile.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "geom.h"
#include "strips.h"
#include "strip_kit.h"
#include "testkit.h"
#include "tin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace {

PointRecord P(double x, double y) { return PointRecord{x, y, 0.0, 0}; }

TEST(SeamGeometry, SeamSideTable)
{
    struct Case {
        PointRecord p, q, r;
        int sense, side;
    } cases[] = {
        {P(0, 0), P(1, 0), P(0, 1), -1, 2}, {P(0, 0), P(1, 0), P(0, 1), +1, 1},
        {P(0, 0), P(1, 0), P(2, 0), -1, 1}, {P(0, 0), P(1, 0), P(2, 0), +1, 2},
        {P(0, 0), P(2, 0), P(1, 0), -1, 4}, {P(0, 0), P(2, 0), P(1, 0), +1, 4},
        {P(0, 0), P(1, 0), P(0, -1), -1, 1}, {P(0, 0), P(1, 0), P(0, -1), +1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seam_side(&c.p, &c.q, &c.r, c.sense), c.side)
            << "r (" << c.r.x << "," << c.r.y << ") q (" << c.q.x << "," << c.q.y << ") sense " << c.sense;
}

TEST(SeamGeometry, CircleThroughTable)
{
    struct Case {
        PointRecord p, a, b;
        double x, y, r;   // r < 0: no circle
    } cases[] = {
        {P(0, 0), P(2, 0), P(0, 2), 1, 1, std::sqrt(2.0)},
        {P(0, 0), P(0, 2), P(2, 0), 1, 1, std::sqrt(2.0)},   // first two share x: b and a exchanged
        {P(1, 1), P(3, 1), P(2, 2), 2, 1, 1},
        {P(0, 0), P(1, 1), P(2, 2), 0, 0, -1},               // in a line
        {P(0, 0), P(0, 1), P(0, 2), 0, 0, -1},               // all on one x
    };
    for (const Case& c : cases) {
        Circle k = circle_through(&c.p, &c.a, &c.b);
        if (c.r < 0) {
            EXPECT_LT(k.r, 0.0);
            continue;
        }
        EXPECT_NEAR(k.x, c.x, 1e-12);
        EXPECT_NEAR(k.y, c.y, 1e-12);
        EXPECT_NEAR(k.r, c.r, 1e-12);
    }
}

TEST(SeamGeometry, InCircleTable)
{
    Circle unit = {0, 0, 1};
    Circle none = {0, 0, -1};
    struct Case {
        Circle c;
        PointRecord p;
        int in;
    } cases[] = {
        {unit, P(0, 0), 1},   {unit, P(0.5, 0.5), 1}, {unit, P(1, 0), 0},   // on the circle: outside
        {unit, P(0, -1), 0},  {unit, P(2, 0), 0},     {none, P(0, 0), 0},   // no circle holds nothing
    };
    for (const Case& c : cases) EXPECT_EQ(in_circle(c.c, &c.p), c.in) << c.p.x << "," << c.p.y;
}

// Two grid strips side by side, ready for a merge.
struct Pair {
    DosRoot root;
    DCellTable* t1;
    DCellTable* t2;
    int axis;
    Pair(int axis_, int across1, int across2, int along, unsigned seed = 1) : axis(axis_)
    {
        double step = 10.0;
        if (axis == 0) {
            t1 = grid_dnetwork(0, 0, across1, along, step, seed);
            t2 = grid_dnetwork(across1 * step, 0, across2, along, step, seed + 1);
        } else {
            t1 = grid_dnetwork(0, 0, along, across1, step, seed);
            t2 = grid_dnetwork(0, across1 * step, along, across2, step, seed + 1);
        }
    }
    // Writes the pair as strips 0 and 1 and reads them back joined.
    Joined joined()
    {
        write_strip_tin(kit_project(), t1, 0);
        write_strip_tin(kit_project(), t2, 1);
        close_alien_files();
        double ext = 1000.0;
        if (axis == 0) write_header(0, 0, ext, 10, 2);
        else write_header(0, 0, 10, ext, 2);
        return read_joined(root.path, "ab");
    }
};

TEST(ZipSeam, PhaseOneMakesFourStepsAndTheCounterGoesOn)
{
    // Seams of five points make four steps too: phase 1 does not look for
    // the other end. (Shorter ones meet a cross edge phase 1 made and end
    // early.)
    struct Case {
        int axis, along;
    } cases[] = {{0, 12}, {0, 5}, {1, 5}, {1, 12}};
    for (const Case& c : cases) {
        Pair pair(c.axis, 3, 3, c.along);
        std::vector<std::string> trace;
        const SeamShow show = [&](int line, const char* text) { trace.push_back(std::to_string(line) + ":" + text); };
        MergeStats st;
        zip_seam(pair.t1, pair.t2, c.axis, &st, -1, nullptr, show);
        EXPECT_EQ(st.phase1_steps, 4) << "axis " << c.axis << ", " << c.along << " rows";
        ASSERT_FALSE(st.early_end) << "axis " << c.axis << ", " << c.along << " rows";
        ASSERT_GE(st.steps, 4);
        ASSERT_EQ(trace.size(), static_cast<std::size_t>(st.steps) + 1);
        EXPECT_EQ(trace[0], "2:");   // line 2 emptied first
        for (int i = 0; i < st.steps; ++i) EXPECT_EQ(trace[static_cast<std::size_t>(i) + 1], "2:" + std::to_string(i));
    }
}

TEST(ZipSeam, AxisZeroEndsEarlyOnAMarkedFirstCandidate)
{
    // Three rows: phase 1 reaches the lower end in three steps and its next
    // right candidate is a cross edge it made.
    Pair pair(0, 3, 3, 2);
    MergeStats st;
    zip_seam(pair.t1, pair.t2, 0, &st);
    EXPECT_TRUE(st.early_end);
    EXPECT_LE(st.phase1_steps, 4);
    Joined j = pair.joined();
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
}

TEST(ZipSeam, ASeamThatWalksPastEndsAtTheBound)
{
    // Two tiny strips: phase 2 walks round them and never meets phase 1.
    Pair pair(0, 2, 2, 2);
    MergeStats st;
    zip_seam(pair.t1, pair.t2, 0, &st);
    EXPECT_TRUE(st.bound_hit);
    EXPECT_EQ(st.steps, 4 + pair.t1->count + pair.t2->count);
    // Ended as a natural end: the closing edge is in, and the fill makes
    // a sound join of what is left.
    seam_fill(pair.t1, pair.t2, 0, &st);
    Joined j = pair.joined();
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
    EXPECT_EQ(crossing_pairs(j), 0);
    EXPECT_DOUBLE_EQ(seam_cover(j, faces(j), 0), 1.0);
}

TEST(ZipSeam, BoundOfZeroStillEndsWithTheClosingEdge)
{
    Pair pair(0, 4, 4, 10);
    MergeStats st;
    zip_seam(pair.t1, pair.t2, 0, &st, 0);
    EXPECT_TRUE(st.bound_hit);
    EXPECT_EQ(st.steps, 4);
    EXPECT_EQ(st.zipper_edges, 5);   // four bases and the closing edge
}

TEST(MergeSeam, EveryCrossEdgeIsInBothRingsWithItsFlags)
{
    struct Case {
        int axis, across1, across2, along;
        unsigned seed;
    } cases[] = {{0, 4, 5, 12, 1}, {1, 5, 4, 12, 3}, {0, 3, 3, 30, 7}, {1, 2, 6, 25, 9}};
    for (const Case& c : cases) {
        Pair pair(c.axis, c.across1, c.across2, c.along, c.seed);
        MergeStats st;
        merge_seam(pair.t1, pair.t2, c.axis, &st);
        const uint8_t f1 = c.axis == 0 ? 1 : 4, f2 = c.axis == 0 ? 2 : 8;
        int cross = 0;
        for (int i = 0; i < pair.t1->count; ++i) {
            DCell* n = cell_at(pair.t1, i);
            DLink* l = n->first;
            for (int k = 0; k < n->count; ++k, l = l->next) {
                if (!l->mark) continue;
                ++cross;
                // Only the closing edge of an early end carries 1 for axis 1.
                EXPECT_TRUE(l->mark == f1 || (st.early_end && l->mark == 1)) << int(l->mark);
                auto* q = static_cast<PointRecord*>(l->data);
                ASSERT_EQ(cell_at(pair.t2, q->num)->payload, q) << "a cross link names a node of the partner";
                DCell* m = cell_at(pair.t2, q->num);
                int back = 0;
                DLink* b = m->first;
                for (int e = 0; e < m->count; ++e, b = b->next)
                    if (b->data == n->payload) {
                        ++back;
                        EXPECT_TRUE(b->mark == f2 || (st.early_end && b->mark == 2)) << int(b->mark);
                    }
                EXPECT_EQ(back, 1);
            }
        }
        EXPECT_GT(cross, c.along / 2);
        Joined j = pair.joined();
        EXPECT_TRUE(j.faults.empty()) << j.faults.front();
        EXPECT_EQ(crossing_pairs(j), 0) << "axis " << c.axis;
        EXPECT_DOUBLE_EQ(seam_cover(j, faces(j), 0), 1.0) << "axis " << c.axis;
    }
}

// A strip whose edge facing the seam has a deep bay: the zipper stops at
// it, and the fill closes the seam round it without a crossing.
TEST(MergeSeam, ClosesTheSeamPastANotchInTheStripEdge)
{
    Pair pair(0, 6, 6, 14);
    // Cut a notch into T1's right edge: drop the edges of the two right
    // columns in rows 5 to 8.
    auto drop = [&](int c, int r) {
        DCell* n = cell_at(pair.t1, r * 6 + c);
        while (n->count > 0) delete_edge(pair.t1, n, n->first);
    };
    for (int r = 5; r <= 8; ++r) {
        drop(5, r);
        drop(4, r);
    }
    MergeStats st;
    merge_seam(pair.t1, pair.t2, 0, &st);
    EXPECT_GT(st.fill_edges, 0);
    Joined j = pair.joined();
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
    EXPECT_EQ(crossing_pairs(j), 0);
    std::vector<std::vector<int>> f = faces(j);
    EXPECT_DOUBLE_EQ(seam_cover(j, f, 0), 1.0);
}

// A strip network on a grid of cols x rows points with the given
// coordinates (row by row), each cell cut into two triangles; with open_top
// the points of the top row are not joined to each other.
DCellTable* network_of(const std::vector<PointRecord>& pts, int cols, int rows, bool open_top = false)
{
    DCellTable* t = crt_dlol(cols * rows);
    for (int i = 0; i < cols * rows; ++i) {
        auto* p = dos_new<PointRecord>();
        *p = pts[static_cast<std::size_t>(i)];
        p->num = static_cast<int16_t>(i);
        cell_at(t, i)->payload = p;
    }
    auto join = [&](int a, int b) {
        insbyang_dbly(cell_at(t, a), static_cast<PointRecord*>(cell_at(t, b)->payload));
        insbyang_dbly(cell_at(t, b), static_cast<PointRecord*>(cell_at(t, a)->payload));
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            int i = r * cols + c;
            if (c + 1 < cols && !(open_top && r + 1 == rows)) join(i, i + 1);
            if (r + 1 < rows) join(i, i + cols);
            if (c + 1 < cols && r + 1 < rows) join(i, i + cols + 1);
        }
    return t;
}

// Points surveyed along a straight line lie on it only as far as their
// decimal coordinates go; in binary they are off it by rounding. A side of
// the strip's hull along such a line still passes through every point on
// it, so the seam polygon must take them all in: no edge of the joined
// network may run over a point.
TEST(MergeSeam, NoEdgeRunsOverThePointsOfAStraightStripSide)
{
    const int cols = 60;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // T1's top row on the line y = 30 + x / 100 (3 decimals, exact as
        // text), x in tenths; T2 above it.
        std::vector<PointRecord> a, b;
        unsigned st = seed * 7919u;
        auto tenths = [&](int c) {
            st = st * 1103515245u + 12345u;
            return 100 * c + static_cast<int>((st >> 8) % 40) - 20;
        };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < cols; ++c) {
                int xt = tenths(c);
                double y = r < 3 ? r * 10.0 + ((st >> 4) % 100) / 100.0 : (30000 + xt) / 1000.0;
                a.push_back(PointRecord{xt / 10.0, y, 0, 0});
            }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < cols; ++c) b.push_back(PointRecord{tenths(c) / 10.0, 45.0 + r * 10.0, 0, 0});
        Pair pair(1, 2, 2, 2);
        free_pair(pair.t1, pair.t2);
        pair.t1 = network_of(a, cols, 4, true);
        pair.t2 = network_of(b, cols, 3);
        merge_seam(pair.t1, pair.t2, 1);
        Joined j = pair.joined();
        EXPECT_TRUE(j.faults.empty()) << j.faults.front();
        EXPECT_EQ(crossing_pairs(j), 0);
        int over = 0;
        for (const Edge& e : j.edges) {
            const PointRecord &p = j.pts[static_cast<std::size_t>(e.a)], &q = j.pts[static_cast<std::size_t>(e.b)];
            double dx = q.x - p.x, dy = q.y - p.y, len2 = dx * dx + dy * dy;
            for (std::size_t i = 0; i < j.pts.size(); ++i) {
                if (static_cast<int>(i) == e.a || static_cast<int>(i) == e.b) continue;
                const PointRecord& m = j.pts[i];
                double t = (m.x - p.x) * dx + (m.y - p.y) * dy;
                double off = dx * (m.y - p.y) - dy * (m.x - p.x);
                if (t > 0 && t < len2 && std::fabs(off) <= 1e-9 * len2) ++over;
            }
        }
        EXPECT_EQ(over, 0) << "seed " << seed;
    }
}

// The boxes of segments that seg_crossing finds crossing are never taken
// for apart: not where they cross, touch or overlap, and not where a
// segment lies along a steep one within the tolerance of its line far
// beyond its end (which the test takes for an overlap).
TEST(SeamGeometry, ApartBoxesHideNoCrossing)
{
    struct Case {
        PointRecord p1, p2, q1, q2;
        int crossing, apart;
    } cases[] = {
        {P(0, 0), P(2, 2), P(0, 2), P(2, 0), 1, 0},            // cross
        {P(0, 0), P(1, 0), P(3, 0.5), P(4, 0.5), 0, 1},        // apart in x
        {P(0, 0), P(10, 1), P(0, 5), P(10, 6), 0, 1},          // apart in y
        {P(0, 0), P(1e-13, 10), P(0, 100), P(2e-13, 200), 1, 0},   // along a steep line
        {P(0, 0), P(0, 10), P(1e-12, 5), P(1e-12, 15), 1, 0},      // both upright, a hair apart in x
        {P(0, 0), P(10, 0), P(5, 0), P(5, 5), 1, 0},           // an end on the other's inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seg_crossing(&c.p1, &c.p2, &c.q1, &c.q2), c.crossing) << c.q1.x << " " << c.q1.y;
        EXPECT_EQ(seg_apart(&c.p1, &c.p2, &c.q1, &c.q2), c.apart) << c.q1.x << " " << c.q1.y;
    }
    // Segments along one line, nearly in it and nearly upright or level, at
    // every scale: none that the test finds crossing is apart, and many
    // are apart.
    std::uint64_t seed = 42;
    auto next = [&]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    };
    int crossing = 0, apart = 0, hidden = 0;
    for (int n = 0; n < 400000; ++n) {
        double size = std::pow(10.0, static_cast<int>((next() + 1.0) * 4.0) - 2);
        PointRecord p1 = P(1000 + next() * size, 5000 + next() * size), p2, q1, q2;
        double ang = next() * 3.2, len = size * std::pow(10.0, next() * 3.0);
        double dx = std::cos(ang), dy = std::sin(ang);
        if (n % 4 == 1) dx = next() * 1e-12, dy = 1.0;
        if (n % 4 == 2) dx = 1.0, dy = next() * 1e-12;
        p2 = P(p1.x + dx * len, p1.y + dy * len);
        double t1 = next() * 3 * len, t2 = next() * 3 * len, off = len * 2e-9 * next();
        q1 = P(p1.x + dx * t1 - dy * off, p1.y + dy * t1 + dx * off);
        q2 = P(p1.x + dx * t2 + dy * off * next(), p1.y + dy * t2 - dx * off * next());
        if (n % 8 == 3) q1.x = p1.x;
        if (n % 16 == 5) q2 = P(p2.x, p2.y + off);
        int c = seg_crossing(&p1, &p2, &q1, &q2), a = seg_apart(&p1, &p2, &q1, &q2);
        crossing += c;
        apart += a;
        hidden += c && a;
    }
    EXPECT_EQ(hidden, 0);
    EXPECT_GT(crossing, 10000);
    EXPECT_GT(apart, 10000);
}

// The grid of fixed edges answers as the plain test of every edge: edges
// and queries on a coarse lattice, so that ends are shared, lie on other
// segments and on cell bounds, and segments overlap in line, upright and
// level; short and long, and each kind of edge (one way, both ways,
// boundary segments that an end on them does not cross).
TEST(SeamGeometry, GridOfEdgesAnswersAsThePlainTest)
{
    std::uint64_t seed = 7;
    auto next = [&](int n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
    };
    auto reference = [](const PointRecord& a, const PointRecord& b, const PointRecord& p, const PointRecord& q,
                        bool both, bool ends_on) {
        if (ends_on) {
            if (same_place(&a, &p) || same_place(&a, &q) || same_place(&b, &p) || same_place(&b, &q)) return false;
            if ((line_side(&p, &q, &a) == 0) != (line_side(&p, &q, &b) == 0)) return false;
            return seg_crossing(&a, &b, &p, &q) != 0;
        }
        return seg_crossing(&a, &b, &p, &q) || (both && seg_crossing(&a, &b, &q, &p));
    };
    int asked = 0, crossed = 0;
    for (int round = 0; round < 300; ++round) {
        const int span = 4 + next(60);   // lattice points a side
        const double step = round % 3 == 0 ? 0.1 : (round % 3 == 1 ? 1.0 : 1000.0);
        auto point = [&]() { return P(5000.0 + next(span) * step, 2000.0 + next(span) * step); };
        auto near = [&](const PointRecord& a, int reach) {
            return P(a.x + (next(2 * reach + 1) - reach) * step, a.y + (next(2 * reach + 1) - reach) * step);
        };
        const bool ends_on = round % 5 == 4;
        std::vector<std::pair<PointRecord, PointRecord>> edges, queries;
        std::vector<char> both;
        const int n = 1 + next(400);
        for (int k = 0; k < n; ++k) {
            PointRecord a = point();
            edges.push_back({a, next(8) == 0 ? point() : near(a, 1 + next(3))});
            both.push_back(static_cast<char>(next(2)));
        }
        for (int k = 0; k < 200; ++k) {
            PointRecord a = next(4) == 0 ? edges[static_cast<std::size_t>(next(n))].second : point();
            queries.push_back({a, next(3) == 0 ? point() : near(a, 1 + next(4))});
        }
        std::vector<int> got = grid_crossings(edges, round % 7 == 6 ? std::vector<char>{} : both, ends_on, queries);
        ASSERT_EQ(got.size(), queries.size());
        for (std::size_t k = 0; k < queries.size(); ++k) {
            bool want = false;
            for (std::size_t e = 0; e < edges.size() && !want; ++e)
                want = reference(queries[k].first, queries[k].second, edges[e].first, edges[e].second,
                                 round % 7 != 6 && both[e], ends_on);
            ASSERT_EQ(got[k], want ? 1 : 0) << "round " << round << " query " << k;
            ++asked;
            crossed += want;
        }
    }
    EXPECT_GT(crossed, asked / 10);
    EXPECT_LT(crossed, asked - asked / 10);
}

// The noted links back answer as the plain scan of the other ring: rings
// of random links to the nodes' records, to a record of no node and none,
// with links back left out and doubled, asked in node order for some of
// each ring's links to a node.
TEST(SeamGeometry, NotedLinksBackAnswerAsTheScan)
{
    std::uint64_t seed = 11;
    auto next = [&](int n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
    };
    int asked = 0, held = 0;
    for (int round = 0; round < 400; ++round) {
        const int nodes = 1 + next(40);
        std::vector<PointRecord> rec(static_cast<std::size_t>(nodes) + 1);   // the last: no node's
        std::vector<std::vector<int>> ring(static_cast<std::size_t>(nodes));   // -1: none, nodes: foreign
        for (int i = 0; i < nodes; ++i)
            for (int k = next(7); k > 0; --k) {
                int j = next(10) == 0 ? (next(2) ? -1 : nodes) : next(nodes);
                ring[static_cast<std::size_t>(i)].push_back(j);
                // Mostly with its link back, sometimes doubled.
                if (j >= 0 && j < nodes && next(5) != 0)
                    for (int m = next(6) == 0 ? 2 : 1; m > 0; --m) ring[static_cast<std::size_t>(j)].push_back(i);
            }
        std::vector<std::uint32_t> start;
        std::vector<const void*> data;
        for (const auto& r : ring) {
            start.push_back(static_cast<std::uint32_t>(data.size()));
            for (int j : r) data.push_back(j < 0 ? nullptr : &rec[static_cast<std::size_t>(j)]);
        }
        start.push_back(static_cast<std::uint32_t>(data.size()));
        RingBacks backs(start.data(), data.data(), data.size() + 1);
        for (std::size_t i = 0; i < ring.size(); ++i)
            for (std::uint32_t k = start[i]; k < start[i + 1]; ++k) {
                int j = ring[i][k - start[i]];
                if (j < 0 || j >= nodes || next(4) == 0) continue;
                bool scan = false;
                for (std::uint32_t m = start[static_cast<std::size_t>(j)]; m < start[static_cast<std::size_t>(j) + 1]; ++m)
                    scan = scan || data[m] == &rec[i];
                ASSERT_EQ(backs.holds(i, k, static_cast<std::size_t>(j), &rec[i]), scan) << round << " " << i << " " << k;
                ++asked;
                held += scan;
            }
    }
    EXPECT_GT(held, asked / 2);
    EXPECT_LT(held, asked);
}

TEST(SeamGeometry, HullNodeNeedsAGapInItsRing)
{
    // A lone triangle: each corner's two neighbours are joined, so no
    // corner is a hull node; a corner of a grid's edge is.
    DosRoot root;
    DCellTable* tri = grid_dnetwork(0, 0, 2, 2, 10, 1);
    // Grid 2x2: corners (0,0) and (1,1) see three neighbours, two joined
    // in pairs; (1,0) and (0,1) have two joined neighbours.
    EXPECT_EQ(is_hull_node(tri, cell_at(tri, 1)), 0);
    EXPECT_EQ(is_hull_node(tri, cell_at(tri, 2)), 0);
    DCellTable* g = grid_dnetwork(0, 0, 4, 4, 10, 1);
    EXPECT_EQ(is_hull_node(g, cell_at(g, 1)), 1);    // bottom edge
    EXPECT_EQ(is_hull_node(g, cell_at(g, 5)), 0);    // inside
}

int links_to(DCell* c, const void* p)
{
    int n = 0;
    DLink* l = c->first;
    for (int k = 0; k < c->count; ++k, l = l->next) n += l->data == p;
    return n;
}

TEST(SeamMarkers, DroppedFromBothEndsOfEachEdge)
{
    DosRoot root;
    // Axis 0: p loses its greater-x markers (1e40, 1e50), q its smaller-x
    // ones (1e20, 1e30). p's 1e50 corner also holds a link to a point of
    // the strip before (a copy, as rhull makes them): it goes on this side.
    DCellTable* p = grid_dnetwork(0, 0, 3, 3, 10, 1);
    DCellTable* q = grid_dnetwork(30, 0, 3, 3, 10, 2);
    auto pt = [](DCellTable* t, int i) { return static_cast<PointRecord*>(cell_at(t, i)->payload); };
    pt(p, 8)->z = 1e50;
    pt(p, 6)->z = 1e30;   // a marker of the other side: stays
    pt(q, 0)->z = 1e20;
    auto* alien = dos_new<PointRecord>();
    *alien = PointRecord{-5, 25, 0, 3};
    insbyang_dbly(cell_at(p, 8), alien)->mark = 2;
    // A cross edge from q's marker to p.
    insbyang_dbly(cell_at(q, 0), pt(p, 2))->mark = 2;
    insbyang_dbly(cell_at(p, 2), pt(q, 0))->mark = 1;

    drop_seam_markers(p, q, 0);
    EXPECT_EQ(cell_at(p, 8)->count, 0);
    EXPECT_EQ(cell_at(q, 0)->count, 0);
    EXPECT_GT(cell_at(p, 6)->count, 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(links_to(cell_at(p, i), pt(p, 8)), 0) << i;
        EXPECT_EQ(links_to(cell_at(p, i), pt(q, 0)), 0) << i;
        EXPECT_EQ(links_to(cell_at(q, i), pt(q, 0)), 0) << i;
    }
    // All four kinds go when p is its own partner.
    drop_seam_markers(p, p, 0);
    EXPECT_EQ(cell_at(p, 6)->count, 0);
    free_pair(p, q);
}

// --- the seam against the project's lines ---

long edges_across(const Joined& j, const LineSeg& g)
{
    long n = 0;
    for (const Edge& e : j.edges) {
        const PointRecord &p = j.pts[static_cast<std::size_t>(e.a)], &q = j.pts[static_cast<std::size_t>(e.b)];
        n += segments_meet(p.x, p.y, q.x, q.y, g.ax, g.ay, g.bx, g.by) &&
             !(p.x == g.ax && p.y == g.ay) && !(p.x == g.bx && p.y == g.by) && !(q.x == g.ax && q.y == g.ay) &&
             !(q.x == g.bx && q.y == g.by);
    }
    return n;
}

bool has_edge_at(const Joined& j, double ax, double ay, double bx, double by)
{
    for (const Edge& e : j.edges) {
        const PointRecord &p = j.pts[static_cast<std::size_t>(e.a)], &q = j.pts[static_cast<std::size_t>(e.b)];
        if ((p.x == ax && p.y == ay && q.x == bx && q.y == by) || (p.x == bx && p.y == by && q.x == ax && q.y == ay))
            return true;
    }
    return false;
}

TEST(SeamLines, NoSeamEdgeCrossesTheBoundary)
{
    // The boundary runs down the gap between the strips over its lower
    // part: the seam is closed above it and joins nothing across it.
    // Without the boundary the same seam is joined across it.
    const LineSeg bnd{55.0, -5.0, 55.0, 70.0};
    for (bool with_lines : {false, true}) {
        Pair pair(0, 6, 6, 14);
        SeamLines lines;
        lines.boundary.push_back(bnd);
        merge_seam(pair.t1, pair.t2, 0, nullptr, with_lines ? &lines : nullptr);
        Joined j = pair.joined();
        EXPECT_TRUE(j.faults.empty()) << j.faults.front();
        EXPECT_EQ(crossing_pairs(j), 0);
        if (!with_lines) {
            EXPECT_GT(edges_across(j, bnd), 5);
            continue;
        }
        EXPECT_EQ(edges_across(j, bnd), 0);
        int above = 0;
        for (const Edge& e : j.edges)
            above += (e.a < j.first[1]) != (e.b < j.first[1]) && j.pts[static_cast<std::size_t>(e.a)].y > 75.0;
        EXPECT_GE(above, 5) << "the seam above the boundary is joined";
    }
}

// True when a-b crosses no edge of the network.
bool clear_of(DCellTable* t, const PointRecord& a, const PointRecord& b)
{
    for (int i = 0; i < t->count; ++i) {
        DCell* c = cell_at(t, i);
        const auto* p = static_cast<const PointRecord*>(c->payload);
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            const auto* q = static_cast<const PointRecord*>(l->data);
            if (segments_cross(a.x, a.y, b.x, b.y, p->x, p->y, q->x, q->y)) return false;
        }
    }
    return true;
}

TEST(SeamLines, ABreaklineFromSideToSideBecomesAnEdge)
{
    // From the rightmost point of T1's row r to the leftmost of T2's row
    // r + 2, where that crosses no strip edge: a diagonal that the zipper
    // does not make by itself.
    int tried = 0;
    for (int r = 0; r + 2 < 14; ++r) {
        Pair pair(0, 6, 6, 14);
        const PointRecord a = *static_cast<PointRecord*>(cell_at(pair.t1, r * 6 + 5)->payload);
        const PointRecord b = *static_cast<PointRecord*>(cell_at(pair.t2, (r + 2) * 6)->payload);
        if (!clear_of(pair.t1, a, b) || !clear_of(pair.t2, a, b)) continue;
        ++tried;
        SeamLines lines;
        lines.breaks.push_back({a.x, a.y, b.x, b.y});
        merge_seam(pair.t1, pair.t2, 0, nullptr, &lines);
        Joined j = pair.joined();
        EXPECT_TRUE(j.faults.empty()) << j.faults.front();
        EXPECT_EQ(crossing_pairs(j), 0);
        EXPECT_TRUE(has_edge_at(j, a.x, a.y, b.x, b.y)) << "row " << r;
        EXPECT_EQ(edges_across(j, lines.breaks[0]), 0) << "row " << r;
        std::vector<std::vector<int>> f = faces(j);
        EXPECT_DOUBLE_EQ(seam_cover(j, f, 0), 1.0);
    }
    EXPECT_GE(tried, 2);
}

// Both strips hold a point at one place of the seam (a vertex placed on a
// breakline where it leaves a strip): the seam is closed on either side of
// it and joins the two copies by no edge.
// The joined network with the copies of a place both strips hold taken as
// one point (the first), each edge once.
Joined one_point_a_place(const Joined& j)
{
    Joined one = j;
    std::map<std::pair<double, double>, int> first_at;
    std::vector<int> to(j.pts.size());
    for (std::size_t i = 0; i < j.pts.size(); ++i)
        to[i] = first_at.emplace(std::make_pair(j.pts[i].x, j.pts[i].y), static_cast<int>(i)).first->second;
    for (auto& ring : one.adj) ring.clear();
    std::set<std::pair<int, int>> seen;
    one.edges.clear();
    for (const Edge& e : j.edges) {
        int a = to[static_cast<std::size_t>(e.a)], b = to[static_cast<std::size_t>(e.b)];
        if (!seen.insert({std::min(a, b), std::max(a, b)}).second) continue;
        one.adj[static_cast<std::size_t>(a)].push_back(b);
        one.adj[static_cast<std::size_t>(b)].push_back(a);
        one.edges.push_back({std::min(a, b), std::max(a, b)});
    }
    return one;
}

TEST(SeamLines, APointBothStripsHoldPinchesTheSeam)
{
    const int cols = 6, rows = 14;
    std::vector<PointRecord> a, b;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            a.push_back(P(c * 10.0, r * 10.0));
            b.push_back(P(60.0 + c * 10.0, r * 10.0));
        }
    a[7 * cols + cols - 1] = P(55.0, 70.0);
    b[7 * cols] = P(55.0, 70.0);
    Pair pair(0, 2, 2, 2);
    free_pair(pair.t1, pair.t2);
    pair.t1 = network_of(a, cols, rows);
    pair.t2 = network_of(b, cols, rows);
    merge_seam(pair.t1, pair.t2, 0);
    Joined j = pair.joined();
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
    EXPECT_EQ(crossing_pairs(j), 0);
    for (const Edge& e : j.edges) {
        const PointRecord &p = j.pts[static_cast<std::size_t>(e.a)], &q = j.pts[static_cast<std::size_t>(e.b)];
        EXPECT_FALSE(p.x == q.x && p.y == q.y) << "an edge of no length";
    }
    // The triangles at the shared place use one copy on one side and the
    // other on the other: they are faces of the ground, so the copies are
    // taken as one point for the faces.
    Joined one = one_point_a_place(j);
    EXPECT_EQ(one.edges.size(), j.edges.size()) << "an edge drawn from both copies";
    std::vector<std::vector<int>> f = faces(one);
    EXPECT_DOUBLE_EQ(seam_cover(one, f, 0), 1.0);
}

TEST(SeamLines, ANotchBetweenPointsBothStripsHoldIsClosed)
{
    // Vertices placed on breaklines where they cross the window's edge are
    // points of both strips, on the edge itself. T2's side between two such
    // points is one hull side with a notch of T2's edge behind it (the
    // edges of its first two columns in rows 5 to 8 taken out); T1's
    // copies of the two corners lie on the notch's ring, not in it, and the
    // seam is closed into the notch. Along x and along y (the hull side
    // then runs along x, as a ray through the copies does).
    const int cols = 6, rows = 14;
    for (int axis : {0, 1}) {
        auto at = [axis](double across, double along) { return axis == 0 ? P(across, along) : P(along, across); };
        std::vector<PointRecord> a, b;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                a.push_back(at(c * 10.0, r * 10.0));
                b.push_back(at(60.0 + c * 10.0, r * 10.0));
            }
        for (int r : {3, 10}) {
            a[static_cast<std::size_t>(r * cols + cols - 1)] = at(55.0, r * 10.0);
            b[static_cast<std::size_t>(r * cols)] = at(55.0, r * 10.0);
        }
        Pair pair(axis, 2, 2, 2);
        free_pair(pair.t1, pair.t2);
        pair.t1 = network_of(a, cols, rows);
        pair.t2 = network_of(b, cols, rows);
        for (int r = 5; r <= 8; ++r)
            for (int c : {0, 1}) {
                DCell* n = cell_at(pair.t2, r * cols + c);
                while (n->count > 0) delete_edge(pair.t2, n, n->first);
            }
        merge_seam(pair.t1, pair.t2, axis);
        Joined j = pair.joined();
        EXPECT_TRUE(j.faults.empty()) << j.faults.front();
        EXPECT_EQ(crossing_pairs(j), 0);
        std::vector<std::vector<int>> f = faces(one_point_a_place(j));
        // The ground between the strips, the notch included: every point
        // 56 across from the bottom to the top row lies in a face.
        int open = 0;
        for (double y = 0.5; y < 130.0; y += 1.0) {
            const PointRecord q = at(56.0, y);
            int in = 0;
            for (const auto& t : f) {
                const PointRecord &p0 = j.pts[static_cast<std::size_t>(t[0])],
                                  &p1 = j.pts[static_cast<std::size_t>(t[1])],
                                  &p2 = j.pts[static_cast<std::size_t>(t[2])];
                auto side = [](const PointRecord& u, const PointRecord& v, const PointRecord& w) {
                    double d = (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x);
                    return d > 0 ? 1 : (d < 0 ? -1 : 0);
                };
                int s0 = side(p0, p1, p2);
                in += side(p0, p1, q) * s0 >= 0 && side(p1, p2, q) * s0 >= 0 && side(p2, p0, q) * s0 >= 0;
            }
            open += in == 0;
        }
        EXPECT_EQ(open, 0) << "axis " << axis;
    }
}

// The seam's cross edges pass the empty-circle test: the corner across
// from each, where it has a face on both sides, lies on or outside the
// circle through the other face.
TEST(SeamLines, CrossEdgesAreDelaunay)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Pair pair(seed % 2, 5, 7, 16, seed);
        merge_seam(pair.t1, pair.t2, pair.axis);
        Joined j = pair.joined();
        ASSERT_TRUE(j.faults.empty()) << j.faults.front();
        std::map<std::pair<int, int>, std::vector<int>> across;
        for (const auto& t : faces(j))
            for (int k = 0; k < 3; ++k) {
                int u = t[static_cast<std::size_t>(k)], v = t[static_cast<std::size_t>((k + 1) % 3)];
                across[{std::min(u, v), std::max(u, v)}].push_back(t[static_cast<std::size_t>((k + 2) % 3)]);
            }
        int tested = 0;
        for (const auto& [e, w] : across) {
            if ((e.first < j.first[1]) == (e.second < j.first[1]) || w.size() != 2) continue;
            const PointRecord &u = j.pts[static_cast<std::size_t>(e.first)], &v = j.pts[static_cast<std::size_t>(e.second)];
            const PointRecord &c = j.pts[static_cast<std::size_t>(w[0])], &d = j.pts[static_cast<std::size_t>(w[1])];
            int o = orient2d(u.x, u.y, v.x, v.y, c.x, c.y);
            EXPECT_LE(o * incircle(u.x, u.y, v.x, v.y, c.x, c.y, d.x, d.y), 0) << "seed " << seed;
            ++tested;
        }
        EXPECT_GE(tested, 10);
    }
}

} // namespace


// --- the next strip kept in memory ---

// A network as lists of (x, y, z, number) per record and (x, y, number,
// mark) per ring entry, for comparing two networks entry by entry.
std::vector<std::vector<double>> dump(DCellTable* net)
{
    std::vector<std::vector<double>> out;
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        const auto* p = static_cast<const PointRecord*>(c->payload);
        std::vector<double> row = {p->x, p->y, p->z, double(p->num), double(c->count)};
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            const auto* q = static_cast<const PointRecord*>(l->data);
            row.insert(row.end(), {q->x, q->y, double(q->num), double(l->mark)});
        }
        out.push_back(row);
    }
    return out;
}

// --- seams an earlier run joined ---

namespace {

long marked_links(DCellTable* net, bool next_only)
{
    long n = 0;
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k)
            if (next_only ? l->mark == NF_NEXT_X || l->mark == NF_NEXT_Y : l->mark != 0) ++n;
    }
    return n;
}

// Every marked link of net names partner's own record of that number.
bool links_name_records(DCellTable* net, DCellTable* partner)
{
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (!l->mark) continue;
            int num = static_cast<const PointRecord*>(l->data)->num;
            if (num < 0 || num >= partner->count || cell_at(partner, num)->payload != l->data) return false;
        }
    }
    return true;
}

} // namespace

TEST(JoinKept, ASeamBothFilesHoldIsWhatTheMergeLeft)
{
    for (int axis : {0, 1}) {
        Pair pr(axis, 4, 3, 6, 2);
        merge_seam(pr.t1, pr.t2, axis);
        drop_seam_markers(pr.t1, pr.t2, axis);
        write_strip_tin(kit_project(), pr.t1, 0);
        write_strip_tin(kit_project(), pr.t2, 1);
        auto want1 = dump(pr.t1), want2 = dump(pr.t2);
        free_pair(pr.t1, pr.t2);
        DCellTable* p = load_strip(kit_project(), 0, 2, true);
        DCellTable* q = load_strip(kit_project(), 1, 2, true);
        ASSERT_GT(marked_links(p, true), 0);
        EXPECT_TRUE(join_kept(p, q)) << "axis " << axis;
        EXPECT_EQ(dump(p), want1) << "axis " << axis;
        EXPECT_EQ(dump(q), want2) << "axis " << axis;
        EXPECT_TRUE(links_name_records(p, q));
        EXPECT_TRUE(links_name_records(q, p));
        free_pair(p, q);
        close_alien_files();
    }
}

TEST(JoinKept, ASeamTheFilesDoNotHoldAlikeIsMadeAnew)
{
    // q's side of the seam: one cross edge short, as facetgen left it, or
    // neither side joined (a first run); or held alike by both but not to
    // be kept (a seam beside it was joined anew). The links across the seam
    // go from both; in the first round q's link to the strip after it goes
    // too, in the second it stays (that seam is joined already). Own edges
    // stay.
    enum Q { one_short, fresh, neither, held };
    for (bool first_round : {true, false})
        for (Q how : {one_short, fresh, neither, held}) {
            const std::string what = std::to_string(how) + (first_round ? " first round" : " second round");
            Pair pr(0, 4, 3, 6, 2);
            DCellTable* fresh_q = grid_dnetwork(40, 0, 3, 6, 10.0, 3);
            if (how != neither) merge_seam(pr.t1, pr.t2, 0);
            if (how == one_short) {
                DCell* at = nullptr;
                DLink* cut = nullptr;
                DCell* c = pr.t2->first;
                for (int i = 0; i < pr.t2->count && !cut; ++i, c = c->next)
                    for (DLink* l = c->first; l && !cut; l = l->next)
                        if (l->mark) {
                            at = c;
                            cut = l;
                        }
                ASSERT_TRUE(cut);
                del_dbly(at, cut);
            }
            write_strip_tin(kit_project(), pr.t1, 0);
            write_strip_tin(kit_project(), how == fresh ? fresh_q : pr.t2, 1);
            free_pair(pr.t1, pr.t2);
            free_pair(fresh_q, nullptr);
            DCellTable* p = load_strip(kit_project(), 0, 2, true);
            DCellTable* q = load_strip(kit_project(), 1, 2, true);
            long own_p = 0, own_q = 0;
            for (auto [net, own] : {std::pair{p, &own_p}, std::pair{q, &own_q}})
                for (const auto& row : dump(net))
                    for (std::size_t e = 5; e + 3 < row.size(); e += 4) *own += row[e + 3] == 0;
            auto* beyond = dos_new<PointRecord>();
            *beyond = PointRecord{90, 5, 0, 1};
            insbyang_dbly(cell_at(q, 4), beyond)->mark = NF_NEXT_X;
            EXPECT_FALSE(join_kept(p, q, how != held, first_round)) << what;
            EXPECT_EQ(marked_links(p, false), 0) << what;
            EXPECT_EQ(marked_links(q, false), first_round ? 0 : 1) << what;
            long left_p = 0, left_q = 0;
            for (auto [net, own] : {std::pair{p, &left_p}, std::pair{q, &left_q}})
                for (const auto& row : dump(net)) *own += static_cast<long>((row.size() - 5) / 4);
            EXPECT_EQ(left_p, own_p) << what;
            EXPECT_EQ(left_q, own_q + (first_round ? 0 : 1)) << what;
            free_pair(p, q);
            close_alien_files();
        }
}
