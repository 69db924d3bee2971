// The lattice over a surface (see lattice.h).
#include "lattice.h"

#include <cmath>
#include <cstdio>
#include <vector>

SurfaceExtent surface_extent(const Surface& s)
{
    // Inverted bounds, so the first used point replaces all four.
    SurfaceExtent e{INFINITY, INFINITY, -INFINITY, -INFINITY, 0.0, 0};
    std::vector<char> used(s.pts.size(), 0);
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        const SurfacePoint& a = s.pts[s.tri[3 * t]];
        const SurfacePoint& b = s.pts[s.tri[3 * t + 1]];
        const SurfacePoint& c = s.pts[s.tri[3 * t + 2]];
        // Signed area: corners in counterclockwise order add, clockwise ones would subtract.
        e.area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        for (int k = 0; k < 3; ++k) used[s.tri[3 * t + k]] = 1;
    }
    for (std::size_t p = 0; p < s.pts.size(); ++p) {
        if (!used[p]) continue;
        ++e.used_points;
        e.xmin = std::fmin(e.xmin, s.pts[p].x);
        e.xmax = std::fmax(e.xmax, s.pts[p].x);
        e.ymin = std::fmin(e.ymin, s.pts[p].y);
        e.ymax = std::fmax(e.ymax, s.pts[p].y);
    }
    return e;
}

namespace {

// Nodes from the multiple of s at or below lo to the one at or above hi;
// 0 when that is more than the 16-bit count allows.
long node_count(double lo, double hi, double s, double& origin)
{
    // With lo 12, hi 47, s 10: origin 10, span 3.7, so n starts at 4; its last node, 40, lies
    // short of 47 and a fifth is added. With hi 40 the fourth node suffices.
    origin = std::floor(lo / s) * s;
    double span = (hi - origin) / s;
    // The negated test also refuses a NaN span, and it keeps the cast to long in range.
    if (!std::isfinite(origin) || !(span < GRID_MAX_NODES)) return 0;
    long n = static_cast<long>(std::floor(span)) + 1;
    if (origin + static_cast<double>(n - 1) * s < hi) ++n;
    if (n < 2) n = 2;
    return n > GRID_MAX_NODES ? 0 : n;
}

// The next coarser of 1, 2, 2.5, 5 times a power of ten.
double coarser(double s)
{
    double p = std::pow(10.0, std::floor(std::log10(s)));
    const double steps[] = {1.0, 2.0, 2.5, 5.0, 10.0};
    // From 2.5 this gives 5, from 5 it gives 10. The 1e-12 margin skips a step that equals s but
    // for rounding, which would stall auto_spacing's loop.
    for (double m : steps)
        if (m * p > s * (1 + 1e-12)) return m * p;
    return 10.0 * p;
}

} // namespace

// Area 90000 over 1000 points: mean 9.49, want 4.74, power 1, and the largest step not above want
// is 2.5.
double auto_spacing(const SurfaceExtent& e)
{
    double mean = std::sqrt(e.area / static_cast<double>(e.used_points > 0 ? e.used_points : 1));
    double want = 0.5 * mean;
    // A zero area, or a negative one whose root is NaN, falls back to a wanted spacing of 1.
    if (!(want > 0.0) || !std::isfinite(want)) want = 1.0;
    double p = std::pow(10.0, std::floor(std::log10(want)));
    double s = p;
    for (double m : {2.0, 2.5, 5.0})
        if (m * p <= want) s = m * p;
    for (;;) {
        double o;
        if (node_count(e.xmin, e.xmax, s, o) && node_count(e.ymin, e.ymax, s, o)) return s;
        s = coarser(s);
    }
}

bool plan_lattice(const SurfaceExtent& e, double s, GridHeader& h, std::string& why)
{
    if (!(s > 0.0) || !std::isfinite(s)) {
        why = "Grid spacing must be a positive number";
        return false;
    }
    h = GridHeader{};
    long cols = node_count(e.xmin, e.xmax, s, h.x0);
    long rows = node_count(e.ymin, e.ymax, s, h.y0);
    if (cols == 0 || rows == 0) {
        char msg[200];
        // Nodes one way stay below extent / s + 3, since both ends round outward, so this spacing
        // fits the limit.
        double need = std::fmax(e.xmax - e.xmin, e.ymax - e.ymin) / (GRID_MAX_NODES - 3);
        std::snprintf(msg, sizeof msg,
                      "Grid spacing %g needs more than %d nodes one way (the surface spans %.3f by %.3f); "
                      "use a spacing of at least %.6g",
                      s, GRID_MAX_NODES, e.xmax - e.xmin, e.ymax - e.ymin, need);
        why = msg;
        return false;
    }
    h.rotation = 0.0;
    h.row_spacing = s;
    h.col_spacing = s;
    h.node_rows = static_cast<int16_t>(rows);
    h.node_cols = static_cast<int16_t>(cols);
    h.has_no_data = true;
    h.no_data = GRID_NO_DATA;
    // No heights exist yet, so the range starts as no-data.
    h.z_min = h.z_max = GRID_NO_DATA;
    return true;
}
