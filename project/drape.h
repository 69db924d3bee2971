// Draping a plan segment onto the elevation grid.
//
// The walk starts in the cell that holds the segment's western end and
// moves east, north or south from cell to cell; wherever the segment leaves
// a cell it is cut, the cut point gets its height along the edge crossed,
// and the piece up to the cut is written as a DXB 3D line. The last piece
// ends at the segment's end, whose height comes from the cell holding it.
// Pieces are written in walk order, each starting where the last ended;
// zero-length pieces are written as they arise.
//
// Only x and y of the points are compared; a cross product below 1e-10 in
// magnitude counts as collinear. The tolerances and formulas are part of the
// output and are kept as they are.
#pragma once
#include "geom.h"
#include "grid.h"
#include "types.h"

struct DosFile;

// Crossing code of segment a-b with c-d: 0 none, 1 they cross or touch at
// one point, 2 both c and d lie on a-b. Cannot fail.
int edge_cross(const PointRecord& a, const PointRecord& b, const PointRecord& c, const PointRecord& d);

// a x + b y + c = 0 through p and q.
struct LineCoef {
    double a, b, c;
};
LineCoef line_coef(const PointRecord& p, const PointRecord& q);

// Sets x.x and x.y to the meeting point of line a-b with line c-d (z left
// alone). Parallel lines give infinities or NaNs: callers test first.
void line_meet(const PointRecord& a, const PointRecord& b, const PointRecord& c, const PointRecord& d,
               PointRecord& x);

// Sets x.z by interpolation along p-q at x's plan distance from p.
void edge_z(const PointRecord& p, const PointRecord& q, PointRecord& x);

// Sets q.z to the height at q of the plane through p1, p2, p3 (which must
// not lie on one line).
void plane_z(const PointRecord& p1, const PointRecord& p2, const PointRecord& p3, PointRecord& q);

// Sets p.z from the cell: the higher of the two triangulations of the cell
// (diagonal c1-c3 and diagonal c0-c2).
void cell_elev(const GridCell& cell, PointRecord& p);

// What drape_segment did with a segment.
enum { DRAPE_OFF_GRID = 0, DRAPE_DRAWN = 1, DRAPE_GAPS = 2 };

// Drapes A-B and writes its pieces to out; A and B are changed (exchanged
// so that the walk runs east, moved to the grid where the start lies off
// it, given heights). Returns DRAPE_DRAWN when drawn, DRAPE_OFF_GRID when
// no part of the segment lies on the grid (nothing written), DRAPE_GAPS when
// pieces were left out because a grid that declares a no-data elevation
// has no height for one of their ends: a height from a cell counts only
// when none of the cell's four nodes is no-data, one along a cell edge only
// when neither of the edge's nodes is. A failed write ends through fatal_err
// ("Error Writing to binary file"), a node that cannot be read as
// get_node_elev does.
int drape_segment(PointRecord& A, PointRecord& B, DosFile* out, GridFile& g, const GridHeader& h);
