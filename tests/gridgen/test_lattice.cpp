// Where the nodes lie: the lattice over a surface's extent, and the spacing
// chosen from the point density.
#include "lattice.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Lattice, NodesAtMultiplesOfTheSpacingCoverTheExtent)
{
    struct Case {
        SurfaceExtent e;
        double s;
        double x0, y0;
        int cols, rows;
    } cases[] = {
        {{0, 0, 10, 10, 100, 4}, 2.5, 0, 0, 5, 5},            // exact fit
        {{3.3, -7.1, 13.3, 0.2, 73, 9}, 2.5, 2.5, -7.5, 6, 5},   // one node beyond each far side
        {{5, 5, 5.5, 5.2, 0.05, 3}, 10, 0, 0, 2, 2},            // narrower than one cell: still a cell
        {{651234.4, 4123456.6, 651300, 4123500, 2000, 40}, 10, 651230, 4123450, 8, 6},
    };
    for (const Case& c : cases) {
        GridHeader h;
        std::string why;
        ASSERT_TRUE(plan_lattice(c.e, c.s, h, why)) << why;
        EXPECT_EQ(h.x0, c.x0);
        EXPECT_EQ(h.y0, c.y0);
        EXPECT_EQ(h.node_cols, c.cols);
        EXPECT_EQ(h.node_rows, c.rows);
        EXPECT_EQ(h.row_spacing, c.s);
        EXPECT_EQ(h.col_spacing, c.s);
        EXPECT_EQ(h.rotation, 0.0);
        EXPECT_TRUE(h.has_no_data);
        EXPECT_EQ(h.no_data, GRID_NO_DATA);
        EXPECT_GE(h.x0 + (h.node_cols - 1) * c.s, c.e.xmax);
        EXPECT_GE(h.y0 + (h.node_rows - 1) * c.s, c.e.ymax);
    }
}

TEST(Lattice, RefusesWhatTheNodeCountsCannotHold)
{
    GridHeader h;
    std::string why;
    SurfaceExtent e{0, 0, 32766, 10, 1, 3};
    EXPECT_TRUE(plan_lattice(e, 1.0, h, why)) << why;   // 32767 nodes: the most
    EXPECT_EQ(h.node_cols, 32767);
    e.xmax = 32766.5;
    EXPECT_FALSE(plan_lattice(e, 1.0, h, why));
    EXPECT_NE(why.find("more than 32767 nodes"), std::string::npos) << why;
    for (double s : {0.0, -1.0, double(NAN), double(INFINITY)}) EXPECT_FALSE(plan_lattice(e, s, h, why)) << s;
}

TEST(Lattice, SpacingFromThePointDensity)
{
    struct Case {
        SurfaceExtent e;
        double want;
    } cases[] = {
        {{0, 0, 10, 10, 100, 4}, 2.5},             // 5 apart: half is 2.5
        {{0, 0, 1000, 1000, 1e6, 100}, 50},         // 100 apart
        {{0, 0, 1000, 1000, 3e6, 100}, 50},         // 173 apart: 86.6 rounds down to 50
        {{0, 0, 1000, 1000, 4.9e5, 100}, 25},       // 70 apart: 35 rounds down to 25
        {{0, 0, 1e6, 1e6, 1e12, 1000000000}, 50},  // 15.8 would need 63246 nodes: coarser until it fits
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(auto_spacing(c.e), c.want) << c.e.area << " " << c.e.used_points;
}
