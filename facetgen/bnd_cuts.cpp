// Fault segments across the project's boundary (see bnd_cuts.h).
#include "bnd_cuts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "fatal.h"
#include "input.h"
#include "pfile.h"
#include "polyfile.h"
#include "predicates.h"

namespace {

// Twice the signed area of a closed line (positive counter-clockwise).
double twice_area(const Polyline& l)
{
    double s = 0;
    for (std::size_t k = 1; k < l.size(); ++k) s += l[k - 1].x * l[k].y - l[k].x * l[k - 1].y;
    return s;
}

bool closed(const Polyline& l) { return l.size() >= 4 && l.front().x == l.back().x && l.front().y == l.back().y; }

bool before(const PointRecord& a, const PointRecord& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Moves v one step at a time (at most a few units in the last place) to
// the inside of s, or onto its line. A vertex that does not get there in
// those steps stays where it came out.
void round_inside(const BoundarySeg& s, PointRecord& v)
{
    if (s.inside == 0) return;
    const double inf = std::numeric_limits<double>::infinity();
    // The inward normal: left of the segment for +1, right for -1.
    const double nx = -(s.y2 - s.y1) * s.inside, ny = (s.x2 - s.x1) * s.inside;
    for (int step = 0; step < 4; ++step) {
        if (orient2d(s.x1, s.y1, s.x2, s.y2, v.x, v.y) * s.inside >= 0) return;
        if (nx != 0) v.x = std::nextafter(v.x, nx > 0 ? inf : -inf);
        if (ny != 0) v.y = std::nextafter(v.y, ny > 0 ? inf : -inf);
    }
}

} // namespace

std::vector<BoundarySeg> boundary_segments(const ProjectContext& ctx)
{
    std::vector<BoundarySeg> out;
    if (!dos_exists(get_fname(ctx, fname_table[F_FLT]))) return out;
    std::vector<Polyline> lines;
    if (!read_poly_file(get_fname(ctx, fname_table[F_BND]), POLY_BOUNDARY, lines, false)) return out;
    for (const Polyline& l : lines) {
        int inside = 0;
        if (closed(l)) {
            const double a = twice_area(l);
            inside = a > 0 ? 1 : a < 0 ? -1 : 0;
        }
        for (std::size_t k = 1; k < l.size(); ++k)
            out.push_back({l[k - 1].x, l[k - 1].y, l[k].x, l[k].y, inside});
    }
    return out;
}

std::vector<PointRecord> boundary_cuts(const std::vector<BoundarySeg>& bnd, const PointRecord& a,
                                       const PointRecord& b)
{
    std::vector<PointRecord> out;
    if (bnd.empty()) return out;
    // The ends in coordinate order, so both directions give the same bits.
    const bool flip = before(b, a);
    const PointRecord& p = flip ? b : a;
    const PointRecord& q = flip ? a : b;
    std::vector<std::pair<double, PointRecord>> found;
    for (const BoundarySeg& s : bnd) {
        if (std::max(p.x, q.x) < std::min(s.x1, s.x2) || std::min(p.x, q.x) > std::max(s.x1, s.x2) ||
            std::max(p.y, q.y) < std::min(s.y1, s.y2) || std::min(p.y, q.y) > std::max(s.y1, s.y2))
            continue;
        if (!segments_cross(p.x, p.y, q.x, q.y, s.x1, s.y1, s.x2, s.y2)) continue;
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double sx = s.x2 - s.x1, sy = s.y2 - s.y1;
        double t = ((s.x1 - p.x) * sy - (s.y1 - p.y) * sx) / (dx * sy - dy * sx);
        t = std::clamp(t, 0.0, 1.0);
        PointRecord v{};
        v.x = p.x + t * dx;
        v.y = p.y + t * dy;
        v.z = p.z + t * (q.z - p.z);
        round_inside(s, v);
        found.push_back({flip ? 1.0 - t : t, v});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& u, const auto& w) { return u.first < w.first; });
    for (const auto& f : found) {
        const PointRecord& v = f.second;
        if ((v.x == a.x && v.y == a.y) || (v.x == b.x && v.y == b.y)) continue;
        if (!out.empty() && out.back().x == v.x && out.back().y == v.y) continue;
        out.push_back(v);
    }
    return out;
}

void boundary_points(RunState& run, int lo_w, int hi_w, DList* points)
{
    run.held_cuts.clear();
    run.cut_at_boundary = !run.boundary.empty();
    if (!run.cut_at_boundary) return;
    FaultFile local;
    const FaultFile* file = strip_faults(run, local);
    if (!file) return;
    const double step = run.cut_axis == 0 ? run.step_x : run.step_y;
    std::vector<PointRecord> scratch;
    // Every segment of a line: a vertex that does not start a line ends one.
    for (std::size_t k = 1; k < file->vertices.size(); ++k) {
        if (file->vertices[k].starts) continue;
        for (const PointRecord& v : segment_cuts(run, *file, k, scratch)) {
            const int w = window_of(run.cut_axis == 0 ? v.x : v.y, run.plan_lo, step, run.strip_count);
            if (w < lo_w || w > hi_w || holds_cut(run, v)) continue;
            run.held_cuts.push_back(v);
            auto* p = dos_new<PointRecord>();
            if (!p) fatal_err("Out of RAM: chk_for_faults");
            *p = v;
            if (!app_dbly(p, points)) fatal_err("Out of RAM: chk_for_faults");
            widen(run.ext, v);
        }
    }
}

bool holds_cut(const RunState& run, const PointRecord& v)
{
    for (const PointRecord& p : run.held_cuts)
        if (p.x == v.x && p.y == v.y) return true;
    return false;
}
