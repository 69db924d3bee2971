// Where the grid's nodes lie: the lattice over a surface.
//
// Nodes sit at whole multiples of the spacing, the same along x and y, with
// rotation 0: node (i, j) at (x0 + j s, y0 + i s), row 0 the southernmost,
// so that grids of one spacing from different runs share their nodes. The
// lattice is the smallest such one that covers every triangle of the
// surface, with at least two nodes each way.
#pragma once
#include <string>

#include "grid_file.h"
#include "surface_file.h"

// The plan extent of the surface's triangles and what it says of density.
struct SurfaceExtent {
    double xmin, ymin, xmax, ymax;
    double area;       // sum of the triangles' areas
    long used_points;  // points that are a corner of some triangle
};

// Extent of s's triangles. The surface must hold a triangle. Cannot fail.
SurfaceExtent surface_extent(const Surface& s);

// Half the mean distance between the surface's points (from its area and
// its points), rounded down to 1, 2, 2.5 or 5 times a power of ten, and
// made coarser in the same steps until the lattice fits the 16-bit node
// counts. Cannot fail.
double auto_spacing(const SurfaceExtent& e);

// Fills h (origin, spacings, node counts; rotation 0; no-data declared as
// GRID_NO_DATA) for spacing s over e. Returns false, with why set, when s is
// not a positive number or the lattice needs more than GRID_MAX_NODES nodes
// one way. Cannot fail otherwise.
bool plan_lattice(const SurfaceExtent& e, double s, GridHeader& h, std::string& why);
