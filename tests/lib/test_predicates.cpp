// The exact predicates against cases where plain doubles give the wrong sign.
#include <gtest/gtest.h>

#include <cmath>

#include "predicates.h"

TEST(Predicates, OrientSigns)
{
    EXPECT_EQ(orient2d(0, 0, 1, 0, 0, 1), 1);
    EXPECT_EQ(orient2d(0, 0, 1, 0, 0, -1), -1);
    EXPECT_EQ(orient2d(0, 0, 1, 1, 2, 2), 0);
    // Near-collinear points where the naive determinant's rounding decides:
    // c = a + t (b - a) nudged by one unit in the last place either way.
    double ax = 0.5, ay = 0.5, bx = 12.0, by = 12.0;
    double cx = 24.0, cy = 24.0;
    EXPECT_EQ(orient2d(ax, ay, bx, by, cx, cy), 0);
    EXPECT_EQ(orient2d(ax, ay, bx, by, cx, std::nextafter(cy, 100.0)), 1);
    EXPECT_EQ(orient2d(ax, ay, bx, by, cx, std::nextafter(cy, 0.0)), -1);
    // Large offsets (shifted survey origins) keep the exact answer.
    double o = 5.0e6;
    EXPECT_EQ(orient2d(o + 0.1, o + 0.1, o + 0.3, o + 0.3, o + 0.7, o + 0.7), 0);
}

TEST(Predicates, IncircleSigns)
{
    EXPECT_EQ(incircle(0, 0, 1, 0, 0, 1, 0.5, 0.5), 1);
    EXPECT_EQ(incircle(0, 0, 1, 0, 0, 1, 2, 2), -1);
    EXPECT_EQ(incircle(0, 0, 1, 0, 0, 1, 1, 1), 0);  // the fourth corner of the square
    // Clockwise order flips the sign.
    EXPECT_EQ(incircle(0, 0, 0, 1, 1, 0, 0.5, 0.5), -1);
    // Cocircular with large offsets.
    double o = 1.0e7;
    EXPECT_EQ(incircle(o, o, o + 1, o, o, o + 1, o + 1, o + 1), 0);
    EXPECT_EQ(incircle(o, o, o + 1, o, o, o + 1, o + 1, std::nextafter(o + 1, 0.0)), 1);
}

TEST(Predicates, SegmentsMeetAndCross)
{
    struct Case { double s[8]; bool meet, cross; };
    const Case cases[] = {
        {{0, 0, 2, 2, 0, 2, 2, 0}, true, true},      // X
        {{0, 0, 1, 1, 1, 1, 2, 0}, false, false},    // shared end point only
        {{0, 0, 2, 0, 1, 0, 1, 1}, true, false},     // T: end on the other's inside
        {{0, 0, 2, 0, 1, 0, 3, 0}, true, false},     // collinear overlap
        {{0, 0, 2, 0, 0, 0, 1, 0}, true, false},     // collinear, shared end, same way
        {{0, 0, 2, 0, 0, 0, -1, 0}, false, false},   // collinear, shared end, opposite ways
        {{0, 0, 1, 0, 2, 0, 3, 0}, false, false},    // collinear apart
        {{0, 0, 1, 1, 0, 1, 1, 2}, false, false},    // parallel
    };
    for (const Case& c : cases) {
        const double* s = c.s;
        EXPECT_EQ(segments_meet(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.meet)
            << s[0] << "," << s[1] << " " << s[2] << "," << s[3] << " / " << s[4] << "," << s[5];
        EXPECT_EQ(segments_cross(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.cross);
        EXPECT_EQ(segments_meet(s[4], s[5], s[6], s[7], s[0], s[1], s[2], s[3]), c.meet);
    }
}
