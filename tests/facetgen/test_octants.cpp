// octant_toward must name the octant that octant_of(pt_angle) names, for
// every pair of points: near the axes and diagonals, at the 1e-10 axis
// tolerance, and for survey coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geom.h"
#include "octant_pass.h"

namespace {

PointRecord pt(double x, double y) { return PointRecord{x, y, 0.0, 0}; }

} // namespace

TEST(Octants, FromCoordinatesAsFromTheAngle)
{
    std::mt19937_64 rng(99);
    long bad = 0;
    auto check = [&](const PointRecord& p, const PointRecord& q) {
        int want = octant_of(pt_angle(&p, &q));
        int got = octant_toward(&p, &q);
        if (want == got) return;
        if (++bad <= 5) ADD_FAILURE() << p.x << "," << p.y << " -> " << q.x << "," << q.y << ": " << got << " vs " << want;
    };
    std::uniform_real_distribution<double> coord(0, 30000), unit(-1, 1);
    std::uniform_int_distribution<int> expo(-14, 4);
    for (int i = 0; i < 1000000; ++i) {
        PointRecord p = pt(coord(rng), coord(rng));
        // Anywhere, then on and beside the axes and diagonals at every scale.
        check(p, pt(coord(rng), coord(rng)));
        double d = std::ldexp(1.0, expo(rng) * 3) * (unit(rng) < 0 ? -1 : 1);
        double e = d * unit(rng) * std::pow(10.0, -expo(rng) % 12);
        const double sx = unit(rng) < 0 ? -1 : 1;
        check(p, pt(p.x + d, p.y + e));
        check(p, pt(p.x + e, p.y + d));
        check(p, pt(p.x + d, p.y + sx * d));
        check(p, pt(p.x + d, p.y + sx * d * (1 + e * 1e-6)));
        check(p, pt(p.x + d, p.y + sx * std::nextafter(d, 0.0)));
        check(p, pt(p.x + sx * 1e-10, p.y + d));
        check(p, pt(p.x + d, p.y + sx * 1.0000001e-10));
    }
    // The exact boundaries themselves.
    const PointRecord o = pt(0, 0);
    for (const PointRecord& q : {pt(1, 0), pt(1, 1), pt(0, 1), pt(-1, 1), pt(-1, 0), pt(-1, -1), pt(0, -1), pt(1, -1),
                                 pt(1, -1e-300), pt(3, 3 + 1e-15), pt(5e-11, 5e-11), pt(0, 0)})
        check(o, q);
    EXPECT_EQ(bad, 0);
}
