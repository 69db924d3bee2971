// Quad bucketing: grid sizing, duplicates, fillers, numbering and the strip
// mesh data file.
#include <cstdio>
#include <filesystem>
#include <functional>

#include "dos_mem.h"
#include "fg_fixture.h"
#include "nsort.h"
#include "types.h"

namespace {

// Checks how the points of one strip are sorted into a grid of cells: the size of the grid, the
// cell of a position, the removal of duplicates, the filler points, the numbering and the binary
// file written along the way. point_list builds the linked input that nsort takes, cell_points
// reads a cell back, and free_all releases the result. The fixture's run holds the shared state:
// extents, work_count and cell density go in, while the grid and an updated work_count come out.
// work_count therefore has to be set from the list before nsort is called.
DList* point_list(const std::vector<PointRecord>& pts)
{
    DList* list = new_dlist();
    for (const auto& q : pts) {
        auto* p = dos_new<PointRecord>();
        *p = q;
        app_dbly(p, list);
    }
    return list;
}

// Gathers the pointers in link order, not copies, so they are good only until the points are
// freed. The walk ends at the count or at the last link, whichever comes first, so a count that is
// too high cannot run past the list.
std::vector<PointRecord*> cell_points(CellTable* quad, int c)
{
    std::vector<PointRecord*> v;
    Cell* cell = cell_at(quad, c);
    int k = 0;
    for (Link* l = cell->first; l && k < cell->count; l = l->next, ++k) v.push_back(static_cast<PointRecord*>(l->data));
    return v;
}

// The points go first, because cell_points still needs the links of the table that free_quads
// releases.
void free_all(CellTable* quad)
{
    for (int c = 0; c < quad->count; ++c)
        for (PointRecord* p : cell_points(quad, c)) dos_free(p);
    free_quads(quad);
}

TEST(FgGridSize, Examples)
{
    struct {
        const char* what;
        long count;
        int density;
        Extents e;
        int rows, cols;
    } cases[] = {
        {"299 points on a square", 299, 3, {0, 0, 100, 100, 0, 1}, 10, 10},
        {"C2: 699 points", 699, 7, {0, 0, 100, 100, 0, 1}, 10, 10},
        {"twice as high as wide", 299, 3, {0, 0, 50, 100, 0, 1}, 15, 7},
        {"twice as wide as high", 299, 3, {0, 0, 100, 50, 0, 1}, 8, 13},
        {"n of 0", 1, 3, {0, 0, 100, 100, 0, 1}, 1, 1},
        {"no x extent", 299, 3, {5, 0, 5, 100, 0, 1}, 100, 1},
        {"no y extent", 299, 3, {0, 5, 100, 5, 0, 1}, 1, 100},
        {"a single spot", 50, 3, {5, 5, 5, 5, 0, 1}, 1, 1},
    };
    // 299 / 3 and 699 / 7 are both 99 in whole numbers, which is why the first two cases share a
    // 10 x 10 grid. The long shapes get more cells along their longer side: 15 x 7 and 8 x 13.
    for (const auto& c : cases) {
        QuadGrid g = size_grid(c.count, c.density, c.e);
        EXPECT_EQ(g.rows, c.rows) << c.what;
        EXPECT_EQ(g.cols, c.cols) << c.what;
        // The grid is 0.1 % wider than the data, so the largest x falls inside the last column and
        // not on its outer edge. With no x extent the width stays 0, and so does cell_w.
        EXPECT_DOUBLE_EQ(g.dx, (c.e.xmax - c.e.xmin) * 1.001) << c.what;
        EXPECT_DOUBLE_EQ(g.cell_w, g.dx / g.cols) << c.what;
        EXPECT_DOUBLE_EQ(g.cell_h, g.dy / g.rows) << c.what;
    }
}

TEST(FgGridSize, StaysWithinTheCellNumbers)
{
    const Extents shapes[] = {
        {0, 0, 1, 1, 0, 1}, {0, 0, 1e-9, 1e9, 0, 1}, {0, 0, 1e9, 1e-9, 0, 1}, {0, 0, 1, 3, 0, 1}};
    for (const auto& e : shapes) {
        // The largest count at one point per cell, on shapes that are square, extremely tall and
        // extremely wide. A side must never shrink to 0 cells, nor the product pass MAX_CELLS.
        QuadGrid g = size_grid(32767, 1, e);
        EXPECT_GE(g.rows, 1);
        EXPECT_GE(g.cols, 1);
        EXPECT_LE(long(g.rows) * g.cols, MAX_CELLS);
    }
}

TEST(FgGridSize, CellOfAPosition)
{
    QuadGrid g = size_grid(299, 3, Extents{0, 0, 100, 100, 0, 1});
    EXPECT_EQ(quad_cell(g, 0, 0), 0);
    EXPECT_EQ(quad_cell(g, 100, 0), 9);     // largest x: last column
    EXPECT_EQ(quad_cell(g, 0, 100), 90);    // largest y: top row
    EXPECT_EQ(quad_cell(g, 100, 100), 99);
    // Cells are 100.1 / 10 = 10.01 wide and high, so 15 is in column 1 and 25 in row 2, giving 2 *
    // 10 + 1 = 21.
    EXPECT_EQ(quad_cell(g, 15, 25), 21);
    // -0.1 / 10.01 would be cut to column 0 by a plain conversion to int, so the test for a
    // position below the extents has to come before it or do without it.
    EXPECT_EQ(quad_cell(g, -0.1, 5), -1);
    EXPECT_EQ(quad_cell(g, 5, 100.2), -1);
    QuadGrid flat = size_grid(299, 3, Extents{0, 5, 100, 5, 0, 1});
    // The grid has one row of height 0 here, and the position must still get row 0. In x, 100 /
    // 1.001 is 99.9, the last of 100 columns.
    EXPECT_EQ(quad_cell(flat, 100, 5), 99);
}

TEST_F(FgTest, OffsetsNumbersAndTheMeshDataFile)
{
    // Cells hold 2, 0, 3 and 1 points on a 2 x 2 grid (C3: 2 points per cell).
    run.cell_density = 2;
    run.strip_count = 7;
    run.ext = Extents{0, 0, 10, 10, 1, 9};
    // Cells are 5.005 on a side, so (1, 6), (2, 7) and (3, 8) meet in cell 2 and (10, 10) is in
    // cell 3. The list starts with the point of the last cell to show that numbers follow the
    // cells and not the input.
    DList* list = point_list({{10, 10, 9, 0}, {1, 6, 2, 0}, {1, 1, 3, 0}, {2, 7, 4, 0}, {2, 2, 5, 0}, {3, 8, 6, 0}});
    run.work_count = list->count;
    CellTable* quad = nsort(run, list);
    ASSERT_EQ(quad->count, 4);
    EXPECT_EQ(run.grid.rows, 2);
    EXPECT_EQ(run.grid.cols, 2);
    EXPECT_EQ(run.work_count, 6);
    const int expect_x[4][3] = {{1, 2, 0}, {0, 0, 0}, {1, 2, 3}, {10, 0, 0}};
    const int sizes[4] = {2, 0, 3, 1};
    int number = 0;
    for (int c = 0; c < 4; ++c) {
        auto pts = cell_points(quad, c);
        ASSERT_EQ(int(pts.size()), sizes[c]) << "cell " << c;
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i]->x, expect_x[c][i]) << "cell " << c;
            // Numbers run on from cell to cell without a gap, and within a cell in the order the
            // points were listed.
            EXPECT_EQ(pts[i]->num, number++);
        }
    }
    EXPECT_EQ(run.status.text[2], "DONE.");
    free_all(quad);

    auto b = read_bytes(root.data("abm0.dta"));
    // The fixed part is six doubles, three 16-bit values and a 32-bit count: 48 + 6 + 4 = 58
    // bytes. One 16-bit offset for each of the four cells follows.
    ASSERT_EQ(b.size(), 58u + 8u);
    EXPECT_EQ(le64f(b, 0), 0);
    EXPECT_EQ(le64f(b, 16), 10);
    EXPECT_EQ(le64f(b, 24), 10);   // the extents as they are, not widened
    EXPECT_EQ(le64f(b, 32), 1);
    EXPECT_EQ(le64f(b, 40), 9);
    EXPECT_EQ(le16(b, 48), 2);
    EXPECT_EQ(le16(b, 50), 2);
    EXPECT_EQ(le16(b, 52), 7);
    EXPECT_EQ(le32(b, 54), 6);
    EXPECT_EQ(le16(b, 58), 0);
    // An offset is the number of the cell's first point. Cell 1 is empty and repeats the 2 of cell
    // 2, so its size still comes out as the difference of neighbouring offsets, 0.
    EXPECT_EQ(le16(b, 60), 2);
    EXPECT_EQ(le16(b, 62), 2);
    EXPECT_EQ(le16(b, 64), 5);
}

TEST_F(FgTest, DuplicatesLeaveAndTheFirstStays)
{
    run.strip = 3;
    run.ext = Extents{0, 0, 10, 10, 1, 9};
    // Three points share (4, 4) with different heights; the z of 5 checked below shows that the
    // first in list order is kept, not the lowest or highest.
    DList* list = point_list({{4, 4, 5, 0}, {8, 8, 1, 0}, {4, 4, 9, 0}, {4, 4, 7, 0}});
    run.work_count = list->count;
    CellTable* quad = nsort(run, list);
    EXPECT_EQ(run.work_count, 2);
    int total = 0;
    for (int c = 0; c < quad->count; ++c) {
        for (PointRecord* p : cell_points(quad, c)) {
            ++total;
            if (p->x == 4) {
                EXPECT_EQ(p->z, 5);
            }
        }
    }
    EXPECT_EQ(total, 2);
    free_all(quad);
    // The point count in the file is the list's, before duplicates left.
    auto b = read_bytes(root.data("abm3.dta"));
    ASSERT_GE(b.size(), 58u);
    EXPECT_EQ(le32(b, 54), 4);
}

TEST_F(FgTest, FillersOnlyBetweenOccupiedCellsAcrossTheCut)
{
    for (int axis = 0; axis < 2; ++axis) {
        // The run is reset for each axis, as fill_gaps adds to work_count.
        reset_run();
        run.cut_axis = axis;
        run.ext = Extents{100, 200, 110, 210, 0, 1};
        const int rows = 10, cols = 10;
        CellTable* quad = crt_lol(rows * cols);
        // Line 4 across the cut: points at positions 2 and 7 only; line 6:
        // two points in one cell; line 8: one point.
        auto at = [&](int line, int pos) { return axis == 0 ? pos * cols + line : line * cols + pos; };
        std::vector<PointRecord*> mine;
        auto put = [&](int c) {
            auto* p = dos_new<PointRecord>();
            p->z = 3;
            mine.push_back(p);
            app_node(p, cell_at(quad, c));
        };
        put(at(4, 2));
        put(at(4, 7));
        put(at(6, 5));
        put(at(6, 5));
        put(at(8, 1));
        run.work_count = 5;
        fill_gaps(run, quad, rows, cols, 1.0, 1.0);
        EXPECT_EQ(run.work_count, 9) << "axis " << axis;
        for (int line = 0; line < 10; ++line)
            for (int pos = 0; pos < 10; ++pos) {
                auto pts = cell_points(quad, at(line, pos));
                bool filler = line == 4 && pos >= 3 && pos <= 6;
                // Other cells are passed over here; a filler in the wrong place would show in the
                // count of used cells below.
                if (!filler) continue;
                ASSERT_EQ(pts.size(), 1u) << "axis " << axis << " pos " << pos;
                int col = axis == 0 ? line : pos, row = axis == 0 ? pos : line;
                // A filler sits at the centre of its cell, offset by the lower corner of the
                // extents. For axis 0 and position 3 that is column 4, row 3, or (104.5, 203.5).
                EXPECT_EQ(pts[0]->x, col + 0.5 + 100);
                EXPECT_EQ(pts[0]->y, row + 0.5 + 200);
                EXPECT_EQ(pts[0]->z, 1e50);
            }
        int cells_used = 0;
        for (int c = 0; c < rows * cols; ++c) cells_used += cell_at(quad, c)->count > 0;
        EXPECT_EQ(cells_used, 4 + 4) << "axis " << axis;   // the 4 given cells and 4 fillers
        free_all(quad);
    }
}

TEST_F(FgTest, DegenerateStripsAreBucketed)
{
    // One point (n of 0), then points on one vertical line (no x extent).
    run.ext = Extents{5, 5, 5, 5, 1, 1};
    DList* list = point_list({{5, 5, 1, 0}});
    run.work_count = 1;
    CellTable* quad = nsort(run, list);
    EXPECT_EQ(quad->count, 1);
    EXPECT_EQ(run.work_count, 1);
    free_all(quad);

    run.ext = Extents{5, 0, 5, 90, 1, 1};
    std::vector<PointRecord> pts;
    for (int i = 0; i < 10; ++i) pts.push_back({5, i * 10.0, 1, 0});
    list = point_list(pts);
    run.work_count = 10;
    quad = nsort(run, list);
    EXPECT_EQ(run.grid.cols, 1);
    // The rows are 90.09 / 3 = 30.03 high, so they take 4, 3 and 3 of the points. No row is empty,
    // and no filler is added to the ten.
    EXPECT_EQ(run.grid.rows, 3);
    int total = 0;
    for (int c = 0; c < quad->count; ++c) total += cell_at(quad, c)->count;
    EXPECT_EQ(total, run.work_count);
    free_all(quad);
}

} // namespace

namespace {

TEST_F(FgTest, BucketingFailuresEndTheRun)
{
    // Called before a failure is injected, because building the list allocates too and would use
    // up the count meant for nsort.
    auto strip = [this] {
        run.ext = Extents{0, 0, 10, 10, 1, 9};
        DList* list = point_list({{1, 1, 1, 0}, {9, 9, 1, 0}});
        run.work_count = list->count;
        return list;
    };
    struct {
        const char* what;
        std::function<void()> work;
        const char* message;
    } cases[] = {
        {"no memory for the table header", [&] { DList* l = strip(); inject_alloc_fail(1); nsort(run, l); },
         "FATAL ERROR: Memory allocation: nsort,crt_lol"},
        {"no memory for the cells", [&] { DList* l = strip(); inject_alloc_fail(2); nsort(run, l); },
         "FATAL ERROR: Memory allocation: nsort,crt_lol"},
        {"no memory to place a point", [&] { DList* l = strip(); inject_alloc_fail(3); nsort(run, l); },
         "Memory Allocation Error : nsort, app_node"},
        {"the strip count cannot be written", [&] { DList* l = strip(); inject_write_fail(9); nsort(run, l); },
         "Error writing mesh data"},
        {"the point count cannot be written", [&] { DList* l = strip(); inject_write_fail(10); nsort(run, l); },
         "Error writing mesh data"},
        {"the mesh data file cannot be made",
         [&] {
             DList* l = strip();
             // Earlier cases ran in child processes but wrote to the same disk, so an ordinary
             // file may be in the way of the directory. The directory then stays, so a further
             // case that calls nsort belongs above this one.
             std::filesystem::remove(root.data("abm0.dta"));
             std::filesystem::create_directory(root.data("abm0.dta"));
             nsort(run, l);
         },
         "ERROR: Unable to open mesh.dta"},
        {"fillers beyond the 16-bit point numbers",
         [&] {
             // Three rows of one column with the middle cell empty ask for exactly one filler.
             // work_count is already at the limit, so that one must be refused.
             CellTable* quad = crt_lol(3);
             app_node(dos_new<PointRecord>(), cell_at(quad, 0));
             app_node(dos_new<PointRecord>(), cell_at(quad, 2));
             run.work_count = MAX_CELLS;
             fill_gaps(run, quad, 3, 1, 1, 1);
         },
         "Too many points in strip (at most 32767): fill_gaps"},
        {"no memory for a filler",
         [&] {
             CellTable* quad = crt_lol(3);
             app_node(dos_new<PointRecord>(), cell_at(quad, 0));
             app_node(dos_new<PointRecord>(), cell_at(quad, 2));
             // Injected after the two points are placed, so the first allocation to fail is one
             // made by fill_gaps.
             inject_alloc_fail(1);
             fill_gaps(run, quad, 3, 1, 1, 1);
         },
         "Out of RAM"},
    };
    for (const auto& c : cases) {
        std::remove(root.data("err.log").c_str());
        // The work runs in a child process, so its exit and the injected failure do not reach the
        // next case. err.log is on the shared disk, which is why it is removed before and can be
        // read after.
        EXPECT_EXIT(c.work(), ::testing::ExitedWithCode(1), "") << c.what;
        EXPECT_EQ(read_text(root.data("err.log")), std::string("-1\r\n") + c.message + "\r\n") << c.what;
    }
}

} // namespace

namespace {

// Writes of the mesh data file that are only reported: the file lacks the
// item, the report names it, and the strip is bucketed all the same.
TEST_F(FgTest, MeshDataWritesThatOnlyReport)
{
    struct {
        long write;   // which write of nsort fails: 1-6 extents, 7-8 rows and cols, 11 on the offsets
        const char* report;
        size_t lost;
    } cases[] = {
        {1, "ERROR: writing extents: ", 8},
        {8, "\n ERROR: error writing mesh data: ", 2},
        {12, "\n Warning: Error writing mesh offsets: ", 2},
    };
    // The sizes lost tell the items apart: write 1 is an 8-byte extent, write 8 a 2-byte grid
    // dimension and write 12 the 2-byte offset of the second cell.
    for (const auto& c : cases) {
        reset_run();
        run.ext = Extents{0, 0, 10, 10, 1, 9};
        DList* list = point_list({{1, 1, 1, 0}, {9, 9, 1, 0}, {5, 1, 1, 0}, {1, 9, 1, 0}, {9, 1, 1, 0}});
        run.work_count = list->count;
        testing::internal::CaptureStderr();
        inject_write_fail(c.write);
        CellTable* quad = nsort(run, list);
        // Cleared straight after the call: this test runs nsort in its own process, where a
        // pending failure could hit a later write.
        inject_write_fail(0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find(c.report), 0u) << err;
        const int cells = run.grid.rows * run.grid.cols;
        ASSERT_EQ(quad->count, cells) << c.report;
        int total = 0;
        for (int q = 0; q < quad->count; ++q) total += cell_at(quad, q)->count;
        EXPECT_EQ(total, 5) << c.report;
        free_all(quad);
        // A failed item is left out and not padded, so the file is shorter by exactly its size.
        EXPECT_EQ(read_bytes(root.data("abm0.dta")).size(), 58u + 2 * cells - c.lost) << c.report;
    }
}

} // namespace
