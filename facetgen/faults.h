// Fault lines forced into the network during Pass 1.
//
// The strip's fault sub-file ("\qorv\data\<id>f<k>.txt", written by
// chk_for_faults) holds polylines: "S" and the first vertex "%lf %lf %lf",
// then each further vertex after a blank. Every vertex must coincide, within
// 0.001 in x and y, with a survey point of its own quad cell; each segment
// becomes a pair of locked edges (ring slot in its octant, mark 16) that the
// octant search never replaces and that win every crossing.
#pragma once
#include <vector>

#include "cross.h"
#include "list.h"
#include "run.h"
#include "types.h"

// Forces every fault segment of strip run.strip and returns the segments
// (their ends apart). A strip without a fault
// sub-file has no faults; one that exists but cannot be opened ends through
// fatal_err "Unable to open fault file". A vertex without its survey point:
// fatal_err "Unable to find duplicate point in quad".
std::vector<FaultPiece> read_faults(const RunState& run, CellTable* network, CellTable* quad);

// After purge_links: every fault segment of pieces becomes an edge locked
// at both ends (mark 16), also where Pass 1 lost it to another fault
// segment in the same octant; a segment that runs through a point of the
// strip is held as the chain through it. Returns the index of the locked
// edges for check_edge. Ends through insbyang's fatal errors when memory
// runs out.
FaultIndex hold_faults(CellTable* network, const std::vector<FaultPiece>& pieces);

// The quad cell of the strip's grid that holds v, or -1 outside
// the grid. Cannot fail.
int quad_of(const QuadGrid& grid, const PointRecord* v, const CellTable* quad);

// The first survey point of quad cell c within 0.001 of v in x and y. Ends
// through fatal_err "Unable to find duplicate point in quad" when there is
// none or c is outside the grid (the run log names the project's fault file
// line the vertex came from).
PointRecord* find_quad_pt(const ProjectContext& ctx, const PointRecord* v, const CellTable* quad, int c);

// Locks the edge from node to pt in pt's octant slot (mark 16), whatever
// the slot held; nothing when the two lie within 0.0001 of each other.
// Cannot fail.
void force_fault_edge(Cell* node, PointRecord* pt);

