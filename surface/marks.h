// What each point of the TIN is and what each edge stands on: survey
// points, vertices placed on a breakline and filler points; breakline and
// boundary edges; which placed vertices a breakline segment can do without;
// the triangles a closed boundary keeps.
#pragma once
#include <cstdint>
#include <vector>

#include "inputs.h"
#include "mesh.h"
#include "project_tin.h"

// Kind of every TIN point: SPK_SURVEY when its x, y are a point file
// line's, SPK_BREAKLINE when it lies on a breakline segment (to rounding),
// else FILLER. Cannot fail.
inline constexpr uint8_t FILLER = 0xff;
std::vector<uint8_t> point_kinds(const ProjectTin& tin, const SurveyIndex& survey, const std::vector<Polyline>& faults);

// Sets SEF_BREAKLINE on every edge along a breakline (the TIN's own fault
// edges, and edges whose two ends lie on one segment of a fault line) and
// SEF_BOUNDARY on every edge whose two ends lie on one boundary segment.
// Cannot fail.
void mark_edges(Mesh& m, const ProjectTin& tin, const std::vector<Polyline>& faults,
                const std::vector<Polyline>& boundary);

// The TIN's edges along a breakline, each once as (smaller, larger id): its
// own fault edges, and edges whose two ends lie on one segment of a fault
// line (as mark_edges tells them, from the points' kinds in m). Cannot fail.
std::vector<std::pair<int32_t, int32_t>> breakline_edges(const Mesh& m, const ProjectTin& tin,
                                                         const std::vector<Polyline>& faults);

// A breakline segment as the TIN holds it, cut at vertices placed on it:
// p and q are points that stay (the segment's own ends, or placed vertices
// needed for another reason), inner the placed vertices between them in
// order from p, each joined to the next.
struct PlacedRun {
    int32_t p, q;
    std::vector<int32_t> inner;
};

// The runs of the mesh's live points along the breaklines' segments that
// may be joined again as one edge each. A placed vertex stays (ends a run)
// where it lies on a boundary segment (the surface is clipped there), on
// more than one breakline segment (breaklines crossing, or a breakline's
// own vertex), within the match tolerance of its segment's ends, or on
// the outline; a gap in the chain ends the runs on either side of it.
// Cannot fail.
std::vector<PlacedRun> placed_runs(const Mesh& m, const std::vector<Polyline>& faults,
                                   const std::vector<Polyline>& boundary);

// True when the hole polygon (points of m, counter-clockwise) may be filled:
// no segment of the lines enters it (an end or the middle strictly inside,
// or a crossing of its sides) and no point of pts lies strictly inside it.
// Cannot fail.
bool hole_may_fill(const Mesh& m, const std::vector<int32_t>& poly, const std::vector<std::vector<Polyline>>& lines,
                   const std::vector<SurfacePoint>& pts);

// True when triangle t lies inside the closed boundary polygons (even-odd
// over all of them, so a polygon inside another is a hole) and none of its
// edges crosses one of their sides. With no closed polygon every triangle
// is inside. Cannot fail.
struct Clip {
    std::vector<Polyline> rings;   // the closed boundary lines
};
bool inside_clip(const Clip& clip, const Mesh& m, int32_t t);

// True when (x, y) lies inside the closed boundary polygons (even-odd, exact
// orientation), or there is none. Cannot fail.
bool inside_rings(const Clip& clip, double x, double y);

// True when the triangle a-b-c of m's points lies inside the clip (as
// inside_clip) and none of its sides crosses or touches a segment of the
// lines other than at its own corners. Cannot fail.
bool triangle_clear(const Clip& clip, const Mesh& m, int32_t a, int32_t b, int32_t c,
                    const std::vector<Polyline>& lines);
