// Node heights from the surface's triangles, a band of node rows at a time.
//
// A node takes the height of the plane through the triangle that holds it,
// found exactly: the node (x0 + j s, y0 + i s) belongs to a triangle when no
// orient2d of it against the triangle's edges is negative, so a node on an
// edge or a corner is held by every triangle there (their planes agree on
// it). A node no triangle holds keeps the grid's no-data elevation.
//
// Each triangle is scanned row by row over the rows it spans: a node range
// found from the edges in floating point, whose ends (and the nodes just
// beyond them) are then settled by the exact test; the triangle being
// convex, every node between two held ones is held.
#pragma once
#include <cstdint>
#include <vector>

#include "dos_vector.h"
#include "grid_file.h"
#include "surface_file.h"

struct Raster {
    const Surface* s = nullptr;
    GridHeader h{};
    DosVec<int32_t> order;    // triangles by their first node row
    DosVec<int32_t> row_lo;   // first node row of each triangle
    DosVec<int32_t> row_hi;   // last (row_lo > row_hi: none)
    DosVec<int32_t> active;   // triangles that reach the current band
    std::size_t next = 0;          // next of order to become active
    double z_lo = 0, z_hi = 0;     // lowest and highest node height so far
    bool any = false;              // some node got a height
};

// Prepares the scan of s over the lattice h. Throws std::bad_alloc when
// the suite's heap refuses a block.
void raster_begin(Raster& r, const Surface& s, const GridHeader& h);

// Fills node rows i0 .. i1 - 1 (bands must come in order, from row 0) into
// z, (i1 - i0) x node_cols elevations. Cannot fail.
void raster_band(Raster& r, int i0, int i1, double* z);
