// Grid file access: node positions, node offsets and their failures, the
// header checks and stepping from cell to cell.
#include "dos_file.h"
#include "fatal.h"
#include "geom.h"
#include "grid.h"
#include "gridkit.h"
#include "prj_kit.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A grid stream opened on a test grid, its header read.
struct OpenGrid {
    // f owns the stream that g only points to; declared first, it is destroyed after g.
    DosFilePtr f;
    GridFile g;
    GridHeader h{};
    OpenGrid(const DosRoot& root, const TestGrid& t, const char* name = "tgrd.bin")
    {
        write_grid(root.data(name), t);
        open(name);
    }
    explicit OpenGrid(const char* name) { open(name); }
    void open(const char* name)
    {
        f.reset(dos_fopen(std::string("\\qorv\\data\\") + name, "rb"));
        g.stream = f.get();
        // When the file cannot be opened the header stays all zero and g.stream is null.
        if (f) read_grid_header(g, h);
    }
};

// Gives each node its own value while j stays below 1000, so (2, 3) is 2003 and a read from a
// wrong offset shows which node it hit.
double node_id(int i, int j) { return 1000.0 * i + j; }

TEST(NodeXy, PositionsInUnrotatedAndRotatedGrids)
{
    struct Case {
        double rotation;
        int16_t i, j;
        double x, y;
    } cases[] = {
        {0.0, 2, 3, 130.0, 210.0},
        {0.0, 0, 0, 100.0, 200.0},
        {HALF_PI, 1, 0, 95.0, 200.0},    // the row axis points along -x
        {HALF_PI, 0, 1, 100.0, 210.0},   // the column axis along +y
    };
    for (const Case& c : cases) {
        // Row spacing 5 and column spacing 10 differ, so swapped axes would show: unrotated node
        // (2, 3) lies at x = 100 + 3 * 10 = 130, y = 200 + 2 * 5 = 210.
        GridHeader h{100.0, 200.0, c.rotation, 5.0, 10.0, 3, 4};
        PointRecord p{};
        node_xy(c.i, c.j, h, p);
        EXPECT_NEAR(p.x, c.x, 1e-12) << c.rotation << " " << c.i << "," << c.j;
        EXPECT_NEAR(p.y, c.y, 1e-12) << c.rotation << " " << c.i << "," << c.j;
    }
}

TEST(GridHeaderRead, FieldsFromTheirOffsets)
{
    DosRoot root;
    TestGrid t = make_grid(3, 4, node_id);
    // Five different values, so that two fields read from each other's place cannot pass.
    t.x0 = 12.5;
    t.y0 = -7.25;
    t.rotation = 0.3;
    t.row_spacing = 2.5;
    t.col_spacing = 4.0;
    OpenGrid og(root, t);
    EXPECT_EQ(og.h.x0, 12.5);
    EXPECT_EQ(og.h.y0, -7.25);
    EXPECT_EQ(og.h.rotation, 0.3);
    EXPECT_EQ(og.h.row_spacing, 2.5);
    EXPECT_EQ(og.h.col_spacing, 4.0);
    EXPECT_EQ(og.h.node_rows, 3);
    EXPECT_EQ(og.h.node_cols, 4);
}

TEST(GetNodeElev, LastNodeOfA3x4GridIsTheFilesLastEightBytes)
{
    DosRoot root;
    TestGrid t = make_grid(3, 4, node_id);
    // 12 nodes of 8 bytes take 96, which leaves 178 for the header. Node (2, 3) is number 2 * 4 +
    // 3 = 11 and starts at 178 + 88 = 266.
    ASSERT_EQ(grid_bytes(t).size(), 274u);
    t.at(2, 3) = 42.5;
    OpenGrid og(root, t);
    EXPECT_EQ(get_node_elev(2, 3, og.g, og.h), 42.5);
    EXPECT_EQ(get_node_elev(1, 2, og.g, og.h), 1002.0);

    // One byte short: the last node is not all there.
    std::vector<uint8_t> b = grid_bytes(t);
    b.pop_back();
    write_bytes(root.data("short.bin"), b);
    OpenGrid sh("short.bin");
    // Shares the stream but has had no header read into it, so it has no map; the header of sh is
    // passed in for the offsets.
    GridFile blocks;
    blocks.stream = sh.f.get();
    for (GridFile* g : {&sh.g, &blocks}) {
        // Node (2, 2) fills bytes 258 to 265 and is still whole; of node (2, 3) only seven bytes
        // remain.
        EXPECT_EQ(get_node_elev(2, 2, *g, sh.h), 2002.0);
        EXPECT_EQ(exit_status([&] { get_node_elev(2, 3, *g, sh.h); }),
                  fatal_log("Error reading elevation: get_node_elev"));
    }
    EXPECT_EQ(exit_status([&] { get_node_elev(5, 0, og.g, og.h); }),
              fatal_log("Error reading elevation: get_node_elev"));
    // An offset before the start of the file cannot be reached.
    EXPECT_EQ(exit_status([&] { get_node_elev(-100, 0, og.g, og.h); }),
              fatal_log("Error seeking in binary grid file: get_node_elev"));
}

TEST(GetNodeElev, EveryNodeOfALargeGridInAnyOrder)
{
    // 250 x 300 nodes: offsets far beyond 32767, rows that straddle the
    // reader's blocks, and reads in no particular order; through the map of
    // the file and through the block cache that stands in where no map can
    // be made (a GridFile whose header was not read has none).
    DosRoot root;
    TestGrid t = make_grid(250, 300, node_id);
    OpenGrid og(root, t);
    // Without a map both passes below would go through the block cache and the map would go
    // untested.
    ASSERT_NE(og.g.map, nullptr);
    GridFile blocks;
    blocks.stream = og.f.get();
    // A fixed seed, so a failing run can be repeated with the same library.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ri(0, 249), rj(0, 299);
    for (GridFile* g : {&og.g, &blocks}) {
        for (int n = 0; n < 20000; ++n) {
            int i = ri(rng), j = rj(rng);
            ASSERT_EQ(get_node_elev(static_cast<int16_t>(i), static_cast<int16_t>(j), *g, og.h), node_id(i, j))
                << i << "," << j << (g == &blocks ? " from blocks" : " from the map");
        }
        // The last node is number 249 * 300 + 299 = 74999 and starts at byte 600170; row 250 would
        // start exactly at the end of the file, 600178.
        EXPECT_EQ(get_node_elev(249, 299, *g, og.h), node_id(249, 299));
        EXPECT_EQ(exit_status([&] { get_node_elev(250, 0, *g, og.h); }),
                  fatal_log("Error reading elevation: get_node_elev"));
    }
}

TEST(GridHeaderRead, RefusesWhatIsNoGrid)
{
    DosRoot root;
    // One byte less than the 178 of a whole header.
    std::vector<uint8_t> shorthdr(177, 0);
    write_bytes(root.data("h.bin"), shorthdr);
    EXPECT_EQ(exit_status([] { OpenGrid og("h.bin"); }), fatal_log("Error reading to binary grid file"));

    // A cell needs two node rows and two node columns, so a single row or column is refused
    // whatever the other count. The spacing cases use a valid 3 x 3 size, so only the spacing can
    // be at fault.
    struct Case {
        int rows, cols;
        double rs, cs;
        const char* msg;
    } cases[] = {
        {1, 5, 1.0, 1.0, "Binary grid file has no cell: 1 node rows, 5 node columns"},
        {5, 1, 1.0, 1.0, "Binary grid file has no cell: 5 node rows, 1 node columns"},
        {0, 0, 1.0, 1.0, "Binary grid file has no cell: 0 node rows, 0 node columns"},
        {3, 3, 0.0, 1.0, "Binary grid file has an unusable origin, rotation or spacing"},
        {3, 3, 1.0, NAN, "Binary grid file has an unusable origin, rotation or spacing"},
    };
    for (const Case& c : cases) {
        TestGrid t = make_grid(c.rows, c.cols, node_id);
        t.row_spacing = c.rs;
        t.col_spacing = c.cs;
        // The fatal end comes inside the constructor; unwinding destroys the members already
        // built, which closes the stream.
        EXPECT_EQ(exit_status([&] { OpenGrid og(root, t); }), fatal_log(c.msg)) << c.rows << "x" << c.cols;
    }
}

// The 4 x 5 nodes make 3 x 4 cells, so i runs from 0 to 2 and j from 0 to 3. A step over a side
// returns 0 yet still changes the index: north from (2, 1) leaves i at 3. A direction that is none
// of the four, here 7, returns 1 and leaves the cell where it was.
TEST(StepCell, MovesKeepingSharedCornersAndStopsAtEachSide)
{
    DosRoot root;
    TestGrid t = make_grid(4, 5, node_id);
    t.col_spacing = 2.0;
    OpenGrid og(root, t);

    // Compares exactly, with no tolerance: a cell reached by stepping must have the very same
    // corners as one loaded afresh.
    auto same = [](const PointRecord& a, const PointRecord& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    struct Case {
        int16_t i, j;
        int dir;
        int moved;
        int16_t ni, nj;
    } cases[] = {
        {1, 1, DIR_NORTH, 1, 2, 1}, {1, 1, DIR_SOUTH, 1, 0, 1}, {1, 1, DIR_EAST, 1, 1, 2},
        {1, 1, DIR_WEST, 1, 1, 0},  {2, 1, DIR_NORTH, 0, 3, 1}, {0, 1, DIR_SOUTH, 0, -1, 1},
        {1, 3, DIR_EAST, 0, 1, 4},  {1, 0, DIR_WEST, 0, 1, -1}, {1, 1, 7, 1, 1, 1},
    };
    for (const Case& c : cases) {
        GridCell cell;
        load_cell(c.i, c.j, cell, og.g, og.h);
        // Copies, because step_cell changes the indexes it is given.
        int16_t i = c.i, j = c.j;
        EXPECT_EQ(step_cell(cell, c.dir, i, j, og.g, og.h), c.moved) << c.i << "," << c.j << " dir " << c.dir;
        EXPECT_EQ(i, c.ni);
        EXPECT_EQ(j, c.nj);
        // After a refused step the indexes name no cell, for instance i = 3 would need a node row
        // 4, so there is nothing to load for comparison.
        if (c.moved) {
            GridCell want;
            load_cell(i, j, want, og.g, og.h);
            EXPECT_TRUE(same(cell.c0, want.c0) && same(cell.c1, want.c1) && same(cell.c2, want.c2) &&
                        same(cell.c3, want.c3))
                << c.i << "," << c.j << " dir " << c.dir;
        }
    }
}

// The corners run c0 (i, j), c1 (i + 1, j), c2 (i + 1, j + 1), c3 (i, j + 1), so c0-c2 and c1-c3
// are the diagonals. For cell (1, 2), c0 lies at x = 10 + 2 * 2 = 14, y = 20 + 1 * 3 = 23, and c2
// one spacing further each way at (16, 26).
TEST(LoadCell, CornersInTheirFixedOrder)
{
    DosRoot root;
    TestGrid t = make_grid(3, 4, node_id);
    t.x0 = 10.0;
    t.y0 = 20.0;
    t.col_spacing = 2.0;
    t.row_spacing = 3.0;
    OpenGrid og(root, t);
    GridCell c;
    load_cell(1, 2, c, og.g, og.h);
    EXPECT_EQ(c.c0.z, node_id(1, 2));
    EXPECT_EQ(c.c1.z, node_id(2, 2));
    EXPECT_EQ(c.c2.z, node_id(2, 3));
    EXPECT_EQ(c.c3.z, node_id(1, 3));
    EXPECT_NEAR(c.c0.x, 14.0, 1e-12);
    EXPECT_NEAR(c.c0.y, 23.0, 1e-12);
    EXPECT_NEAR(c.c2.x, 16.0, 1e-12);
    EXPECT_NEAR(c.c2.y, 26.0, 1e-12);
}

} // namespace
