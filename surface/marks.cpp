/*
 * Tells what TIN points and mesh edges lie on, and answers the geometric questions asked before
 * triangles are added, kept or joined. point_kinds comes first: the edge tolerances,
 * breakline_edges and placed_runs all read the kind stored with each mesh point. Mesh and TIN must
 * number their points alike, since ids taken from the mesh index the TIN's rings and the other way
 * round. Nearness to a line is judged with small tolerances, while inside and crossing questions
 * go to the orientation and crossing predicates. The functions keep no state between calls, and
 * only mark_edges changes the mesh.
 */
#include "marks.h"

#include <algorithm>
#include <cmath>

#include "parts.h"
#include "predicates.h"

namespace {

// Distance from p to the segment a-b.
double seg_dist(double px, double py, const PolyVertex& a, const PolyVertex& b)
{
    // Projects p on the segment's line and clamps the parameter, so beyond an end the distance is
    // that to the end itself. With a = (0,0), b = (10,0) and p = (13,4), t is 1.3, clamped to 1,
    // and the result is hypot(3,4) = 5. A segment of zero length has l2 = 0; t stays 0 then and
    // the distance is that to a.
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// A placed vertex lies on its segment up to the rounding of its
// coordinates (computed, or carried as six-decimal text).
double placed_tol(double x, double y) { return 1e-6 + 1e-9 * std::max(std::fabs(x), std::fabs(y)); }

// The tolerance within which a fault vertex stands for a survey point.
constexpr double MATCH_TOL = 0.001;

// True when both ends lie on one segment of one of the lines.
bool along(const std::vector<Polyline>& lines, const SurfacePoint& p, const SurfacePoint& q, double tol_p,
           double tol_q)
{
    // One segment must hold both ends. An edge from a point on one segment to a point on the next,
    // past the vertex between them, is not along the line, even when the two segments are in one
    // direction.
    for (const Polyline& l : lines)
        for (std::size_t i = 0; i + 1 < l.size(); ++i) {
            const PolyVertex &a = l[i], &b = l[i + 1];
            const double lo_x = std::min(a.x, b.x), hi_x = std::max(a.x, b.x);
            const double lo_y = std::min(a.y, b.y), hi_y = std::max(a.y, b.y);
            // The box tests use the larger tolerance, so they only pass over segments that the
            // distance tests below would refuse as well.
            const double tol = std::max(tol_p, tol_q);
            if (std::max(p.x, q.x) < lo_x - tol || std::min(p.x, q.x) > hi_x + tol) continue;
            if (std::max(p.y, q.y) < lo_y - tol || std::min(p.y, q.y) > hi_y + tol) continue;
            if (seg_dist(p.x, p.y, a, b) <= tol_p && seg_dist(q.x, q.y, a, b) <= tol_q) return true;
        }
    return false;
}

// How far an end of an edge along a line may lie from it: a placed vertex
// by rounding, a survey point also by the match tolerance.
double edge_tol(const SurfacePoint& p)
{
    // With a largest coordinate of 500000, placed_tol gives 0.000001 + 0.0005 = 0.000501, so a
    // placed vertex may lie 0.000501 off the line and any other point 0.001501.
    return p.kind == SPK_BREAKLINE ? placed_tol(p.x, p.y) : MATCH_TOL + placed_tol(p.x, p.y);
}

bool tin_fault(const ProjectTin& tin, int32_t a, int32_t b)
{
    // The neighbours of a are ring[ring_start[a]] up to, but not including, ring[ring_start[a +
    // 1]], with fault running parallel to ring. So a must be a point id of the TIN.
    for (int32_t e = tin.ring_start[a]; e < tin.ring_start[a + 1]; ++e)
        if (tin.ring[e] == b) return tin.fault[e] != 0;
    // An edge the TIN does not have, such as one made by a later flip or fill, is no fault edge of
    // its own; only the test against the lines can still find it.
    return false;
}

// Even-odd count of the rings around (x, y) by exact orientation.
bool in_rings(const Clip& clip, double x, double y)
{
    bool in = false;
    for (const Polyline& r : clip.rings)
        for (std::size_t i = 0; i + 1 < r.size(); ++i) {
            const PolyVertex &a = r[i], &b = r[i + 1];
            // An end exactly at height y counts as below it. A ray through a vertex is therefore
            // counted once where the ring passes upward or downward there, and horizontal sides
            // are not counted at all.
            if ((a.y > y) == (b.y > y)) continue;
            const int side = orient2d(a.x, a.y, b.x, b.y, x, y);
            // Counts the sides to the right of the point: an upward side with the point on its
            // left, or a downward side with the point on its right. For (5,5) in the square from
            // (0,0) to (10,10) only the side x = 10 counts, so the point is inside.
            if ((b.y > a.y && side > 0) || (b.y < a.y && side < 0)) in = !in;
        }
    return in;
}

// A position that may come from a line's end or from a mesh point, so that the pieces of a cut
// line can be handled alike.
struct Vertex {
    double x, y;
};

// Strictly inside the polygon (exact orientation; a point on a side is not).
bool in_polygon(const Mesh& m, const std::vector<int32_t>& poly, double x, double y)
{
    bool in = false;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const SurfacePoint &a = m.pts[poly[i]], &b = m.pts[poly[(i + 1) % poly.size()]];
        const int side = orient2d(a.x, a.y, b.x, b.y, x, y);
        // A zero orientation only says that the point is on the side's infinite line; the box test
        // tells whether it is on the side itself. The polygon's own corners end here too, and so
        // are not inside.
        if (side == 0 && std::min(a.x, b.x) <= x && x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= y &&
            y <= std::max(a.y, b.y))
            return false;
        if ((a.y > y) == (b.y > y)) continue;
        if ((b.y > a.y && side > 0) || (b.y < a.y && side < 0)) in = !in;
    }
    return in;
}

} // namespace

bool hole_may_fill(const Mesh& m, const std::vector<int32_t>& poly, const std::vector<std::vector<Polyline>>& lines,
                   const std::vector<SurfacePoint>& pts)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int32_t v : poly) {
        x0 = std::min(x0, m.pts[v].x), x1 = std::max(x1, m.pts[v].x);
        y0 = std::min(y0, m.pts[v].y), y1 = std::max(y1, m.pts[v].y);
    }
    // A cheap box test, so that the exact polygon test runs only for points that could be inside.
    auto near = [&](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    for (const std::vector<Polyline>& set : lines)
        for (const Polyline& l : set)
            for (std::size_t i = 0; i + 1 < l.size(); ++i) {
                const PolyVertex &a = l[i], &b = l[i + 1];
                if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 ||
                    std::min(a.y, b.y) > y1)
                    continue;
                // The line as the TIN holds it: cut at the hole's points
                // that lie on it (vertices placed on a breakline).
                // A piece between two neighbours on the hole's outline is
                // one of its sides (whose midpoint, rounded, may fall a
                // hair inside).
                struct Cut {
                    double t;
                    Vertex at;
                    long k;   // position on the outline, -1: an end of the line
                };
                // The two ends of the segment are always among the cuts, so a segment that meets
                // no hole point is tested as one whole piece.
                std::vector<Cut> cut = {{0.0, {a.x, a.y}, -1}, {1.0, {b.x, b.y}, -1}};
                const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
                for (std::size_t k = 0; k < poly.size(); ++k) {
                    const SurfacePoint& p = m.pts[poly[k]];
                    // The cut takes the mesh point's own coordinates, not its projection. The
                    // pieces then meet the hole's sides exactly at their corners, where a rounded
                    // position could seem to cross a side next to it.
                    if (l2 > 0 && seg_dist(p.x, p.y, a, b) <= placed_tol(p.x, p.y))
                        cut.push_back({((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, {p.x, p.y}, static_cast<long>(k)});
                }
                std::sort(cut.begin(), cut.end(), [](auto& u, auto& w) { return u.t < w.t; });
                const long n = static_cast<long>(poly.size());
                for (std::size_t c = 0; c + 1 < cut.size(); ++c) {
                    const long ku = cut[c].k, kw = cut[c + 1].k;
                    // The outline wraps round: with n = 5, positions 4 and 0 are neighbours, as (4
                    // + 1) % 5 is 0.
                    if (ku >= 0 && kw >= 0 && ((ku + 1) % n == kw || (kw + 1) % n == ku)) continue;
                    const Vertex &u = cut[c].at, &w = cut[c + 1].at;
                    // The midpoint finds a piece that runs between two corners that are not
                    // neighbours: both its ends lie on the outline, so neither is strictly inside.
                    if (in_polygon(m, poly, u.x, u.y) || in_polygon(m, poly, w.x, w.y) ||
                        in_polygon(m, poly, (u.x + w.x) / 2, (u.y + w.y) / 2))
                        return false;
                    for (std::size_t k = 0; k < poly.size(); ++k) {
                        const SurfacePoint &p = m.pts[poly[k]], &q = m.pts[poly[(k + 1) % poly.size()]];
                        // Finds a piece that passes right through the hole with both ends and its
                        // midpoint outside.
                        if (segments_cross(u.x, u.y, w.x, w.y, p.x, p.y, q.x, q.y)) return false;
                    }
                }
            }
    for (const SurfacePoint& p : pts)
        if (near(p.x, p.y) && in_polygon(m, poly, p.x, p.y)) return false;
    return true;
}

std::vector<uint8_t> point_kinds(const ProjectTin& tin, const SurveyIndex& survey, const std::vector<Polyline>& faults)
{
    std::vector<uint8_t> kind(tin.pts.size(), FILLER);
    // Each point on its own: the points in parts at once.
    in_parts(tin.pts.size(), [&](int, std::size_t lo, std::size_t hi) {
        for (std::size_t g = lo; g < hi; ++g) {
            const TinPoint& p = tin.pts[g];
            // The survey is asked first and needs exactly equal coordinates. A survey point that
            // also lies on a breakline stays SPK_SURVEY, which keeps placed_runs from listing it
            // as a vertex that may go.
            if (survey_at(survey, p.x, p.y)) {
                kind[g] = SPK_SURVEY;
                continue;
            }
            const double tol = placed_tol(p.x, p.y);
            for (const Polyline& l : faults)
                for (std::size_t i = 0; i + 1 < l.size() && kind[g] == FILLER; ++i)
                    if (seg_dist(p.x, p.y, l[i], l[i + 1]) <= tol) kind[g] = SPK_BREAKLINE;
        }
    });
    return kind;
}

void mark_edges(Mesh& m, const ProjectTin& tin, const std::vector<Polyline>& faults,
                const std::vector<Polyline>& boundary)
{
    const auto tol = edge_tol;
    // What each edge stands on, from the points and the lines alone: found
    // for the triangles in parts at once, then set on both sides in order.
    std::vector<uint8_t> found(m.flag.size(), 0);
    in_parts(static_cast<std::size_t>(m.triangles()), [&](int, std::size_t lo, std::size_t hi) {
        for (int32_t t = static_cast<int32_t>(lo); t < static_cast<int32_t>(hi); ++t) {
            if (m.dead[t]) continue;
            for (int k = 0; k < 3; ++k) {
                const int32_t a = m.tri[3 * t + k], b = m.tri[3 * t + (k + 1) % 3];
                const int32_t u = m.nbr[3 * t + k];
                // An edge between two triangles is worked out by the one with the lower number, an
                // outline edge by its only triangle. Edge k of triangle t runs from corner k to
                // the next: for t = 4, k = 2 it is entry 14, from tri[14] to tri[12].
                if (u >= 0 && u < t) continue;   // set from the other side
                const SurfacePoint &p = m.pts[a], &q = m.pts[b];
                uint8_t f = 0;
                if (tin_fault(tin, a, b) || (!faults.empty() && along(faults, p, q, tol(p), tol(q)))) f |= SEF_BREAKLINE;
                if (!boundary.empty() && along(boundary, p, q, tol(p), tol(q))) f |= SEF_BOUNDARY;
                found[3 * t + k] = f;
            }
        }
    });
    // The flags are set in a single pass because the triangle across an edge may belong to another
    // part, and two parts would then write the same entry. Flags already on an edge are kept, as
    // new ones are only added.
    for (int32_t t = 0; t < m.triangles(); ++t) {
        if (m.dead[t]) continue;
        for (int k = 0; k < 3; ++k) {
            const uint8_t f = found[3 * t + k];
            const int32_t u = m.nbr[3 * t + k];
            if (f == 0 || (u >= 0 && u < t)) continue;
            m.flag[3 * t + k] |= f;
            if (u >= 0)
                for (int j = 0; j < 3; ++j)
                    if (m.nbr[3 * u + j] == t) m.flag[3 * u + j] |= f;
        }
    }
}

std::vector<std::pair<int32_t, int32_t>> breakline_edges(const Mesh& m, const ProjectTin& tin,
                                                         const std::vector<Polyline>& faults)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (std::size_t g = 0; g < tin.pts.size(); ++g)
        for (int32_t e = tin.ring_start[g]; e < tin.ring_start[g + 1]; ++e) {
            const int32_t a = static_cast<int32_t>(g), b = tin.ring[static_cast<std::size_t>(e)];
            // An edge stands in the rings of both its ends; only the entry in the ring of the
            // smaller id is used.
            if (a > b) continue;
            if (tin.fault[static_cast<std::size_t>(e)]) {
                out.push_back({a, b});
                continue;
            }
            if (faults.empty()) continue;
            const SurfacePoint &p = m.pts[a], &q = m.pts[b];
            // The lines are searched only when an end is a placed vertex. An edge between two
            // survey points is listed only if the TIN itself marks it as a fault.
            const bool placed = p.kind == SPK_BREAKLINE || q.kind == SPK_BREAKLINE;
            if (placed && along(faults, p, q, edge_tol(p), edge_tol(q))) out.push_back({a, b});
        }
    return out;
}

bool inside_clip(const Clip& clip, const Mesh& m, int32_t t)
{
    if (clip.rings.empty()) return true;
    const SurfacePoint &a = m.corner(t, 0), &b = m.corner(t, 1), &c = m.corner(t, 2);
    if (!in_rings(clip, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3)) return false;
    // The centroid alone is not enough. For corners (0,0), (9,0), (0,9) and a square clip from -1
    // to 8, the centroid (3,3) is inside, yet the side to (9,0) crosses x = 8, so the triangle is
    // refused.
    for (int k = 0; k < 3; ++k) {
        const SurfacePoint &p = m.corner(t, k), &q = m.corner(t, (k + 1) % 3);
        for (const Polyline& r : clip.rings)
            for (std::size_t i = 0; i + 1 < r.size(); ++i) {
                if (std::max(p.x, q.x) < std::min(r[i].x, r[i + 1].x) || std::min(p.x, q.x) > std::max(r[i].x, r[i + 1].x) ||
                    std::max(p.y, q.y) < std::min(r[i].y, r[i + 1].y) || std::min(p.y, q.y) > std::max(r[i].y, r[i + 1].y))
                    continue;
                if (segments_cross(p.x, p.y, q.x, q.y, r[i].x, r[i].y, r[i + 1].x, r[i + 1].y)) return false;
            }
    }
    return true;
}

std::vector<PlacedRun> placed_runs(const Mesh& m, const std::vector<Polyline>& faults,
                                   const std::vector<Polyline>& boundary)
{
    // Without a breakline segment there is no run (and no need to sort the points).
    if (std::none_of(faults.begin(), faults.end(), [](const Polyline& l) { return l.size() >= 2; })) return {};
    // Points without a live triangle must not become the end of a run, as there is no edge to
    // them.
    std::vector<uint8_t> live(m.pts.size(), 0);
    for (int32_t t = 0; t < m.triangles(); ++t)
        if (!m.dead[t])
            for (int k = 0; k < 3; ++k) live[m.tri[3 * t + k]] = 1;
    // The live points by x, to find a segment's ends.
    std::vector<std::pair<double, int32_t>> by_x;
    for (std::size_t v = 0; v < m.pts.size(); ++v)
        if (live[v]) by_x.push_back({m.pts[v].x, static_cast<int32_t>(v)});
    std::sort(by_x.begin(), by_x.end());
    // The nearest live point within the match tolerance of a segment's end, or -1. The id -1 in
    // the search key sorts before every real id, so points at exactly a.x - tol are included.
    auto locate = [&](const PolyVertex& a) -> int32_t {
        const double tol = MATCH_TOL + placed_tol(a.x, a.y);
        int32_t best = -1;
        double best_d = tol;
        for (auto it = std::lower_bound(by_x.begin(), by_x.end(), std::make_pair(a.x - tol, int32_t(-1)));
             it != by_x.end() && it->first <= a.x + tol; ++it) {
            const SurfacePoint& p = m.pts[it->second];
            const double d = std::hypot(p.x - a.x, p.y - a.y);
            if (d <= best_d) best = it->second, best_d = d;
        }
        return best;
    };
    struct Seg {
        const PolyVertex *a, *b;
    };
    // Holds pointers into the vertices of faults, which must stay unchanged while the segments are
    // in use.
    std::vector<Seg> segs;
    for (const Polyline& l : faults)
        for (std::size_t i = 0; i + 1 < l.size(); ++i) segs.push_back({&l[i], &l[i + 1]});
    auto near_seg = [](const SurfacePoint& p, const PolyVertex& a, const PolyVertex& b, double tol) {
        if (std::max(a.x, b.x) < p.x - tol || std::min(a.x, b.x) > p.x + tol || std::max(a.y, b.y) < p.y - tol ||
            std::min(a.y, b.y) > p.y + tol)
            return false;
        return seg_dist(p.x, p.y, a, b) <= tol;
    };
    // Every live placed vertex on exactly one segment and on no boundary
    // line may go; it is listed under that segment.
    struct Entry {
        double t;
        int32_t v;
        bool stays;
    };
    std::vector<std::vector<Entry>> on(segs.size());
    std::vector<int32_t> star;
    for (std::size_t v = 0; v < m.pts.size(); ++v) {
        const SurfacePoint& p = m.pts[v];
        if (!live[v] || p.kind != SPK_BREAKLINE) continue;
        const double tol = placed_tol(p.x, p.y);
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < segs.size(); ++i)
            if (near_seg(p, *segs[i].a, *segs[i].b, tol)) mine.push_back(i);
        if (mine.empty()) continue;
        // Two neighbouring segments share their common vertex, so a placed vertex there is on both
        // and stays.
        bool stays = mine.size() > 1;
        for (const Polyline& l : boundary)
            for (std::size_t i = 0; i + 1 < l.size() && !stays; ++i)
                if (near_seg(p, l[i], l[i + 1], tol)) stays = true;
        for (std::size_t i : mine) {
            const PolyVertex &a = *segs[i].a, &b = *segs[i].b;
            if (!stays && (std::hypot(p.x - a.x, p.y - a.y) <= MATCH_TOL + tol || std::hypot(p.x - b.x, p.y - b.y) <= MATCH_TOL + tol))
                stays = true;
        }
        // star_of is false when the triangles do not close round the vertex, that is, on the
        // outline. It is asked last, once the cheaper reasons to stay have failed.
        if (!stays && !star_of(m, static_cast<int32_t>(v), star)) stays = true;
        for (std::size_t i : mine) {
            const PolyVertex &a = *segs[i].a, &b = *segs[i].b;
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            // A vertex on several segments is listed under each with stays set, so it ends the
            // runs on all of them. An inner vertex is thus on one segment and in one run only.
            on[i].push_back({l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0, static_cast<int32_t>(v), stays});
        }
    }
    std::vector<PlacedRun> runs;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        std::vector<Entry>& e = on[i];
        if (e.empty()) continue;
        // The segment's ends where the mesh holds them end its runs.
        auto listed = [&](int32_t v) {
            return std::any_of(e.begin(), e.end(), [&](const Entry& x) { return x.v == v; });
        };
        const int32_t a = locate(*segs[i].a), b = locate(*segs[i].b);
        // The values -1 and 2 put the ends before and after the placed vertices, whose t lies
        // between 0 and 1 up to rounding. listed looks at e as it grows, so a point found for both
        // ends is added once.
        if (a >= 0 && !listed(a)) e.push_back({-1, a, true});
        if (b >= 0 && !listed(b)) e.push_back({2, b, true});
        std::sort(e.begin(), e.end(), [](const Entry& u, const Entry& w) { return u.t < w.t; });
        // Also covers a survey point amid the segment: it is not listed, so the placed vertices on
        // either side of it become neighbours here and stay unless an edge joins them.
        for (std::size_t k = 0; k + 1 < e.size(); ++k)
            if (!joined(m, e[k].v, e[k + 1].v)) e[k].stays = e[k + 1].stays = true;
        // Where the mesh holds no point for a segment's end, the outermost placed vertex ends the
        // run instead.
        if (!e.empty()) e.front().stays = e.back().stays = true;
        // Entry k stays at the start of every round. For 7 (stays), 12, 13, 9 (stays), 15, 4
        // (stays), the runs are 7 to 9 with 12 and 13 inside, then 9 to 4 with 15 inside. Two
        // staying neighbours give no run.
        for (std::size_t k = 0; k < e.size();) {
            std::size_t j = k + 1;
            while (j < e.size() && !e[j].stays) ++j;
            if (j < e.size() && j > k + 1) {
                PlacedRun r{e[k].v, e[j].v, {}};
                for (std::size_t x = k + 1; x < j; ++x) r.inner.push_back(e[x].v);
                runs.push_back(std::move(r));
            }
            k = j;
        }
    }
    return runs;
}

bool triangle_clear(const Clip& clip, const Mesh& m, int32_t a, int32_t b, int32_t c,
                    const std::vector<Polyline>& lines)
{
    // The corners are given by id because the triangle need not be in the mesh yet; otherwise the
    // test goes as in inside_clip, with the sides held against the given lines as well as the
    // rings.
    const int32_t v[3] = {a, b, c};
    const SurfacePoint &A = m.pts[a], &B = m.pts[b], &C = m.pts[c];
    if (!clip.rings.empty() && !in_rings(clip, (A.x + B.x + C.x) / 3, (A.y + B.y + C.y) / 3)) return false;
    for (int k = 0; k < 3; ++k) {
        const SurfacePoint &p = m.pts[v[k]], &q = m.pts[v[(k + 1) % 3]];
        for (const std::vector<Polyline>* set : {&lines, &clip.rings})
            for (const Polyline& l : *set)
            for (std::size_t i = 0; i + 1 < l.size(); ++i) {
                const PolyVertex &r = l[i], &s = l[i + 1];
                if (std::max(p.x, q.x) < std::min(r.x, s.x) || std::min(p.x, q.x) > std::max(r.x, s.x) ||
                    std::max(p.y, q.y) < std::min(r.y, s.y) || std::min(p.y, q.y) > std::max(r.y, s.y))
                    continue;
                if (segments_cross(p.x, p.y, q.x, q.y, r.x, r.y, s.x, s.y)) return false;
            }
    }
    return true;
}

// in_rings counts no side when there are no rings and would answer false, so the empty clip has to
// be asked about first.
bool inside_rings(const Clip& clip, double x, double y) { return clip.rings.empty() || in_rings(clip, x, y); }
