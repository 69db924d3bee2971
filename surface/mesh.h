// The surface under construction: triangles as flat index arrays that the
// stages of `surface` change in place.
//
// Corner k of triangle t is tri[3t + k], counter-clockwise; the edge from
// corner k to corner k + 1 has the neighbour nbr[3t + k] (-1 on the outline)
// and the flags flag[3t + k]. Invariant between stages: every live
// triangle is counter-clockwise (exact orient2d), links are mutual between
// live triangles and carry the same flags on both sides, and no live
// triangle names a dead one. Dead triangles stay in the arrays until
// to_surface compacts them away.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "surface_file.h"

struct Vec2 {
    double x, y;
};

struct Mesh {
    std::vector<SurfacePoint> pts;
    std::vector<int32_t> tri, nbr;
    std::vector<uint8_t> flag;
    std::vector<uint8_t> dead;   // per triangle
    std::vector<int32_t> vt;     // per point: a triangle that held it last (a hint; -1: none)

    int32_t triangles() const { return static_cast<int32_t>(tri.size() / 3); }
    const SurfacePoint& corner(int32_t t, int k) const { return pts[tri[3 * t + k]]; }
};

// Links the triangles of m.tri (m.nbr, m.flag and m.dead made fresh):
// triangles sharing an edge in opposite directions become neighbours.
// Cannot fail; an edge held by more than two triangles is not the caller's
// to give (the project model refuses such a TIN).
void link_mesh(Mesh& m);

// Takes point v out: its triangles die and the hole they leave is filled
// again from the ring of its neighbours, by ears that keep the empty-circle
// rule where the ring allows it. A point on the outline whose ring does not
// let it go as an ear leaves its hole open. Returns the number of new
// triangles. Cannot fail.
int remove_point(Mesh& m, int32_t v);

// Fills the holes of the surface: faces inside it that are no triangle
// (gaps that the strips' seams left), each by ears that keep the
// empty-circle rule, where may_fill(polygon) agrees (the polygon's points
// counter-clockwise). A hole across which one of chords runs (an edge of
// the TIN that no triangle holds, between two points of its outline) is
// cut along it first and each part is a hole of its own, so the chord
// becomes an edge of the surface. A hole whose outline touches itself, or
// that no ear fits, stays open. Returns the number of holes (or parts)
// filled. Cannot fail.
int fill_holes(Mesh& m, const std::function<bool(const std::vector<int32_t>&)>& may_fill,
               const std::vector<std::pair<int32_t, int32_t>>& chords = {});

// Points every m.vt entry at a live triangle of its point (-1: none).
// Cannot fail.
void refresh_hints(Mesh& m);

// The live triangles round v in star, in counter-clockwise order when it
// is closed. True when they close round it (v off the outline). Cannot fail.
bool star_of(const Mesh& m, int32_t v, std::vector<int32_t>& star);

// True when an edge of a live triangle joins a and b. Cannot fail.
bool joined(const Mesh& m, int32_t a, int32_t b);

// Joins p to q by one edge with the flags `flag` in place of the chain
// p, inner..., q of edges along it: the triangles round the inner points
// die, and the hole they leave, cut by p-q into two polygons, is filled
// again on each side by ears that keep the empty-circle rule. Where the
// hole is not one simple loop through p and q, or holds a point that is
// on no side of it, the inner points go one at a time from p, each star
// cut by p and the point after it. A point stays
// where that cannot be done soundly: on the outline, p-(next) not inside
// its hole (a side across it, a point of the loop on it), or a side no
// ears fill; it and those after it stay, and the mesh is as before for
// them. Returns the number of inner points taken out (all of them: p-q is
// one edge). Cannot fail.
std::size_t restore_segment(Mesh& m, int32_t p, int32_t q, const std::vector<int32_t>& inner, uint8_t flag);

// Makes point v (not yet a corner of a live triangle) a vertex of the
// surface: the live triangle that holds it splits in three, or, where v lies
// on one of its edges, that edge's two triangles split in two each (the
// edge's halves keep its flags). Where no live triangle holds it, one
// triangle a-v-b joins it to the nearest outline edge a-b that allows it:
// the new sides cross or touch no edge, the triangle holds no point, and
// may_add(a, v, b) agrees. Then Lawson flips from the new triangles' outer
// sides restore the empty-circle rule round it, never flipping an edge
// marked with one of the `fixed` flags. False, changing nothing, where v
// lies on a corner or no triangle can take it. Cannot fail.
bool insert_point(Mesh& m, int32_t v, uint8_t fixed, const std::function<bool(int32_t, int32_t, int32_t)>& may_add);

// Closes the bays of the outline: while an outline edge a-b has, on its
// open side, a point c of `points` that makes a triangle a-c-b whose new
// sides cross or touch no live edge, that holds none of `points` and that
// may_add(b, a, c) accepts, the one of those whose circle holds no other
// is joined to it; the new triangles' outline edges are tried in turn.
// Only points within a few edge lengths of a-b are asked. Then Lawson
// flips from the new triangles, never flipping an edge marked with one of
// the `fixed` flags. Returns the number of triangles added. Cannot fail.
long close_bays(Mesh& m, const std::vector<int32_t>& points, uint8_t fixed,
                const std::function<bool(int32_t, int32_t, int32_t)>& may_add);

// Kills every live triangle for which keep(t) is false; their neighbours'
// edges become outline with the flags or_flags added. Cannot fail.
template <class Keep> void clip_mesh(Mesh& m, Keep keep, uint8_t or_flags);

// Lawson flips until every edge not marked with one of the `fixed` flags
// and not on the outline passes the exact empty-circle test. Returns the
// number of flips. Cannot fail.
long make_delaunay(Mesh& m, uint8_t fixed);

// Lawson flips over the seams: from every edge of a triangle whose corners
// lie in more than one strip (strip[point], -1 for a point of no strip),
// an edge is flipped while the empty-circle test fails, as long as one of
// its two triangles spans strips and its flags hold none of `fixed`. The
// strips' own ground stays as the strips made it; along the seams no long
// hull side of a strip survives as a row of slivers. Returns the number of
// flips. Cannot fail.
long seam_delaunay(Mesh& m, const std::vector<int32_t>& strip, uint8_t fixed);

// Peels from the outline inwards every triangle that has an edge longer
// than limit (plan length), until the outline holds none. Returns the number
// of triangles removed. Cannot fail.
long peel_long(Mesh& m, double limit);

// The live triangles and the points they use, renumbered in their order.
// Cannot fail.
Surface to_surface(const Mesh& m);

// --- template body ---

void kill_triangle(Mesh& m, int32_t t, uint8_t or_flags);

template <class Keep> void clip_mesh(Mesh& m, Keep keep, uint8_t or_flags)
{
    std::vector<int32_t> drop;
    for (int32_t t = 0; t < m.triangles(); ++t)
        if (!m.dead[t] && !keep(t)) drop.push_back(t);
    for (int32_t t : drop) kill_triangle(m, t, or_flags);
}
