// Quad bucketing: the strip's points sorted into a regular grid of cells.
//
// The quad table is a crt_lol table of rows x cols Cells in one block,
// chained in block order. Cell c = row * cols + column; row 0 starts at
// ymin, column 0 at xmin, so table order is row by row from the bottom, each
// row from left to right. A cell's list holds Links whose data are the
// PointRecords lying in the cell, in order of arrival; the cell's payload
// and mark are unused. After nsort the points are numbered in table order
// (cell by cell, each cell's list in order) from 0: point i is the strip's
// network node i.
//
// The grid is sized from the strip's Extents as they stand when nsort runs
// (widened by 0.1 %, so the largest coordinate falls inside the last cell)
// and is kept in run.grid until the next strip's nsort.
#pragma once
#include <string>

#include "list.h"
#include "run.h"

// The grid for a strip of count points at density points per cell over the
// extents e. Always at least 1 row and 1 column, rows x cols at most
// MAX_CELLS, and never a division by zero: a zero extent gives one line of
// cells with cell size 0 across it. Cannot fail.
QuadGrid size_grid(long count, int density, const Extents& e);

// The cell number of (x, y) in grid g, or -1 when the position lies outside
// the grid. Along an axis of cell size 0 every position is in line 0.
// Cannot fail.
int quad_cell(const QuadGrid& g, double x, double y);

// The strip mesh data file of strip k ("<dir><id>m<k>.dta"). Cannot fail.
std::string strip_data_file(const ProjectContext& ctx, int k);

// Buckets the strip's points into a new quad table and returns it. Consumes
// the list (links and header freed; the records move into the cells, a
// duplicate of an earlier point at the same x, y is freed), adjusts
// run.work_count, sets run.grid, writes the strip mesh data file of strip
// run.strip and shows "DONE." on status line 2. Ends through fatal_err when
// the file cannot be opened or its counts written, or memory runs out.
CellTable* nsort(RunState& run, DList* points);

// Puts a filler point (z = 1e50) into every empty cell that lies between two
// occupied cells of the same grid line across the cut axis: the columns when
// run.cut_axis is 0, the rows when it is 1. Raises run.work_count per filler.
// Ends through fatal_err "Out of RAM" / "Unable to append pt to empty quad".
void fill_gaps(RunState& run, CellTable* quad, int rows, int cols, double cell_w, double cell_h);

// Frees a quad table: every cell's links, the cell block and the header (the
// points are not touched). Cannot fail.
void free_quads(CellTable* quad);
