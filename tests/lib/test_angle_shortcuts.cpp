// The shortcuts that spare atan2 (pt_octant, pt_below_pi, insbyang's
// placing by octants) against the angle itself: every ring order and every
// drawn edge depends on their answering exactly as pt_angle would.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dos_mem.h"
#include "geom.h"

namespace {

PointRecord pt(double x, double y) { return PointRecord{x, y, 0.0, 0}; }

// Directions from c: anywhere, and on and beside the axes and diagonals at
// many scales (including the 1e-10 axis tolerance).
struct Directions {
    // The fixed seed gives every run the same directions, so a reported failure can be repeated.
    std::mt19937_64 rng{31};
    std::uniform_real_distribution<double> coord{0, 30000}, unit{-1, 1};
    std::uniform_int_distribution<int> expo{-14, 4};
    PointRecord near(const PointRecord& c)
    {
        // The exponent is a multiple of 3 from -42 to 12, so |d| runs from about 2.3e-13, well
        // under the axis tolerance, up to 4096.
        double d = std::ldexp(1.0, expo(rng) * 3) * (unit(rng) < 0 ? -1 : 1);
        // The minus applies before the %, and the remainder keeps its sign, so the power of ten
        // runs from 0 down to -11. A draw of 4 gives -18 % 12 = -6, and e is then at most a
        // millionth of d.
        double e = d * unit(rng) * std::pow(10.0, -(expo(rng) + 14) % 12);
        double s = unit(rng) < 0 ? -1 : 1;
        switch (rng() % 8) {
        case 0: return pt(coord(rng), coord(rng));
        case 1: return pt(c.x + d, c.y + e);
        case 2: return pt(c.x + e, c.y + d);
        case 3: return pt(c.x + d, c.y + s * d);
        // One representable step short of the diagonal, where a comparison of |dx| with |dy| is
        // closest to going wrong.
        case 4: return pt(c.x + d, c.y + s * std::nextafter(d, 0.0));
        // Adding to c rounds: near 30000 doubles are about 3.6e-12 apart, so the difference seen
        // by the functions can land on either side of the tolerance.
        case 5: return pt(c.x + s * 1e-10, c.y + d);
        case 6: return pt(c.x + d, c.y + s * 0.99999999e-10);
        // To the left of c and barely above it, where the angle is at or just under pi and the
        // half-turn test is most delicate.
        default: return pt(c.x - std::fabs(d), c.y + std::fabs(e) * 1e-9);
        }
    }
};

} // namespace

TEST(AngleShortcuts, OctantAndHalfTurnAsTheAngleSays)
{
    Directions dir;
    long bad = 0;
    for (int i = 0; i < 1000000; ++i) {
        PointRecord c = pt(dir.coord(dir.rng), dir.coord(dir.rng));
        PointRecord p = dir.near(c);
        double a = pt_angle(&c, &p);
        int o = pt_octant(&c, &p);
        int want_o = static_cast<int>(std::floor(a * 4 / PI));
        // For an angle just under a full turn the product can round up to 8, which still belongs
        // to the last octant.
        if (want_o > 7) want_o = 7;
        // A negative octant means that pt_octant gives no answer, which is accepted; an octant it
        // does give must match. pt_below_pi has no such way out and must agree for every pair.
        if ((o >= 0 && o != want_o) || pt_below_pi(&c, &p) != (a < PI ? 1 : 0)) {
            // Every mismatch is counted for the final check, but only the first five are printed.
            if (++bad <= 5)
                ADD_FAILURE() << std::hexfloat << c.x << "," << c.y << " -> " << p.x << "," << p.y << ": octant " << o
                              << " vs " << want_o << ", angle " << a;
        }
    }
    PointRecord o = pt(0, 0);
    // A point on the centre has no direction, so no octant may be named.
    EXPECT_EQ(pt_octant(&o, &o), -1);
    for (const PointRecord& p : {pt(1, 0), pt(0, 1), pt(-1, 0), pt(0, -1), pt(-1, 1e-300), pt(-1, -1e-300), pt(0, 0)}) {
        PointRecord q = p;
        EXPECT_EQ(pt_below_pi(&o, &q), pt_angle(&o, &q) < PI ? 1 : 0) << p.x << "," << p.y;
    }
    // Far along -x, just above the axis tolerance: atan2 rounds up to pi.
    int at_pi = 0;
    // The angle falls short of pi by about dy / dx. With dy = 1e-3 and dx near 1e13 that is 1e-16,
    // less than half the spacing of doubles at pi, so the result is pi although the point lies
    // above the axis.
    for (double dx = 1; dx < 1e14; dx *= 3.7)
        for (double dy : {1.0000001e-10, 3e-10, 1e-8, 1e-6, 1e-3}) {
            PointRecord p = pt(-dx, dy);
            at_pi += pt_angle(&o, &p) == PI;
            EXPECT_EQ(pt_below_pi(&o, &p), pt_angle(&o, &p) < PI ? 1 : 0) << dx << "," << dy;
        }
    // Shows that the sweep did reach the rounded case; without it the comparisons above could pass
    // without testing it.
    EXPECT_GT(at_pi, 0);
    EXPECT_EQ(bad, 0);
}

TEST(AngleShortcuts, RingInsertionKeepsTheAngleOrder)
{
    Directions dir;
    long bad = 0;
    for (int round = 0; round < 20000; ++round) {
        PointRecord centre = pt(dir.coord(dir.rng), dir.coord(dir.rng));
        Cell cell{};
        cell.payload = &centre;
        // Sized once and never grown, because the ring and want_pts keep pointers to its elements.
        std::vector<PointRecord> pts(12);
        std::vector<double> want;   // the angles in ring order, by the plain rule
        std::vector<PointRecord*> want_pts;
        for (auto& p : pts) {
            // About a quarter of the points repeat the coordinates of an earlier one, which forces
            // exactly equal angles. The copy is a record of its own, so the pointers still show
            // which of the two comes first.
            p = dir.rng() % 4 == 0 && !want_pts.empty() ? *want_pts[dir.rng() % want_pts.size()] : dir.near(centre);
            double a = pt_angle(&centre, &p);
            std::size_t i = 0;
            while (i < want.size() && want[i] <= a) ++i;
            // The search has passed all angles up to and including a, so a newcomer goes behind
            // its equals: 1 into {0.5, 1, 2} lands at index 2.
            want.insert(want.begin() + static_cast<long>(i), a);
            want_pts.insert(want_pts.begin() + static_cast<long>(i), &p);
            Link* l = insbyang(&cell, &p);
            if (l->data != &p) ++bad;
        }
        Link* l = cell.first;
        for (std::size_t i = 0; i < want_pts.size(); ++i, l = l->next)
            if (l->data != want_pts[i] && ++bad <= 5) ADD_FAILURE() << "round " << round << " position " << i;
        // The ring is emptied while its cell and points still exist, since both go away with the
        // round.
        clear_list(&cell);
    }
    EXPECT_EQ(bad, 0);
}

TEST(AngleShortcuts, DListRingInsertionKeepsTheAngleOrder)
{
    Directions dir;
    long bad = 0;
    for (int round = 0; round < 20000; ++round) {
        PointRecord centre = pt(dir.coord(dir.rng), dir.coord(dir.rng));
        DCell cell{};
        cell.payload = &centre;
        std::vector<PointRecord> pts(12);
        std::vector<double> want;
        std::vector<PointRecord*> want_pts;
        for (auto& p : pts) {
            p = dir.rng() % 4 == 0 && !want_pts.empty() ? *want_pts[dir.rng() % want_pts.size()] : dir.near(centre);
            double a = pt_angle(&centre, &p);
            std::size_t i = 0;
            while (i < want.size() && want[i] <= a) ++i;
            want.insert(want.begin() + static_cast<long>(i), a);
            want_pts.insert(want_pts.begin() + static_cast<long>(i), &p);
            // A repeated point is a different record with the same coordinates and must still be
            // inserted; identity goes by pointer, not by position.
            if (insbyang_dbly(&cell, &p)->data != &p) ++bad;
            // The same point again is found, not inserted.
            PointRecord* again = want_pts[dir.rng() % want_pts.size()];
            // Together with the returned link, the unchanged count shows that the record was found
            // and no second link was made.
            const int before = cell.count;
            if (insbyang_dbly(&cell, again)->data != again || cell.count != before) ++bad;
        }
        DLink* l = cell.first;
        for (std::size_t i = 0; i < want_pts.size(); ++i, l = l->next)
            if (l->data != want_pts[i] && ++bad <= 5) ADD_FAILURE() << "round " << round << " position " << i;
        clear_dlist(&cell);
    }
    EXPECT_EQ(bad, 0);
}
