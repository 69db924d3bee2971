// The crossing test, the rule that picks the losing edge, the edge check and
// the removal of edges while rings are being walked.
#include <algorithm>
#include <cmath>
#include <random>

#include "predicates.h"
#include "stage_net.h"

namespace {

PointRecord P(double x, double y) { return PointRecord{x, y, 0, 0}; }

struct SegCase {
    const char* what;
    PointRecord p1, p2, p3, p4;
    int expect;
};

TEST(SegCross, Table)
{
    const SegCase cases[] = {
        {"diagonals cross at (1,1)", P(0, 0), P(2, 2), P(0, 2), P(2, 0), 1},
        {"meeting at an end point", P(0, 0), P(1, 1), P(1, 1), P(2, 0), 0},
        {"vertical across horizontal", P(1, 0), P(1, 2), P(0, 1), P(2, 1), 1},
        {"horizontal across vertical", P(0, 1), P(2, 1), P(1, 0), P(1, 2), 1},
        {"collinear, shorter inside the longer", P(0, 0), P(3, 0), P(1, 0), P(2, 0), 1},
        {"collinear, longer second", P(1, 0), P(2, 0), P(0, 0), P(3, 0), 1},
        {"collinear, apart", P(0, 0), P(1, 0), P(2, 0), P(3, 0), 0},
        {"parallel 0.02 apart", P(0, 0), P(2, 0), P(0, 0.02), P(2, 0.02), 0},
        {"parallel 0.005 apart count as one line", P(0, 0), P(2, 2), P(0.5, 0.505), P(1.5, 1.505), 1},
        {"level lines 0.005 apart: off the flat box", P(0, 0), P(2, 0), P(0.5, 0.005), P(1.5, 0.005), 0},
        {"first segment degenerate", P(7, 7), P(7, 7), P(0, 0), P(1, 0), 1},
        {"second segment degenerate", P(0, 0), P(1, 0), P(9, 9), P(9, 9), 1},
        {"intersection within 1e-7 of an end", P(0, 0), P(2, 2), P(0, 2), P(1.00000005, 0.99999995), 0},
        {"intersection clear of the end", P(0, 0), P(2, 2), P(0, 2), P(1.001, 0.999), 1},
        {"level edge against a steep one", P(0, 0), P(10, 0), P(5, 0.5), P(5, -20), 1},
        {"steep edge against a level one", P(5, 0.5), P(5, -20), P(0, 0), P(10, 0), 1},
        {"level edge passing the other's end", P(0, 0), P(10, 0), P(12, 1), P(12, -1), 0},
        {"sloped lines crossing outside both", P(0, 0), P(1, 1), P(3, 0), P(2, 1), 0},
        // Within twice the margin of the other's end: the exact cases of an
        // upright or level edge still count these.
        {"upright edge just inside a level one's end", P(1.99999985, -1), P(1.99999985, 1), P(0, 0), P(2, 0), 1},
        {"level edge just inside an upright one's end", P(-1, 1.99999985), P(1, 1.99999985), P(0, 0), P(0, 2), 1},
    };
    for (const SegCase& c : cases) EXPECT_EQ(seg_cross(&c.p1, &c.p2, &c.p3, &c.p4), c.expect) << c.what;
}

// The crossing formula worked out in full for every pair, as it stood
// before the crossing check learned to pass over pairs whose boxes, less
// the margin, share nothing: the check must answer as this does.
int formula_cross(const PointRecord& p1, const PointRecord& p2, const PointRecord& p3, const PointRecord& p4)
{
    auto near = [](const PointRecord& p, const PointRecord& q) {
        return std::fabs(p.x - q.x) < 1e-20 && std::fabs(p.y - q.y) < 1e-20;
    };
    if (near(p1, p2) || near(p3, p4)) return 1;
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y, x4 = p4.x, y4 = p4.y;
    const double m1 = std::fabs(x2 - x1) < 1e-8 ? 1e300 : (y2 - y1) / (x2 - x1);
    const double m2 = std::fabs(x4 - x3) < 1e-8 ? 1e300 : (y4 - y3) / (x4 - x3);
    const double b1 = y1 - m1 * x1, b2 = y3 - m2 * x3;
    auto dist = [](const PointRecord& p, const PointRecord& q) {
        return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
    };
    auto inside = [](const PointRecord& a, const PointRecord& b, const PointRecord& q) {
        return q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x) && q.y >= std::min(a.y, b.y) &&
               q.y <= std::max(a.y, b.y);
    };
    if (std::fabs(m1 - m2) < 1e-5) {
        if (std::fabs(b1 - b2) >= 0.01) return 0;
        if (dist(p1, p2) > dist(p3, p4)) return inside(p1, p2, p3) && inside(p1, p2, p4);
        return inside(p3, p4, p1) && inside(p3, p4, p2);
    }
    const double M = 1e-7;
    const double l1x = std::min(x1, x2), h1x = std::max(x1, x2), l1y = std::min(y1, y2), h1y = std::max(y1, y2);
    const double l2x = std::min(x3, x4), h2x = std::max(x3, x4), l2y = std::min(y3, y4), h2y = std::max(y3, y4);
    auto in1x = [&](double x) { return l1x + M < x && x < h1x - M; };
    auto in1y = [&](double y) { return l1y + M < y && y < h1y - M; };
    auto in2x = [&](double x) { return l2x + M < x && x < h2x - M; };
    auto in2y = [&](double y) { return l2y + M < y && y < h2y - M; };
    if (std::fabs(m2) >= 1e-7) {
        const double y = (b1 - b2 * m1 / m2) / (1 - m1 / m2);
        const double x = (y - b2) / m2;
        if (in1x(x) && in1y(y) && in2x(x) && in2y(y)) return 1;
    }
    if (x1 == x2 && y3 == y4) return in1y(y3) && in2x(x1);
    if (y1 == y2 && x3 == x4) return in1x(x3) && in2y(y1);
    if (x1 == x2) {
        const double y = m2 * x1 + b2;
        return in1y(y) && in2x(x1) && in2y(y);
    }
    if (x3 == x4) {
        const double y = m1 * x3 + b1;
        return in1x(x3) && in1y(y) && in2y(y);
    }
    if (y1 == y2) {
        const double x = (y1 - b2) / m2;
        return in1x(x) && in2x(x) && in2y(y1);
    }
    if (y3 == y4) {
        const double x = (y3 - b1) / m1;
        return in1x(x) && in1y(y3) && in2x(x);
    }
    return 0;
}

TEST(SegCross, AnswersAsTheFullFormula)
{
    // Edges of a survey at large coordinates: sharing an end, meeting near
    // one, nearly parallel, level and upright, and at random.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> expo(-30, 2);
    long crossing = 0, apart = 0;
    for (int i = 0; i < 300000; ++i) {
        const double x0 = 500000 + 1000 * unit(rng), y0 = 4000000 + 1000 * unit(rng);
        auto around = [&](double scale) { return P(x0 + scale * unit(rng), y0 + scale * unit(rng)); };
        PointRecord p1 = around(20), p2 = around(20), p3 = around(20), p4 = around(20);
        switch (i % 6) {
        case 0: p3 = p2; break;                                                    // a shared end
        case 1: p3 = P(p2.x + std::ldexp(unit(rng), expo(rng)), p2.y + std::ldexp(unit(rng), expo(rng))); break;
        case 2: {                                                                  // nearly parallel
            const double t = std::ldexp(unit(rng), expo(rng));
            p3 = P(p1.x + t, p1.y - t);
            p4 = P(p2.x + 3 * unit(rng), p2.y + (p2.y - p1.y) / (p2.x - p1.x) * 3 * unit(rng));
            break;
        }
        case 3: p2.x = p1.x; p4.y = p3.y; break;                                   // upright and level
        case 4: p2.y = p1.y; if (i % 12 == 4) p4.x = p3.x; break;
        default: break;
        }
        const int want = formula_cross(p1, p2, p3, p4);
        (want ? crossing : apart)++;
        const SegLine line = seg_line(&p1, &p2);
        ASSERT_EQ(seg_cross(line, &p3, &p4), want) << std::hexfloat << p1.x << "," << p1.y << " " << p2.x << ","
                                                    << p2.y << " / " << p3.x << "," << p3.y << " " << p4.x << ","
                                                    << p4.y;
        ASSERT_EQ(seg_cross(&p1, &p2, &p3, &p4), want);
    }
    EXPECT_GT(crossing, 10000);
    EXPECT_GT(apart, 10000);
}

TEST(OffLine, AnswersAsTheExactPredicate)
{
    // Points on, beside and far from lines at survey coordinates and at
    // the ends of the double range (finite, as orient2d takes them): off_line must say what orient2d
    // says, wherever its quick answer settles it and wherever it does not.
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> expo(-60, 10), kind(0, 6), shift(-60, -40);
    long on = 0, off = 0;
    for (int i = 0; i < 400000; ++i) {
        const double x0 = 500000 + 1000 * unit(rng), y0 = 4000000 + 1000 * unit(rng);
        const PointRecord a = P(x0, y0);
        PointRecord b = P(x0 + 20 * unit(rng), y0 + 20 * unit(rng));
        PointRecord c = P(x0 + 20 * unit(rng), y0 + 20 * unit(rng));
        const double t = unit(rng) * 3;
        switch (kind(rng)) {
        case 0: c = P(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)); break;   // on the line, rounded
        case 1: c = P(a.x + t * (b.x - a.x) + std::ldexp(unit(rng), expo(rng)), a.y + t * (b.y - a.y)); break;
        case 2: b = P(x0 + 8, y0 + 4); c = P(x0 + 4 * std::round(t * 4), y0 + 2 * std::round(t * 4)); break;   // exact
        case 3: b.y = a.y; c.y = a.y + (i % 2 ? 0.0 : std::ldexp(unit(rng), expo(rng))); break;   // level
        case 4: {
            const double s = std::ldexp(1.0, 1000 - (i % 2100));   // huge to tiny
            b = P(a.x + s * unit(rng), a.y + s * unit(rng));
            c = P(a.x + s * unit(rng), a.y + s * unit(rng));
            break;
        }
        case 5: {
            // Exactly on y = 3x at mixed scales: the rounded products differ
            // a little, and only the exact value says 0.
            auto on3 = [&] {
                const double x = std::ldexp(static_cast<double>(rng() >> 14), shift(rng));
                return P(x, 3 * x);
            };
            b = on3();
            c = on3();
            const PointRecord a3 = on3();
            ASSERT_EQ(off_line(&a3, &b, &c), orient2d(a3.x, a3.y, b.x, b.y, c.x, c.y) != 0);
            ASSERT_EQ(orient2d(a3.x, a3.y, b.x, b.y, c.x, c.y), 0);
            ++on;
            continue;
        }
        default: break;
        }
        const bool want = orient2d(a.x, a.y, b.x, b.y, c.x, c.y) != 0;
        (want ? off : on)++;
        ASSERT_EQ(off_line(&a, &b, &c), want) << std::hexfloat << a.x << "," << a.y << " " << b.x << "," << b.y
                                              << " " << c.x << "," << c.y;
    }
    EXPECT_GT(on, 20000);
    EXPECT_GT(off, 20000);

    const struct {
        const char* what;
        PointRecord a, b, c;
    } cases[] = {
        {"on the line", P(0, 0), P(2, 2), P(1, 1)},
        {"a rounding step off", P(0, 0), P(3, 3), P(1, std::nextafter(1.0, 2.0))},
        {"on the line, products rounded apart", P(0.023725903414005323, 0.07117771024201597),
         P(0.00047642027534390216, 0.0014292608260317065), P(3.3430617266393696, 10.029185179918109)},
        {"coincident ends", P(5, 5), P(5, 5), P(1, 2)},
        {"products overflow", P(-1e300, -1e300), P(1e300, 1e300), P(1e300, -1e300)},
        {"products underflow", P(0, 0), P(1e-170, 1e-170), P(1e-170, 2e-170)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(off_line(&c.a, &c.b, &c.c), orient2d(c.a.x, c.a.y, c.b.x, c.b.y, c.c.x, c.c.y) != 0) << c.what;
}

// Edge A-B (nodes 0, 1) against Q-R (nodes 2, 3), Q being a neighbour of A.
struct CrossCase {
    const char* what;
    int rule;
    PointRecord a, b, q, r;
    uint8_t mark_ab, mark_qr;
    int expect;        // resolve_cross's result
    bool ab_stays, qr_stays;
};

TEST_F(StageTest, ResolveCrossTable)
{
    // AB of length 5 or 6 and QR of length 5 or 6 crossing near the middle.
    const PointRecord a = P(0, 0), b5 = P(4, 3), b6 = P(4.8, 3.6), q = P(4, 0);
    const PointRecord r5 = P(1, 4), r6 = P(0.4, 4.8);
    const CrossCase cases[] = {
        {"rule 0: the longer test edge goes", 0, a, b6, q, r5, 0, 0, 1, false, true},
        {"rule 0: the longer other edge goes", 0, a, b5, q, r6, 0, 0, 0, true, false},
        {"rule 0: a tie keeps the edge under test", 0, a, b5, q, r5, 0, 0, 0, true, false},
        {"rule 1: the edge under test always stays", 1, a, b6, q, r5, 0, 0, 0, true, false},
        {"rule 0 keeps the shorter level edge", 0, a, P(10, 0), P(5, 0.5), P(5, -20), 0, 0, 0, true, false},
        {"rule 2: a corner almost on the shorter edge", 2, a, P(10, 0), P(5, 0.5), P(5, -20), 0, 0, 1, false, true},
        {"rule 2: no sliver, the longer goes", 2, a, b6, q, r5, 0, 0, 1, false, true},
        {"rule 0: the longer test edge goes (B near QR)", 0, a, P(10, 1), P(9.9, -2), P(9.9, 3), 0, 0, 1, false, true},
        {"rule 2: B almost on the shorter QR, QR goes", 2, a, P(10, 1), P(9.9, -2), P(9.9, 3), 0, 0, 0, true, false},
        {"not crossing: nothing goes", 0, a, P(1, 1), q, P(3, 1), 0, 0, 0, true, true},
        {"rule 0: a long fault edge under test stays", 0, a, b6, q, r5, 16, 0, 0, true, false},
        {"rule 1: a fault edge met stays", 1, a, b5, q, r6, 0, 16, 1, false, true},
        {"rule 0: a fault edge met stays", 0, a, P(10, 0), P(5, 0.5), P(5, -20), 0, 16, 1, false, true},
        {"rule 2: a fault edge under test stays", 2, a, b6, q, r5, 16, 0, 0, true, false},
        {"two fault edges: the one under test stays", 0, a, b6, q, r5, 16, 16, 0, true, false},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(c.what);
        Net n({{c.a.x, c.a.y}, {c.b.x, c.b.y}, {c.q.x, c.q.y}, {c.r.x, c.r.y}});
        n.edge(0, 1, c.mark_ab);
        n.edge(0, 2);
        n.edge(2, 3, c.mark_qr);
        EXPECT_EQ(resolve_cross(n.edit, n.node(0), n.node(2), n.link(0, 1), n.link(2, 3), c.rule), c.expect);
        EXPECT_EQ(n.edge_stands(0, 1), c.ab_stays);
        EXPECT_EQ(n.edge_stands(2, 3), c.qr_stays);
        EXPECT_TRUE(n.edge_stands(0, 2));
    }
}

TEST_F(StageTest, ResolveCrossRejectsByOutcodes)
{
    // Q and R both right of A-B's box: no crossing arithmetic, nothing goes.
    Net n({{0, 0}, {4, 3}, {5, 0}, {6, 4}});
    n.edge(0, 1);
    n.edge(2, 3);
    EXPECT_EQ(resolve_cross(n.edit, n.node(0), n.node(2), n.link(0, 1), n.link(2, 3), 0), 0);
    EXPECT_EQ(n.edges(), 2);
}

TEST_F(StageTest, CheckEdgeLooksOnlyAtEdgesOfTheNeighbours)
{
    // A-B crosses C-D (C a neighbour of A, C-D the longer) and E-F, which
    // is shorter but starts at no neighbour of A and is never compared.
    Net n({{0, 0}, {6, 0.5}, {3, -4}, {3, 4}, {5, -1}, {5, 2}});
    n.edge(0, 1);
    n.edge(0, 2);
    n.edge(2, 3);
    n.edge(4, 5);
    EXPECT_EQ(check_edge(n.edit, n.node(0), n.link(0, 1), 0), 0);
    EXPECT_TRUE(n.edge_stands(0, 1));
    EXPECT_FALSE(n.edge_stands(2, 3));
    EXPECT_TRUE(n.edge_stands(4, 5));
    EXPECT_TRUE(n.edge_stands(0, 2));

    // A shorter crossing edge of a neighbour takes A-B out.
    Net k({{0, 0}, {12, 1}, {5, -1}, {5, 2}});
    k.edge(0, 1);
    k.edge(0, 2);
    k.edge(2, 3);
    EXPECT_NE(check_edge(k.edit, k.node(0), k.link(0, 1), 0), 0);
    EXPECT_FALSE(k.edge_stands(0, 1));
    EXPECT_TRUE(k.edge_stands(2, 3));
}

TEST_F(StageTest, CheckEdgeHoldsOrdinaryEdgesAgainstEveryFaultEdge)
{
    // E-F crosses the fault A-B far from A: the neighbour walk never meets
    // it, the edit's fault index does. Without the index it stays.
    Net n({{0, 0}, {20, 0}, {10, -1}, {10, 1}, {0, 5}});
    n.edge(0, 1, FAULT_MARK);
    n.edge(0, 4);
    n.edge(2, 3);
    EXPECT_EQ(check_edge(n.edit, n.node(2), n.link(2, 3), 0), 0);
    EXPECT_TRUE(n.edge_stands(2, 3));
    FaultIndex idx;
    index_fault(idx, n.pt(0), n.pt(1));
    n.edit.faults = &idx;
    EXPECT_NE(check_edge(n.edit, n.node(2), n.link(2, 3), 0), 0);
    // An edge that only shares an end with the fault is kept.
    EXPECT_EQ(check_edge(n.edit, n.node(0), n.link(0, 4), 0), 0);
    n.edit.faults = nullptr;
    EXPECT_FALSE(n.edge_stands(2, 3));
    EXPECT_TRUE(n.edge_stands(0, 1));
    EXPECT_TRUE(n.edge_stands(0, 4));
}

TEST_F(StageTest, DropCrossingsTable)
{
    // 0-1 long and 2-3 short cross; 4-5 (fault) and 6-7 cross; 8-9 and
    // 10-11 are faults that cross; 12-13 ends inside 14-15 (touch).
    Net n({{0, 0}, {10, 0}, {5, -1}, {5, 1},
           {0, 10}, {10, 10}, {5, 9}, {5, 11},
           {0, 20}, {10, 20}, {5, 19}, {5, 21},
           {0, 30}, {5, 30}, {5, 28}, {5, 40}});
    n.edge(0, 1);
    n.edge(2, 3);
    n.edge(4, 5, FAULT_MARK);
    n.edge(6, 7);
    n.edge(8, 9, FAULT_MARK);
    n.edge(10, 11, FAULT_MARK);
    n.edge(12, 13);
    n.edge(14, 15);
    EXPECT_EQ(drop_crossings(n.edit), 3);
    EXPECT_FALSE(n.edge_stands(0, 1));
    EXPECT_TRUE(n.edge_stands(2, 3));
    EXPECT_TRUE(n.edge_stands(4, 5));
    EXPECT_FALSE(n.edge_stands(6, 7));
    EXPECT_TRUE(n.edge_stands(8, 9));
    EXPECT_TRUE(n.edge_stands(10, 11));
    EXPECT_TRUE(n.edge_stands(12, 13));
    EXPECT_FALSE(n.edge_stands(14, 15));
    EXPECT_EQ(drop_crossings(n.edit), 0);
}

TEST_F(StageTest, DelEdgeTakesBothDirections)
{
    Net n({{0, 0}, {1, 0}, {0, 1}});
    n.edge(0, 1);
    n.edge(0, 2);
    n.arc(1, 2);   // one-way: its removal must not touch anything else
    del_edge(n.edit, n.node(0), n.link(0, 1));
    EXPECT_EQ(n.ring(0), std::vector<int>{2});
    EXPECT_EQ(n.ring(1), std::vector<int>{2});
    del_edge(n.edit, n.node(1), n.link(1, 2));
    EXPECT_TRUE(n.ring(1).empty());
    EXPECT_EQ(n.ring(2), std::vector<int>{0});
}

TEST_F(StageTest, WalkGoesOnWithTheFollowerOfARemovedLink)
{
    // Node 0 with neighbours 1 to 4 in angle order.
    Net n({{0, 0}, {1, 0.1}, {0.1, 1}, {-1, 0.1}, {0, -1}});
    for (int j = 1; j <= 4; ++j) n.edge(0, j);
    ASSERT_EQ(n.ring(0), (std::vector<int>{1, 2, 3, 4}));
    std::vector<int> seen;
    RingWalk walk(n.edit, n.node(0)->first);
    while (Link* l = walk.take()) {
        int j = static_cast<PointRecord*>(l->data)->num;
        seen.push_back(j);
        if (j == 1) {
            // The current link and the one the walk would take next go.
            del_edge(n.edit, n.node(0), l);
            del_edge(n.edit, n.node(2), n.link(2, 0));
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(n.ring(0), (std::vector<int>{3, 4}));
}

} // namespace
