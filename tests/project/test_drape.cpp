// The drape: the plane predicates, cell heights and the walk across cells.
#include "dos_file.h"
#include "drape.h"
#include "dxb.h"
#include "geom.h"
#include "grid.h"
#include "gridkit.h"
#include "prj_kit.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

PointRecord pt(double x, double y, double z = 0.0) { return PointRecord{x, y, z, 0}; }

struct Drape {
    int ret;
    std::vector<Piece> pieces;
};

// Drapes A-B over grid t and returns what drape_segment wrote.
Drape drape(const DosRoot& root, const TestGrid& t, PointRecord A, PointRecord B)
{
    write_grid(root.data("dgrd.bin"), t);
    DosFilePtr gf(dos_fopen("\\qorv\\data\\dgrd.bin", "rb"));
    GridFile g;
    g.stream = gf.get();
    GridHeader h;
    read_grid_header(g, h);
    DosFilePtr out(dos_fopen("\\qorv\\data\\d.dxb", "wb"));
    int r = drape_segment(A, B, out.get(), g, h);
    dxb_end(out.get());
    out.reset();
    return {r, read_pieces(read_bytes(root.data("d.dxb")), 0)};
}

// Heights on the plane z = 3x + 2y + 1: every way of cutting a cell agrees.
double planar(int i, int j) { return 3.0 * j + 2.0 * i + 1.0; }
double plane_at(double x, double y) { return 3.0 * x + 2.0 * y + 1.0; }

// Each piece starts where the one before ended; every height is the plane's.
void expect_chain_on_plane(const std::vector<Piece>& ps)
{
    for (std::size_t k = 0; k < ps.size(); ++k) {
        const Piece& p = ps[k];
        EXPECT_NEAR(p.z1, plane_at(p.x1, p.y1), 1e-9) << "piece " << k;
        EXPECT_NEAR(p.z2, plane_at(p.x2, p.y2), 1e-9) << "piece " << k;
        if (k > 0) {
            EXPECT_EQ(p.x1, ps[k - 1].x2) << "piece " << k;
            EXPECT_EQ(p.y1, ps[k - 1].y2) << "piece " << k;
            EXPECT_EQ(p.z1, ps[k - 1].z2) << "piece " << k;
        }
    }
}

void expect_piece(const Piece& p, double x1, double y1, double z1, double x2, double y2, double z2)
{
    EXPECT_NEAR(p.x1, x1, 1e-12);
    EXPECT_NEAR(p.y1, y1, 1e-12);
    EXPECT_NEAR(p.z1, z1, 1e-12);
    EXPECT_NEAR(p.x2, x2, 1e-12);
    EXPECT_NEAR(p.y2, y2, 1e-12);
    EXPECT_NEAR(p.z2, z2, 1e-12);
}

TEST(Predicates, SideAndCrossingCodes)
{
    struct Side {
        PointRecord p, q, r;
        int code;
    } sides[] = {
        {pt(0, 0), pt(2, 0), pt(1, 1), SIDE_LEFT},
        {pt(0, 0), pt(2, 0), pt(1, -1), SIDE_RIGHT},
        {pt(0, 0), pt(2, 0), pt(1, 0), SIDE_ON},
        {pt(0, 0), pt(2, 0), pt(2, 0), SIDE_ON},
        {pt(0, 0), pt(2, 0), pt(3, 0), SIDE_RIGHT},   // on the line, past the end
    };
    for (const Side& s : sides) EXPECT_EQ(side_of(s.p, s.q, s.r), s.code) << s.r.x << "," << s.r.y;

    struct Cross {
        PointRecord a, b, c, d;
        int code;
    } crosses[] = {
        {pt(0, 0), pt(2, 2), pt(0, 2), pt(2, 0), 1},   // proper crossing
        {pt(0, 0), pt(1, 1), pt(1, 1), pt(2, 0), 1},   // touching at an end
        {pt(0, 0), pt(3, 0), pt(1, 0), pt(2, 0), 2},   // c-d lies on a-b
        {pt(0, 0), pt(1, 0), pt(0, 1), pt(1, 1), 0},   // parallel, apart
        {pt(0, 0), pt(1, 0), pt(5, 5), pt(6, 6), 0},   // boxes apart
        {pt(0, 0), pt(1, 1), pt(2, 0), pt(3, 1), 0},   // would meet beyond both
    };
    for (const Cross& c : crosses) EXPECT_EQ(edge_cross(c.a, c.b, c.c, c.d), c.code) << c.c.x << "," << c.c.y;

    PointRecord x = pt(0, 0, 7.0);
    line_meet(pt(0, 0), pt(2, 2), pt(0, 2), pt(2, 0), x);
    EXPECT_DOUBLE_EQ(x.x, 1.0);
    EXPECT_DOUBLE_EQ(x.y, 1.0);
    EXPECT_EQ(x.z, 7.0);
    edge_z(pt(0, 0, 2.0), pt(4, 0, 10.0), x = pt(1, 0));
    EXPECT_DOUBLE_EQ(x.z, 4.0);
}

TEST(CellElev, HigherOfTheTwoSplits)
{
    GridCell c{pt(0, 0, 0), pt(0, 1, 0), pt(1, 1, 4), pt(1, 0, 0)};
    struct Case {
        double x, y, z;
    } cases[] = {
        {0.5, 0.5, 2.0},    // c1-c3 split gives 0, c0-c2 gives 2
        {0.25, 0.25, 1.0},
        {1.0, 0.5, 2.0},    // on the east edge: along that edge
        {0.0, 0.0, 0.0},
        {1.0, 1.0, 4.0},
    };
    for (const Case& k : cases) {
        PointRecord p = pt(k.x, k.y, -99.0);
        cell_elev(c, p);
        EXPECT_DOUBLE_EQ(p.z, k.z) << k.x << "," << k.y;
    }
}

TEST(DrapeSegment, TwoPiecesEitherWayRound)
{
    DosRoot root;
    TestGrid t = make_grid(2, 3, [](int, int j) { return j == 0 ? 0.0 : 2.0; });
    for (bool reversed : {false, true}) {
        PointRecord a = pt(0.5, 0.5), b = pt(1.5, 0.5);
        Drape d = reversed ? drape(root, t, b, a) : drape(root, t, a, b);
        EXPECT_EQ(d.ret, 1);
        ASSERT_EQ(d.pieces.size(), 2u) << "reversed " << reversed;
        expect_piece(d.pieces[0], 0.5, 0.5, 1.0, 1.0, 0.5, 2.0);
        expect_piece(d.pieces[1], 1.0, 0.5, 2.0, 1.5, 0.5, 2.0);
    }
}

TEST(DrapeSegment, WalksAndStopsAsTheGridAllows)
{
    DosRoot root;
    TestGrid t = make_grid(3, 4, planar);   // x 0..3, y 0..2
    struct Case {
        const char* what;
        PointRecord a, b;
        std::vector<std::pair<double, double>> verts;   // plan vertices in output order
    } cases[] = {
        {"inside one cell", pt(0.2, 0.3), pt(0.7, 0.9), {{0.2, 0.3}, {0.7, 0.9}}},
        {"through a node", pt(0.5, 0.5), pt(1.5, 1.5), {{0.5, 0.5}, {1, 1}, {1, 1}, {1.5, 1.5}}},
        {"north and east", pt(0.5, 0.2), pt(2.5, 1.4), {{0.5, 0.2}, {1, 0.5}, {11.0 / 6, 1}, {2, 1.1}, {2.5, 1.4}}},
        {"southward", pt(0.5, 1.5), pt(2.5, 0.5), {{0.5, 1.5}, {1, 1.25}, {1.5, 1}, {2, 0.75}, {2.5, 0.5}}},
        {"past the east side", pt(1.5, 0.5), pt(9, 0.5), {{1.5, 0.5}, {2, 0.5}, {3, 0.5}}},
        {"past the north side", pt(0.5, 1.5), pt(0.5, 7), {{0.5, 1.5}, {0.5, 2}}},
        {"ends on an east edge", pt(0.5, 0.5), pt(1, 0.5), {{0.5, 0.5}, {1, 0.5}, {1, 0.5}}},
        {"ends on the grid's east side", pt(2.5, 0.5), pt(3, 0.5), {{2.5, 0.5}, {3, 0.5}}},
        {"starts on the grid's north side", pt(0.5, 2), pt(1.5, 2), {{0.5, 2}, {1, 2}, {1.5, 2}}},
        // Within a nanoradian of the column line it crosses: still cut there.
        {"steeply across a column line", pt(1 - 1e-10, 0.1), pt(1 + 3e-10, 1.9),
         {{1 - 1e-10, 0.1}, {1, 0.55}, {1 + 1e-10, 1}, {1 + 3e-10, 1.9}}},
        {"shallowly across a row line", pt(0.1, 1 - 1e-10), pt(1.9, 1 + 3e-10),
         {{0.1, 1 - 1e-10}, {0.55, 1}, {1, 1 + 1e-10}, {1.9, 1 + 3e-10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drape d = drape(root, t, c.a, c.b);
        EXPECT_EQ(d.ret, 1);
        ASSERT_EQ(d.pieces.size() + 1, c.verts.size());
        for (std::size_t k = 0; k < d.pieces.size(); ++k) {
            EXPECT_NEAR(d.pieces[k].x1, c.verts[k].first, 1e-12);
            EXPECT_NEAR(d.pieces[k].y1, c.verts[k].second, 1e-12);
            EXPECT_NEAR(d.pieces[k].x2, c.verts[k + 1].first, 1e-12);
            EXPECT_NEAR(d.pieces[k].y2, c.verts[k + 1].second, 1e-12);
        }
        expect_chain_on_plane(d.pieces);
    }
}

// Node (1, 2) holds the no-data value: the cells (0, 1), (0, 2), (1, 1) and
// (1, 2) around it give no height, nor does the edge from it; what the
// other nodes hold is draped as before.
TEST(DrapeSegment, PiecesWithoutAHeightAreLeftOut)
{
    DosRoot root;
    TestGrid t = make_grid(3, 4, planar);   // x 0..3, y 0..2
    t.at(1, 2) = -99999.0;
    t.tagged = true;
    struct Case {
        const char* what;
        PointRecord a, b;
        int ret;
        std::vector<std::pair<double, double>> starts;   // plan starts of the pieces written
    } cases[] = {
        {"clear of the gap", pt(0.2, 0.5), pt(0.9, 1.5), DRAPE_DRAWN, {{0.2, 0.5}, {0.55, 1}}},
        {"up to the gap's edge", pt(0.5, 0.5), pt(2.5, 0.5), DRAPE_GAPS, {{0.5, 0.5}}},
        {"across it", pt(0.5, 1.5), pt(2.5, 1.5), DRAPE_GAPS, {{0.5, 1.5}}},
        {"wholly inside it", pt(1.2, 0.5), pt(1.8, 1.5), DRAPE_GAPS, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drape d = drape(root, t, c.a, c.b);
        EXPECT_EQ(d.ret, c.ret);
        ASSERT_EQ(d.pieces.size(), c.starts.size());
        for (std::size_t k = 0; k < d.pieces.size(); ++k) {
            EXPECT_NEAR(d.pieces[k].x1, c.starts[k].first, 1e-12);
            EXPECT_NEAR(d.pieces[k].y1, c.starts[k].second, 1e-12);
        }
        expect_chain_on_plane(d.pieces);
    }
    // The same bytes without the tag are heights like any other.
    t.tagged = false;
    Drape d = drape(root, t, pt(0.5, 0.5), pt(2.5, 0.5));
    EXPECT_EQ(d.ret, DRAPE_DRAWN);
    EXPECT_EQ(d.pieces.size(), 3u);
}

TEST(DrapeSegment, StartOffTheGridIsClippedToIt)
{
    DosRoot root;
    TestGrid t = make_grid(3, 3, planar);   // x 0..2, y 0..2
    struct Case {
        const char* what;
        PointRecord a, b;
        double x0, y0;   // where the drape starts
        std::size_t pieces;
    } cases[] = {
        {"from the west", pt(-1, 0.5), pt(1.5, 0.5), 0, 0.5, 2},
        {"from the west, given east to west", pt(1.5, 0.5), pt(-1, 0.5), 0, 0.5, 2},
        {"from the south", pt(0.5, -1), pt(0.5, 1.5), 0.5, 0, 2},
        {"from the north", pt(-0.5, 3), pt(1.5, 0.5), 0.3, 2, 3},
        {"across the whole grid", pt(-1, 1.5), pt(5, 1.5), 0, 1.5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drape d = drape(root, t, c.a, c.b);
        EXPECT_EQ(d.ret, 1);
        ASSERT_EQ(d.pieces.size(), c.pieces);
        EXPECT_NEAR(d.pieces[0].x1, c.x0, 1e-12);
        EXPECT_NEAR(d.pieces[0].y1, c.y0, 1e-12);
        expect_chain_on_plane(d.pieces);
        for (const Piece& p : d.pieces) {
            EXPECT_TRUE(p.x1 >= -1e-12 && p.x2 <= 2 + 1e-12 && p.y1 >= -1e-12 && p.y1 <= 2 + 1e-12 &&
                        p.y2 >= -1e-12 && p.y2 <= 2 + 1e-12);
        }
    }

    // Nothing of these lies on the grid: nothing is written.
    struct Off {
        PointRecord a, b;
    } offs[] = {
        {pt(-3, -1), pt(-1, 5)},     // west of it
        {pt(-1, 3.5), pt(4, 2.5)},   // passes north of it
        {pt(-1, -1), pt(-1, -1)},    // a point off it
    };
    for (const Off& o : offs) {
        Drape d = drape(root, t, o.a, o.b);
        EXPECT_EQ(d.ret, 0) << o.a.x << "," << o.a.y;
        EXPECT_TRUE(d.pieces.empty());
    }
}

TEST(DrapeSegment, AlongTheEdgeLineWithPartialOverlap)
{
    // On the grid's east side the segment runs along the line of the east
    // edge of its cell and covers only part of it: the drape follows the
    // edge to its end on the segment, never off the segment.
    DosRoot root;
    TestGrid t = make_grid(3, 3, planar);
    struct Case {
        PointRecord a, b;
        double y1, y2;
    } cases[] = {
        {pt(2, 0.5), pt(2, 1.5), 0.5, 1.0},   // northward: to c2
        {pt(2, 1.5), pt(2, 0.5), 1.5, 1.0},   // southward: to c3
    };
    for (const Case& c : cases) {
        Drape d = drape(root, t, c.a, c.b);
        ASSERT_EQ(d.pieces.size(), 1u) << c.a.y;
        expect_piece(d.pieces[0], 2, c.y1, plane_at(2, c.y1), 2, c.y2, plane_at(2, c.y2));
    }
}

// Elevations with no plane in them, so that a piece in the wrong cell shows.
double rough(int i, int j) { return std::fmod(37.0 * i + 11.0 * j * j + 5.0 * i * j, 23.0); }

TEST(DrapeSegment, RotatedGridDrapesAsTheUnrotatedOne)
{
    // The same grid and segments turned about node (0, 0) must give the
    // same pieces, turned, with the same heights.
    DosRoot root;
    TestGrid flat = make_grid(5, 6, rough);
    flat.x0 = 10.0;
    flat.y0 = 20.0;
    flat.row_spacing = 2.0;
    flat.col_spacing = 3.0;
    struct Seg {
        double ax, ay, bx, by;
    } segs[] = {
        {10.4, 20.3, 24.1, 27.7},   // north-east across many cells
        {23.9, 21.1, 11.2, 28.6},   // given east to west, runs north-west
        {11.3, 28.9, 22.6, 20.2},   // south-east
        {12.1, 23.3, 13.9, 22.7},   // within a cell or two
        {4.0, 22.5, 30.0, 26.5},    // starts and ends off the grid
    };
    for (double rot : {HALF_PI, 0.7, -2.5}) {
        TestGrid turned = flat;
        turned.rotation = rot;
        double c = std::cos(rot), s = std::sin(rot);
        auto turn = [&](double x, double y) {
            double dx = x - flat.x0, dy = y - flat.y0;
            return std::make_pair(flat.x0 + dx * c - dy * s, flat.y0 + dx * s + dy * c);
        };
        for (const Seg& g : segs) {
            SCOPED_TRACE(testing::Message() << "rotation " << rot << " segment " << g.ax << "," << g.ay);
            Drape want = drape(root, flat, pt(g.ax, g.ay), pt(g.bx, g.by));
            auto [tax, tay] = turn(g.ax, g.ay);
            auto [tbx, tby] = turn(g.bx, g.by);
            Drape got = drape(root, turned, pt(tax, tay), pt(tbx, tby));
            ASSERT_GE(want.pieces.size(), 1u);
            ASSERT_EQ(got.pieces.size(), want.pieces.size());
            for (std::size_t k = 0; k < got.pieces.size(); ++k) {
                const Piece &w = want.pieces[k], &p = got.pieces[k];
                auto [x1, y1] = turn(w.x1, w.y1);
                auto [x2, y2] = turn(w.x2, w.y2);
                EXPECT_NEAR(p.x1, x1, 1e-9) << "piece " << k;
                EXPECT_NEAR(p.y1, y1, 1e-9) << "piece " << k;
                EXPECT_NEAR(p.x2, x2, 1e-9) << "piece " << k;
                EXPECT_NEAR(p.y2, y2, 1e-9) << "piece " << k;
                EXPECT_NEAR(p.z1, w.z1, 1e-9) << "piece " << k;
                EXPECT_NEAR(p.z2, w.z2, 1e-9) << "piece " << k;
            }
        }
    }
}

} // namespace

namespace {

TEST(DrapeSegment, GridWithRowsRunningSouthDrapesAsTheSameGridNorthward)
{
    // A builder may store the rows from north to south (negative row
    // spacing): the same ground must give the same pieces and heights.
    DosRoot root;
    TestGrid north = make_grid(5, 6, rough);
    north.x0 = 10.0;
    north.y0 = 20.0;
    north.row_spacing = 2.0;
    north.col_spacing = 3.0;
    TestGrid south = north;
    south.y0 = north.y0 + 4 * north.row_spacing;
    south.row_spacing = -north.row_spacing;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 6; ++j) south.at(i, j) = north.at(4 - i, j);
    struct Seg {
        double ax, ay, bx, by;
    } segs[] = {
        {12.1, 23.3, 13.9, 22.7},   // within a cell
        {10.4, 20.3, 24.1, 27.7},   // north-east across many cells
        {11.3, 27.9, 22.6, 20.2},   // south-east
    };
    for (const Seg& g : segs) {
        SCOPED_TRACE(testing::Message() << "segment " << g.ax << "," << g.ay);
        Drape want = drape(root, north, pt(g.ax, g.ay), pt(g.bx, g.by));
        Drape got = drape(root, south, pt(g.ax, g.ay), pt(g.bx, g.by));
        ASSERT_EQ(got.pieces.size(), want.pieces.size());
        for (std::size_t k = 0; k < got.pieces.size(); ++k) {
            const Piece &w = want.pieces[k], &p = got.pieces[k];
            EXPECT_NEAR(p.x1, w.x1, 1e-9) << "piece " << k;
            EXPECT_NEAR(p.y1, w.y1, 1e-9) << "piece " << k;
            EXPECT_NEAR(p.x2, w.x2, 1e-9) << "piece " << k;
            EXPECT_NEAR(p.y2, w.y2, 1e-9) << "piece " << k;
            EXPECT_NEAR(p.z1, w.z1, 1e-9) << "piece " << k;
            EXPECT_NEAR(p.z2, w.z2, 1e-9) << "piece " << k;
        }
    }
}

} // namespace
