// Fault segments that run from one strip into another.
//
// A strip is built from its windows alone, so a fault segment whose ends lie
// in different strips has no edge in either. Such a segment is cut where it
// crosses the strip's window edge, at a vertex on the segment (x or y the
// edge, the other coordinate and z interpolated linearly along the
// segment), and the vertex becomes a point of both strips: the piece inside
// each strip is then an ordinary fault segment of that strip, and the seam
// join meets the two copies of the vertex, which carry the same x, y and z
// bits. A segment that crosses several strips gets a vertex at every strip
// edge it crosses.
//
// A vertex's window is the point partition's own (window_of over the plan);
// the cut vertex is computed from the segment with its lower-window end
// first, so the strips on both sides of an edge compute the same vertex.
#pragma once
#include <vector>

#include "list.h"
#include "run.h"
#include "types.h"

// The vertex where segment a-b crosses the line at coordinate edge of axis
// (0: x = edge, 1: y = edge); a is the end in the lower window. Its axis
// coordinate is edge itself, the parameter along the segment kept to
// [0, 1]. Cannot fail.
PointRecord cut_vertex(const PointRecord& a, const PointRecord& b, int axis, double edge);

// The pieces of the project's fault segments that cross an edge of the
// strip of windows lo_w to hi_w of the plan (run.plan_lo, step and count
// along run.cut_axis): every piece runs between a fault vertex inside the
// strip or a cut vertex on its edge. Cannot fail (a project without a fault
// file has none).
struct SpanPiece {
    PointRecord a, b;
    bool cut_a, cut_b;   // the end is a cut vertex (else a fault vertex)
};
std::vector<SpanPiece> span_pieces(const RunState& run, int lo_w, int hi_w);

// For the strip of windows lo_w to hi_w: appends the cut vertices of its
// spanning pieces to the strip's point list (widening run.ext) and the
// pieces to the strip's fault sub-file, written so that they read back as
// the same doubles; sets run.have_faults when it writes any. Ends through fatal_err "error writing to fault file"
// or the list's own stop when memory runs out.
void span_faults(RunState& run, int lo_w, int hi_w, DList* points);
