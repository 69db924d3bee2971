// Pass 1's octants, candidate cells and slots; Passes 3 and 4 on small
// hand-made networks, among them the removals during a ring walk.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "faults.h"
#include "passes.h"
#include "stage_net.h"

namespace {

PointRecord P(double x, double y) { return PointRecord{x, y, 0, 0}; }

TEST(Octant, Boundaries)
{
    const PointRecord o = P(0, 0), diag = P(1, 1), east = P(2, 0), far_below = P(1e10, -1e-9);
    EXPECT_EQ(octant_of(pt_angle(&o, &diag)), 1);       // exactly 45 degrees
    EXPECT_EQ(octant_of(pt_angle(&o, &east)), 0);       // on the +x axis
    ASSERT_EQ(pt_angle(&o, &far_below), TWO_PI);        // rounds to 2 pi
    EXPECT_EQ(octant_of(pt_angle(&o, &far_below)), 7);
    EXPECT_EQ(octant_of(PI / 4 - 1e-12), 0);
    EXPECT_EQ(octant_of(PI), 4);
    EXPECT_EQ(octant_of(TWO_PI - 1e-9), 7);
}

// A quad table with the given cells occupied (only the counts matter).
struct Quad {
    CellTable* t;
    Quad(int rows, int cols, const std::vector<int>& empty = {})
    {
        t = crt_lol(rows * cols);
        for (int c = 0; c < rows * cols; ++c) cell_at(t, c)->count = 1;
        for (int c : empty) cell_at(t, c)->count = 0;
    }
    ~Quad()
    {
        for (int c = 0; c < t->count; ++c) cell_at(t, c)->count = 0;
        free_lol(t);
    }
};

TEST(CandCells, SmallGridsListEveryCellColumnByColumn)
{
    Quad q3(3, 3);
    EXPECT_EQ(cand_cells(2, 2, q3.t, 3, 3), (std::array<int, 9>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
    Quad q2(2, 2, {1});   // even an empty cell is listed
    EXPECT_EQ(cand_cells(1, 1, q2.t, 2, 2), (std::array<int, 9>{0, 2, 1, 3, 0, 0, 0, 0, 0}));
}

TEST(CandCells, RingsAroundTheCell)
{
    Quad full(5, 5);
    // Own cell, then ring 1: row below, left column, row above, right column.
    EXPECT_EQ(cand_cells(3, 3, full.t, 5, 5), (std::array<int, 9>{12, 6, 7, 8, 11, 16, 17, 18, 13}));
    // From a corner most of ring 1 lies outside; ring 2 fills the list.
    EXPECT_EQ(cand_cells(1, 1, full.t, 5, 5), (std::array<int, 9>{0, 5, 6, 1, 10, 11, 12, 2, 7}));

    // An empty ring cell gives way to the cell further out on its side, or
    // is passed over when that one is empty too.
    Quad holes(5, 5, {7, 11, 10});
    EXPECT_EQ(cand_cells(3, 3, holes.t, 5, 5), (std::array<int, 9>{12, 6, 2, 8, 16, 17, 18, 13, 0}));
}

TEST(CandCells, SparseGridListsWhatItFinds)
{
    // Only three cells of a 4 x 4 grid hold points.
    std::vector<int> empty;
    for (int c = 0; c < 16; ++c)
        if (c != 5 && c != 15 && c != 3) empty.push_back(c);
    Quad q(4, 4, empty);
    std::array<int, 9> got = cand_cells(2, 2, q.t, 4, 4);
    EXPECT_EQ(got[0], 5);
    EXPECT_EQ(std::count(got.begin(), got.end(), 15), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), 3), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0), 6);
}

// Node 0 at the origin with its eight slots; a cell holding the others.
struct SlotTest : StageTest {
    std::unique_ptr<Net> n;
    Cell cell{};
    double best[8];
    void make(const std::vector<std::pair<double, double>>& pts)
    {
        n = std::make_unique<Net>(pts);
        ASSERT_EQ(in_clpnt(n->node(0)), 1);
        for (double& b : best) b = -1.0;
    }
    void offer(const std::vector<int>& order)
    {
        clear_list(&cell);
        for (int i : order) ASSERT_EQ(app_node(n->pt(i), &cell), 1);
        octant_search(n->pt(0), &cell, n->node(0), best);
    }
    int slot(int o) const
    {
        auto* p = static_cast<PointRecord*>(nth_link(n->node(0)->first, o)->data);
        return p ? p->num : -1;
    }
    void TearDown() override { clear_list(&cell); }
};

TEST_F(SlotTest, NearestPerOctantFirstOnTies)
{
    // 1 and 2 in octant 0 at distance 5; 3 nearer in octant 1; 4 farther.
    make({{0, 0}, {4, 3}, {5, 0}, {1, 1}, {3, 3}, {-1, -2}});
    offer({0, 1, 2, 4, 3, 5});
    EXPECT_EQ(slot(0), 1);
    EXPECT_EQ(slot(1), 3);
    EXPECT_EQ(slot(5), 5);
    EXPECT_EQ(best[0], 5.0);
    for (int o : {2, 3, 4, 6, 7}) EXPECT_EQ(slot(o), -1) << o;
    EXPECT_EQ(best[2], -1.0);

    make({{0, 0}, {4, 3}, {5, 0}});
    offer({2, 1});
    EXPECT_EQ(slot(0), 2);
    offer({1});   // a second cell: equal distance does not replace
    EXPECT_EQ(slot(0), 2);
}

TEST_F(SlotTest, TiesGoByTheRootNotTheSquare)
{
    // 2 lies a rounding step farther than 1 by the square, at the same
    // distance by the root: the first offered keeps the slot either way
    // (a search that compared squares would hand it to 1).
    const double x2 = std::nextafter(3.0, 4.0);
    make({{0, 0}, {3, 4}, {x2, 4}});
    ASSERT_EQ(pt_dist(n->pt(0), n->pt(2)), 5.0);
    ASSERT_GT(x2 * x2 + 16, 25.0);
    const struct {
        std::vector<std::vector<int>> cells;
        int want;
    } cases[] = {{{{2, 1}}, 2}, {{{1, 2}}, 1}, {{{2}, {1}}, 2}, {{{1}, {2}}, 1}};
    for (const auto& c : cases) {
        make({{0, 0}, {3, 4}, {x2, 4}});
        for (const auto& order : c.cells) offer(order);
        EXPECT_EQ(slot(1), c.want);   // octant 1: 45 to 90 degrees
        EXPECT_EQ(best[1], 5.0);
    }
}

TEST_F(SlotTest, NearestByDistanceFirstOnTiesAtRandom)
{
    // Random points around node 0, many at equal or nearly equal distances,
    // offered in three cells: each slot holds the first point offered at
    // the least pt_dist in its octant, and best that distance (some points
    // fall on node 0's own place).
    std::mt19937_64 rng(17);
    std::uniform_int_distribution<int> grid(-6, 6), ulps(-2, 2), size(1, 12);
    std::uniform_real_distribution<double> unit(-1, 1);
    long filled = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const double scale = trial % 3 == 0 ? 1 : (trial % 3 == 1 ? 1000.5 : 0.001);
        std::vector<std::pair<double, double>> pts = {{500000, 4000000}};
        const int count = 3 * size(rng);
        for (int i = 0; i < count; ++i) {
            double dx = grid(rng) * scale, dy = grid(rng) * scale;
            if (trial % 2) dx += unit(rng) * scale;
            double x = 500000 + dx, y = 4000000 + dy;
            for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1) x = std::nextafter(x, u > 0 ? 1e300 : -1e300);
            pts.emplace_back(x, y);
        }
        std::vector<std::vector<int>> cells(3);
        for (int i = 1; i <= count; ++i) cells[static_cast<std::size_t>(i % 3)].push_back(i);
        make(pts);
        for (const auto& c : cells) offer(c);

        int want[8];
        double least[8];
        for (int o = 0; o < 8; ++o) {
            want[o] = -1;
            least[o] = -1;
        }
        for (const auto& c : cells)
            for (int i : c) {
                const int o = octant_by_angle(n->pt(0), n->pt(i));
                const double d = pt_dist(n->pt(0), n->pt(i));
                // A point at node 0's own place (distance 0) holds its
                // slot only until the next point of that octant comes.
                if (!(least[o] > 0) || d < least[o]) {
                    want[o] = i;
                    least[o] = d;
                }
            }
        for (int o = 0; o < 8; ++o) {
            ASSERT_EQ(slot(o), want[o]) << "trial " << trial << " octant " << o;
            ASSERT_EQ(best[o], least[o]) << "trial " << trial << " octant " << o;
            filled += want[o] >= 0;
        }
    }
    EXPECT_GT(filled, 10000);
}

TEST_F(SlotTest, LockedSlotKeptAgainstANearerPoint)
{
    make({{0, 0}, {10, 1}, {4, 3}, {1, 2}});
    force_fault_edge(n->node(0), n->pt(1));
    EXPECT_EQ(nth_link(n->node(0)->first, 0)->mark, FAULT_MARK);
    offer({2, 3});
    EXPECT_EQ(slot(0), 1);
    EXPECT_EQ(slot(1), 3);
}

TEST_F(SlotTest, LaterFaultInTheSameOctantTakesTheSlot)
{
    // Two fault segments leave point 0 in octant 0: the later one holds the
    // slot, and the earlier one is not forced at this end.
    make({{0, 0}, {10, 1}, {10, 3}});
    force_fault_edge(n->node(0), n->pt(1));
    force_fault_edge(n->node(0), n->pt(2));
    EXPECT_EQ(slot(0), 2);
    EXPECT_EQ(nth_link(n->node(0)->first, 0)->mark, FAULT_MARK);
    for (int o = 1; o < 8; ++o) EXPECT_EQ(slot(o), -1) << o;
}

TEST_F(SlotTest, FaultEdgeToTheSamePlaceForcesNothing)
{
    make({{0, 0}, {0.00005, -0.00005}});
    force_fault_edge(n->node(0), n->pt(1));
    for (int o = 0; o < 8; ++o) {
        EXPECT_EQ(slot(o), -1);
        EXPECT_EQ(nth_link(n->node(0)->first, o)->mark, 0);
    }
}

TEST(SweepAngle, CounterClockwiseFromAToS)
{
    const PointRecord p = P(0, 0), east = P(1, 0), north = P(0, 1);
    EXPECT_DOUBLE_EQ(sweep_angle(&p, &east, &north), HALF_PI);
    EXPECT_DOUBLE_EQ(sweep_angle(&p, &north, &east), THREE_HALF_PI);
    EXPECT_EQ(sweep_angle(&p, &east, &east), 0.0);
    // A hair clockwise of A is within 1e-10 of a full turn: 0.
    const PointRecord a = P(1, 2e-11 + 1e-9), s = P(1, 1e-9);
    ASSERT_LT(pt_angle(&p, &s), pt_angle(&p, &a));
    EXPECT_EQ(sweep_angle(&p, &a, &s), 0.0);
}

TEST_F(StageTest, WedgeOfNinetyPercentOfPiStaysOpen)
{
    struct Case {
        double angle;
        bool closed;
    };
    for (Case c : {Case{WEDGE_LIMIT, false}, Case{0.89 * PI, true}, Case{0.5 * PI, true}}) {
        SCOPED_TRACE(c.angle);
        Net n({{0, 0}, {10, 0}, {10 * std::cos(c.angle), 10 * std::sin(c.angle)}});
        if (c.angle == WEDGE_LIMIT) ASSERT_EQ(sweep_angle(n.pt(0), n.pt(1), n.pt(2)), WEDGE_LIMIT);
        else ASSERT_NEAR(sweep_angle(n.pt(0), n.pt(1), n.pt(2)), c.angle, 1e-12);
        n.edge(0, 1);
        n.edge(0, 2);
        close_pass(run, n.edit);
        EXPECT_EQ(n.edge_stands(1, 2), c.closed);
        EXPECT_TRUE(n.mutual());
    }
}

TEST_F(StageTest, MirrorPassMakesEdgesMutualOrDropsThem)
{
    // 0->1 and 0->4 one way; 0-1 crosses the shorter 2-3 next to 1.
    Net n({{0, 0}, {12, 1}, {6, -2}, {6, 3}, {-5, 0}});
    n.arc(0, 1);
    n.arc(0, 4);
    n.edge(1, 2);
    n.edge(2, 3);
    mirror_pass(run, n.edit);
    EXPECT_TRUE(n.mutual());
    EXPECT_FALSE(n.edge_stands(0, 1));
    EXPECT_TRUE(n.edge_stands(0, 4));
    EXPECT_TRUE(n.edge_stands(2, 3));
}

TEST_F(StageTest, ClosingEdgeThatLosesItsCrossingIsNotHalfInserted)
{
    // Closing the wedge A-P-S at P gives S-A, which crosses the shorter
    // Q-R next to S: S-A goes, and A must not keep a link to S.
    Net n({{0, 0}, {10, 0}, {10, 10}, {12, 5}, {8, 5}});
    n.edge(0, 1);
    n.edge(0, 2);
    n.edge(2, 3);
    n.edge(3, 4);
    close_pass(run, n.edit);
    EXPECT_TRUE(n.mutual());
    EXPECT_FALSE(n.edge_stands(1, 2));
    EXPECT_TRUE(n.edge_stands(3, 4));
}

TEST_F(StageTest, CheckNodeNearAFaultMayRemoveTheRingsNextLink)
{
    // P's ring: A along a fault, then S. Closing A-P-S checks all of S,
    // which removes S-P (it crosses the shorter Q-R): P's walk loses the
    // link it would take next and must go on without reading it.
    Net n({{0, 0}, {10, 0}, {10, 10}, {4, 7}, {6, 3}});
    n.edge(0, 1, FAULT_MARK);
    n.edge(0, 2);
    n.edge(2, 3);
    n.edge(3, 4);
    close_pass(run, n.edit);
    EXPECT_TRUE(n.mutual());
    EXPECT_FALSE(n.edge_stands(0, 2));
    EXPECT_TRUE(n.edge_stands(1, 2));
    EXPECT_TRUE(n.edge_stands(3, 4));
    ASSERT_TRUE(n.edge_stands(0, 1));
    EXPECT_EQ(n.link(0, 1)->mark, FAULT_MARK);
    EXPECT_EQ(n.link(1, 0)->mark, FAULT_MARK);
}

// The closing pass decides a wedge by wide_wedge where it answers, by the
// angles elsewhere: where it answers it must say what the angles say, for
// wedges anywhere and within a hair of 0.9 pi, a full turn and the axes,
// at survey coordinates.
TEST(WideWedge, AnswersAsTheAnglesDo)
{
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(-1, 1), turn(0, TWO_PI);
    std::uniform_int_distribution<int> expo(-12, 3);
    long answered = 0;
    for (int i = 0; i < 400000; ++i) {
        const PointRecord p = P(500000 + 1000 * unit(rng), 4000000 + 1000 * unit(rng));
        auto toward = [&](double angle) {
            const double r = std::ldexp(1.0, 3 * expo(rng)) * (1.5 + unit(rng));
            return P(p.x + r * std::cos(angle), p.y + r * std::sin(angle));
        };
        const double to_a = turn(rng);
        double sweep;
        switch (i % 5) {
        case 0: sweep = turn(rng); break;
        case 1: sweep = WEDGE_LIMIT + std::ldexp(unit(rng), -10 - 4 * (i % 11)); break;
        case 2: sweep = TWO_PI - std::ldexp(std::fabs(unit(rng)), -10 - 4 * (i % 11)); break;
        case 3: sweep = std::ldexp(std::fabs(unit(rng)), -10 - 4 * (i % 11)); break;
        default: sweep = HALF_PI * static_cast<double>(i % 4) + std::ldexp(unit(rng), -30); break;
        }
        const PointRecord a = toward(to_a), s = toward(to_a + sweep);
        const int got = wide_wedge(&p, &a, &s);
        if (got < 0) continue;
        ++answered;
        const int want = sweep_angle(&p, &a, &s) >= WEDGE_LIMIT ? 1 : 0;
        ASSERT_EQ(got, want) << std::hexfloat << p.x << "," << p.y << " a " << a.x << "," << a.y << " s " << s.x
                             << "," << s.y;
    }
    EXPECT_GT(answered, 200000);   // the shortcut does answer most wedges
    const PointRecord o = P(0, 0), east = P(1, 0), ne = P(1, 1);
    EXPECT_EQ(wide_wedge(&o, &east, &ne), -1);   // on an axis: the angles decide
    EXPECT_EQ(wide_wedge(&o, &o, &ne), -1);
}

} // namespace
