// Direction angles, ring insertion, the clip codes and dbl_to_int.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "dos_mem.h"
#include "geom.h"
#include "lib_tests.h"

namespace {

PointRecord pt(double x, double y, int num = 0) { return PointRecord{x, y, 0.0, static_cast<int16_t>(num)}; }

// Angles of the ring in link order, for either kind of link. It walks count links instead of
// looking for a null, and an empty ring gives an empty vector without first being read.
template <class L> std::vector<double> ring_angles(const CellOf<L>* c)
{
    std::vector<double> out;
    const L* l = c->count ? c->first : nullptr;
    for (int i = 0; i < c->count; ++i, l = l->next)
        out.push_back(pt_angle(static_cast<PointRecord*>(c->payload), static_cast<PointRecord*>(l->data)));
    return out;
}

} // namespace

TEST(Geometry, DirectionAngles)
{
    // Offsets under the 1e-10 tolerance count as lying on the axis: (5e-11, -3) gives exactly the
    // angle of (0, -1), and (2, 1e-11) gives 0 rather than a tiny angle. A point on the centre
    // gets pi/2.
    PointRecord o = pt(0, 0);
    struct Case {
        PointRecord p;
        double angle;
    } cases[] = {
        {pt(1, 0), 0.0},           {pt(0, 1), HALF_PI},           {pt(-1, 0), PI},
        {pt(0, -1), THREE_HALF_PI}, {pt(1, -1), 7 * PI / 4},      {pt(5e-11, -3), THREE_HALF_PI},
        {pt(0, 0), HALF_PI},       {pt(-1, 1e-11), PI},           {pt(2, 1e-11), 0.0},
        {pt(-1, -1), 5 * PI / 4},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(pt_angle(&o, &c.p), c.angle) << c.p.x << "," << c.p.y;
    // EXPECT_DOUBLE_EQ accepts a few units in the last place, so the exact value needs a check of
    // its own.
    EXPECT_EQ(pt_angle(&o, &cases[3].p), THREE_HALF_PI);   // the constant itself, not atan2's
}

TEST(Geometry, DistanceAndNearness)
{
    PointRecord a = pt(1, 1), b = pt(4, 5);
    EXPECT_DOUBLE_EQ(pt_dist(&a, &b), 5.0);
    // Differs from a by 0.5 in x and 0.2 in y, so a limit of 0.6 holds for both and a limit of 0.5
    // fails on x alone.
    PointRecord c = pt(1.5, 1.2);
    EXPECT_EQ(pt_near(&a, &c, 0.6), 1);
    EXPECT_EQ(pt_near(&a, &c, 0.5), 0);   // |dx| must be strictly less
}

TEST(Geometry, DblToInt)
{
    // The value is cut toward zero, but one lying just short of a whole number counts as that
    // number: 7 - 1e-7 gives 7, while 7 - 1e-5 gives 6. Results beyond 16 bits wrap, as in 40000 -
    // 65536 = -25536 and -32769 + 65536 = 32767. Infinity, NaN and 1e300 give 0.
    struct Case {
        double v;
        int16_t out;
    } cases[] = {
        {7.0, 7},          {7.0 - 1e-7, 7},   {7.0 - 1e-5, 6},   {-6.5, -6},       {3.0 - 4e-7, 3},
        {-(3.0 - 4e-7), -3}, {-0.4, 0},        {0.0, 0},          {32767.0, 32767}, {40000.0, -25536},
        {65536.0, 0},      {-32769.0, 32767}, {1e300, 0},        {INFINITY, 0},    {NAN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(dbl_to_int(c.v), c.out) << c.v;
}

TEST(Geometry, ClipCodes)
{
    // The corners are given crosswise, so clip_box has to sort each coordinate to get 0 to 10 both
    // ways.
    PointRecord p1 = pt(10, 0), p2 = pt(0, 10);
    const ClipRect box = clip_box(&p1, &p2);
    // The code adds 1 for left, 2 for below, 4 for right and 8 for above, so (-1, 11) gives 1 + 8
    // = 9 and (11, -1) gives 4 + 2 = 6. A point on the border counts as inside.
    struct Case {
        PointRecord q;
        int code;
    } cases[] = {
        {pt(5, 5), 0}, {pt(0, 5), 0}, {pt(10, 10), 0}, {pt(-1, 5), 1}, {pt(5, -1), 2},
        {pt(11, 5), 4}, {pt(5, 11), 8}, {pt(-1, 11), 9}, {pt(11, -1), 6},
    };
    for (const Case& c : cases) EXPECT_EQ(clip_code(box, &c.q), c.code) << c.q.x << "," << c.q.y;
    PointRecord in = pt(5, 5), out = pt(11, 5);
    EXPECT_EQ(in_clip(&p1, &p2, &in), 1);
    EXPECT_EQ(in_clip(&p1, &p2, &out), 0);
}

TEST(Rings, EqualAnglesKeepTheirInsertionOrder)
{
    PointRecord o = pt(0, 0);
    // a and c lie in the same direction, 1 radian, with c twice as far out; b lies at 3 radians.
    // Doubling both coordinates is exact, so the two angles are equal to the last bit.
    PointRecord a = pt(std::cos(1.0), std::sin(1.0), 1), b = pt(std::cos(3.0), std::sin(3.0), 2),
                c = pt(2 * std::cos(1.0), 2 * std::sin(1.0), 3);
    CellTable* t = crt_lol(1);
    Cell* cell = t->first;
    cell->payload = &o;
    EXPECT_EQ(insbyang(cell, &a)->data, &a);
    EXPECT_EQ(insbyang(cell, &b)->data, &b);
    // c has to go behind its equal a and ahead of b, which is position 1.
    Link* got = insbyang(cell, &c);
    EXPECT_EQ(got, nth_link(cell->first, 1));
    EXPECT_EQ(got->data, &c);
    EXPECT_EQ(cell->first->data, &a);
    EXPECT_EQ(cell->last->data, &b);
    // Angle 0 comes before everything in the ring, so this covers the insertion that replaces
    // first.
    PointRecord head = pt(1, 0, 4);
    EXPECT_EQ(insbyang(cell, &head), cell->first);
    // The links are released first, as the cell that leads to them goes with the table.
    clear_list(cell);
    free_lol(t);

    DCellTable* dt = crt_dlol(1);
    DCell* dc = dt->first;
    dc->payload = &o;
    insbyang_dbly(dc, &a);
    insbyang_dbly(dc, &b);
    DLink* dl = insbyang_dbly(dc, &c);
    EXPECT_EQ(dl, nth_link(dc->first, 1));
    EXPECT_EQ(dl->data, &c);
    EXPECT_EQ(insbyang_dbly(dc, &a), dc->first);   // already there: nothing inserted
    EXPECT_EQ(dc->count, 3);
    // An insertion in the middle has to mend the backward links too.
    EXPECT_EQ(dc->first->next->prev, dc->first);
    clear_dlist(dc);
    free_dlol(dt);
}

TEST(Rings, LargeRingsStaySorted)
{
    // A ring far larger than any the generator makes.
    const int n = 120;
    PointRecord o = pt(0, 0);
    std::vector<PointRecord> nb;
    // One point every 3 degrees, numbered in angle order. The vector must be complete before the
    // rings take addresses into it, because growing would move the points.
    for (int i = 0; i < n; ++i) nb.push_back(pt(std::cos(i * TWO_PI / n), std::sin(i * TWO_PI / n), i));
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    // A fixed seed keeps the insertion order the same from run to run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));

    CellTable* t = crt_lol(1);
    DCellTable* dt = crt_dlol(1);
    t->first->payload = &o;
    dt->first->payload = &o;
    for (int i : order) {
        EXPECT_EQ(insbyang(t->first, &nb[i])->data, &nb[i]);
        EXPECT_EQ(insbyang_dbly(dt->first, &nb[i])->data, &nb[i]);
    }
    auto a = ring_angles(t->first);
    auto da = ring_angles(dt->first);
    ASSERT_EQ(a.size(), static_cast<size_t>(n));
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    // Both rings hold the same points and use the same angle function, so the values can be
    // compared exactly.
    EXPECT_EQ(a, da);
    clear_list(t->first);
    clear_dlist(dt->first);
    free_lol(t);
    free_dlol(dt);
}

TEST(Rings, InsertionWithoutMemoryEndsTheRun)
{
    // The text names the step that ran out of memory, and for insbyang it also differs between
    // head and middle, so each place needs its own row.
    struct Case {
        std::string op, where;
        std::string status;
    } cases[] = {
        {"insbyang", "head", "FATAL : insufficient memory : ins_node,insbyang"},
        {"insbyang", "mid", "FATAL: insufficient memory : ins_node,insbyang"},
        {"insbyang_dbly", "mid", "memory allocation: ins_dbly,insbyang"},
        {"insbyang_dbly", "tail", "memory allocation: ins_dbly,insbyang"},
    };
    for (const Case& c : cases) {
        DosRoot root;
        // The probe arms the failure with two neighbours already in the ring, so allocation 1
        // belongs to the insertion under test.
        RunResult r = probe({c.op, c.where}, {"PROBE_FAIL_ALLOC=1"});
        EXPECT_EQ(r.code, 1) << c.op << " " << c.where;
        EXPECT_EQ(err_log(root), "-1\r\n" + c.status + "\r\n");
    }
    DosRoot root;
    // The same insertion without an injected failure ends normally, so the stops above come from
    // the failed allocation and not from the set-up.
    EXPECT_EQ(probe({"insbyang", "mid"}).code, 0);
}
