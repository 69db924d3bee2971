// Fault segments across the project's boundary.
//
// The boundary check removes every edge that crosses a boundary segment, a
// fault edge too, so a fault segment that runs out over the boundary would
// be held on neither side of it. Such a segment is cut where it crosses the
// boundary, at a vertex on the segment (x and y where the two segments
// meet, z interpolated along the fault segment), and the vertex becomes a
// point of the strip whose window holds it: the pieces on both sides are
// then ordinary fault segments, and each ends on the boundary instead of
// crossing it. A vertex is computed from the segment with its ends in
// coordinate order, so every strip that meets the segment computes the
// same bits. On a closed boundary line the vertex is rounded to the
// ring's inside (or onto the segment's line), so the triangles inside the
// boundary that meet it are clear of the boundary by the exact test.
#pragma once
#include <vector>

#include "list.h"
#include "run.h"
#include "types.h"

// The project's boundary segments for the cuts, read from "bnd.dta" (none
// when the project has no boundary file or no fault file). Cannot fail:
// what the file holds that cannot be read was logged by the caller's count.
std::vector<BoundarySeg> boundary_segments(const ProjectContext& ctx);

// The vertices where fault segment a-b properly crosses a segment of bnd,
// in order from a to b; none where the two only touch or overlap. Cannot
// fail.
std::vector<PointRecord> boundary_cuts(const std::vector<BoundarySeg>& bnd, const PointRecord& a,
                                       const PointRecord& b);

// For the strip of windows lo_w to hi_w: appends the boundary cut vertices
// of the project's fault segments that lie in its windows to points
// (widening run.ext) and keeps them in run.held_cuts, which chk_for_faults
// and span_pieces read. Ends through fatal_err "Out of RAM: chk_for_faults"
// when memory runs out.
void boundary_points(RunState& run, int lo_w, int hi_w, DList* points);

// True when v (x and y) is one of the cut vertices run.held_cuts. Cannot
// fail.
bool holds_cut(const RunState& run, const PointRecord& v);
