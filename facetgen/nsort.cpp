/*
 * Sorts a strip's points into a grid of cells and writes the head of the strip's data file. nsort
 * drives it: size_grid fits the grid to run.ext, each point moves from the list to the cell it
 * lies in, fill_gaps puts filler points into empty cells between occupied ones, and the points are
 * then numbered cell by cell. The numbering has to come last, since dropped duplicates and added
 * fillers both shift it. run.work_count follows both changes.
 */
#include "nsort.h"
#include "runlog.h"

#include <cmath>

#include "dos_file.h"
#include "dos_mem.h"
#include "dos_sys.h"
#include "fatal.h"
#include "geom.h"
#include "pfile.h"
#include "tin.h"

namespace {

// The floored cell coordinate v / size along one axis of count cells, or -1
// outside. A cell size of 0 means the whole axis is one line of cells.
int axis_cell(double v, double size, int count)
{
    // The negated tests here and below also catch NaN, which would pass a plain size <= 0 or q <
    // 0.
    if (!(size > 0)) return 0;
    double q = std::floor(v / size);
    if (!(q >= 0) || q >= count) return -1;
    return dbl_to_int(q);
}

// Turns the -1 of axis_cell into 0, so that nsort has a cell for every point.
int clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

} // namespace

// No separator is added, so ctx.dir must end in one: "\qorv\data\", "abc" and 2 give
// "\qorv\data\abcm2.dta".
std::string strip_data_file(const ProjectContext& ctx, int k) { return ctx.dir + ctx.id + "m" + std::to_string(k) + ".dta"; }

// Aims at one cell per density points, roughly square. With 999 points, density 10 and extents of
// 1000 by 500, n is 100, rows = ceil(sqrt(0.5 * 100)) = 8 and cols = ceil(100 / 8) = 13. density
// must not be 0.
QuadGrid size_grid(long count, int density, const Extents& e)
{
    QuadGrid g;
    long n = (count + 1) / density;
    if (n < 1) n = 1;
    if (n > MAX_CELLS) n = MAX_CELLS;
    // The extra 0.1 % keeps a point on the upper edge inside the last cell: for a width of 1000 in
    // 13 columns cell_w is 77, and 1000 / 77 floors to 12.
    g.dx = (e.xmax - e.xmin) + 0.001 * (e.xmax - e.xmin);
    g.dy = (e.ymax - e.ymin) + 0.001 * (e.ymax - e.ymin);
    g.xmin = e.xmin;
    g.ymin = e.ymin;

    double rows;
    if (g.dx > 0) rows = std::ceil(std::sqrt(g.dy / g.dx * n));
    else rows = g.dy > 0 ? n : 1;   // one column of cells
    if (!(rows >= 1)) rows = 1;
    if (rows > MAX_CELLS) rows = MAX_CELLS;
    double cols = g.dx > 0 ? std::ceil(n / rows) : 1;
    if (cols < 1) cols = 1;
    // Rounding both counts up can push the product past the limit, so the columns give way.
    if (rows * cols > MAX_CELLS) cols = std::floor(MAX_CELLS / rows);
    g.rows = static_cast<int16_t>(rows);
    g.cols = static_cast<int16_t>(cols);
    g.cell_w = g.dx / g.cols;
    g.cell_h = g.dy / g.rows;
    return g;
}

// Unlike nsort, which clamps, this returns -1 for a position outside the grid.
int quad_cell(const QuadGrid& g, double x, double y)
{
    int row = axis_cell(y - g.ymin, g.cell_h, g.rows);
    int col = axis_cell(x - g.xmin, g.cell_w, g.cols);
    if (row < 0 || col < 0) return -1;
    return row * g.cols + col;
}

void free_quads(CellTable* quad)
{
    if (!quad) return;
    // The lists go first, as cell_at still needs the table.
    for (int c = 0; c < quad->count; ++c) clear_list(cell_at(quad, c));
    dos_free(quad->first);
    dos_free(quad);
}

// In each line, only gaps between the first and last occupied cell are filled, each with one point
// at the cell's centre. Counts of 0, 2, 0, 0, 1, 0 get fillers at positions 2 and 3; the empty
// ends stay empty.
void fill_gaps(RunState& run, CellTable* quad, int rows, int cols, double cell_w, double cell_h)
{
    // The lines across the cut axis: columns when the strips cut x, rows
    // when they cut y. Cell (line m, position r) of either kind.
    bool by_column = run.cut_axis == 0;
    int lines = by_column ? cols : rows;
    int length = by_column ? rows : cols;
    auto cell_no = [&](int m, int r) { return by_column ? r * cols + m : m * cols + r; };

    for (int m = 0; m < lines; ++m) {
        int first = -1, last = -1;
        for (int r = 0; r < length; ++r) {
            if (cell_at(quad, cell_no(m, r))->count > 0) {
                if (first < 0) first = r;
                last = r;
            }
        }
        if (first < 0 || first == last) continue;
        for (int r = first + 1; r < last; ++r) {
            Cell* cell = cell_at(quad, cell_no(m, r));
            if (cell->count > 0) continue;
            // Point numbers are 16-bit: a strip cannot outgrow them.
            if (run.work_count >= MAX_CELLS) fatal_err("Too many points in strip (at most 32767): fill_gaps");
            auto* p = dos_new<PointRecord>();
            if (!p) fatal_err("Out of RAM");
            int col = by_column ? m : r;
            int row = by_column ? r : m;
            p->x = col * cell_w + cell_w / 2 + run.ext.xmin;
            p->y = row * cell_h + cell_h / 2 + run.ext.ymin;
            p->z = FILLER_Z;
            if (!app_node(p, cell)) fatal_err("Unable to append pt to empty quad");
            ++run.work_count;
        }
    }
}

// Takes over points: its links and header are freed here, its records pass to the returned table
// or are freed as duplicates. run.work_count must already include them.
CellTable* nsort(RunState& run, DList* points)
{
    std::string name = strip_data_file(run.ctx, run.strip);
    DosFilePtr f(dos_fopen(name, "wb"));
    if (!f) fatal_err("ERROR: Unable to open mesh.dta");

    const Extents& e = run.ext;
    for (double v : {e.xmin, e.ymin, e.xmax, e.ymax, e.zmin, e.zmax})
        if (!put_f64(f.get(), v)) dos_perror("ERROR: writing extents");

    QuadGrid g = size_grid(points->count, run.cell_density, e);
    run.grid = g;
    int rows = g.rows, cols = g.cols;
    bool ok = put_i16(f.get(), g.rows);
    // The write stands before && so that it is tried even after a failed one.
    ok = put_i16(f.get(), g.cols) && ok;
    if (!ok) dos_perror("\n ERROR: error writing mesh data");
    if (!put_i16(f.get(), static_cast<int16_t>(run.strip_count)) || !put_i32(f.get(), points->count))
        fatal_err("Error writing mesh data");

    int ncells = rows * cols;
    CellTable* quad = new_lol(ncells);
    if (!quad) fatal_err("FATAL ERROR: Memory allocation: nsort,crt_lol");

    DLink* link = points->first;
    for (int k = 0; link && k < points->count; ++k) {
        auto* p = static_cast<PointRecord*>(link->data);
        int row = clamp(axis_cell(p->y - e.ymin, g.cell_h, rows), rows - 1);
        int col = clamp(axis_cell(p->x - e.xmin, g.cell_w, cols), cols - 1);
        Cell* cell = cell_at(quad, row * cols + col);
        const PointRecord* dup = nullptr;
        int j = 0;
        // Only the point's own cell is searched, so near points on two sides of a cell border both
        // stay.
        for (Link* q = cell->first; q && j < cell->count; q = q->next, ++j) {
            if (pt_near(static_cast<PointRecord*>(q->data), p, 1e-20)) {
                dup = static_cast<PointRecord*>(q->data);
                break;
            }
        }
        if (dup) {
            log_add("duplicate points left out", 1);
            if (dup->z != p->z) log_add("duplicates with a different height (the first kept)", 1);
            dos_free(p);
            --run.work_count;
        } else if (!app_node(p, cell)) {
            fatal_err("Memory Allocation Error : nsort, app_node");
        }
        DLink* next = link->next;
        dos_free(link);
        link = next;
    }
    points->count = 0;
    points->first = points->last = nullptr;

    fill_gaps(run, quad, rows, cols, g.cell_w, g.cell_h);

    // t is the number of the cell's first point: cells holding 2, 0 and 3 points get offsets 0, 2
    // and 2.
    int t = 0;
    int number = 0;
    for (int c = 0; c < ncells; ++c) {
        Cell* cell = cell_at(quad, c);
        if (!put_i16(f.get(), static_cast<int16_t>(t))) dos_perror("\n Warning: Error writing mesh offsets");
        t += cell->count;
        int j = 0;
        for (Link* q = cell->first; q && j < cell->count; q = q->next, ++j) {
            static_cast<PointRecord*>(q->data)->num = static_cast<int16_t>(number);
            show_progress(run.status, 2, number);
            ++number;
        }
    }
    f.reset();
    set_status(run.status, 2, "DONE.");
    dos_free(points);
    return quad;
}
