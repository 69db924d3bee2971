// Node heights from the surface's triangles (see raster.h).
#include "raster.h"

#include "parts.h"
#include "predicates.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Corner {
    double x, y, z;
};

// The plane of a triangle, taken from its first corner so that large
// coordinates lose nothing: z = za + gx (x - xa) + gy (y - ya).
struct Plane {
    double xa, ya, za, gx, gy;
    double at(double x, double y) const { return za + gx * (x - xa) + gy * (y - ya); }
};

Plane plane_of(const Corner& a, const Corner& b, const Corner& c)
{
    double e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
    double e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
    double det = e1x * e2y - e1y * e2x;
    return {a.x, a.y, a.z, (e1z * e2y - e2z * e1y) / det, (e2z * e1x - e1z * e2x) / det};
}

bool holds(const Corner* c, double x, double y)
{
    return orient2d(c[0].x, c[0].y, c[1].x, c[1].y, x, y) >= 0 &&
           orient2d(c[1].x, c[1].y, c[2].x, c[2].y, x, y) >= 0 &&
           orient2d(c[2].x, c[2].y, c[0].x, c[0].y, x, y) >= 0;
}

void corners_of(const Surface& s, int32_t t, Corner* c)
{
    for (int k = 0; k < 3; ++k) {
        const SurfacePoint& p = s.pts[s.tri[3 * t + k]];
        c[k] = {p.x, p.y, p.z};
    }
}

// Node rows whose y lies within [lo, hi]: the lattice's rows, clamped.
void rows_within(const GridHeader& h, double lo, double hi, int32_t& i0, int32_t& i1)
{
    double a = std::ceil((lo - h.y0) / h.row_spacing), b = std::floor((hi - h.y0) / h.row_spacing);
    // One row more each way: the exact test settles what rounding left open.
    a = std::max(a - 1.0, 0.0);
    b = std::min(b + 1.0, static_cast<double>(h.node_rows - 1));
    i0 = static_cast<int32_t>(a);
    i1 = static_cast<int32_t>(b);
}

// The lowest and highest node height found, and whether any was.
struct Heights {
    double lo = 0, hi = 0;
    bool any = false;
};

// Nodes of row y held by triangle c, written into zrow; r's height range
// takes them in (along a row the plane's extremes lie at the span's ends).
void scan_row(Heights& r, const Corner* c, const Plane& pl, const GridHeader& h, double y, double* zrow)
{
    // Where the row's line meets the triangle, in floating point.
    double xl = INFINITY, xr = -INFINITY;
    for (int k = 0; k < 3; ++k) {
        const Corner &p = c[k], &q = c[(k + 1) % 3];
        double ylo = std::min(p.y, q.y), yhi = std::max(p.y, q.y);
        if (y < ylo || y > yhi) continue;
        double x;
        if (p.y == q.y) {
            xl = std::min(xl, std::min(p.x, q.x));
            xr = std::max(xr, std::max(p.x, q.x));
            continue;
        }
        x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
        xl = std::min(xl, x);
        xr = std::max(xr, x);
    }
    const double s = h.col_spacing;
    const int top = h.node_cols - 1;
    double xmin = std::min({c[0].x, c[1].x, c[2].x}), xmax = std::max({c[0].x, c[1].x, c[2].x});
    if (!(xl <= xr)) {
        // Rounding put the row just beyond the triangle's y range; only the
        // exact test over the triangle's x range can tell.
        xl = xmin;
        xr = xmax;
    }
    int jb0 = static_cast<int>(std::max(0.0, std::ceil((xmin - h.x0) / s) - 1.0));
    int jb1 = static_cast<int>(std::min(static_cast<double>(top), std::floor((xmax - h.x0) / s) + 1.0));
    int jl = static_cast<int>(std::clamp(std::ceil((xl - h.x0) / s), static_cast<double>(jb0), static_cast<double>(jb1)));
    int jr = static_cast<int>(std::clamp(std::floor((xr - h.x0) / s), static_cast<double>(jb0), static_cast<double>(jb1)));
    auto node_x = [&](int j) { return h.x0 + j * s; };

    // Settle the left end: step out while the node beyond is held, in
    // while the end is not.
    while (jl > jb0 && holds(c, node_x(jl - 1), y)) --jl;
    while (jl <= jr && !holds(c, node_x(jl), y)) ++jl;
    if (jl > jr) {
        // Nothing inside the float range; a held node can only lie next to it.
        if (jl <= jb1 && holds(c, node_x(jl), y)) jr = jl;
        else return;
    }
    while (jr < jb1 && holds(c, node_x(jr + 1), y)) ++jr;
    while (jr > jl && !holds(c, node_x(jr), y)) --jr;
    for (int j = jl; j <= jr; ++j) zrow[j] = pl.at(node_x(j), y);
    double a = std::min(zrow[jl], zrow[jr]), b = std::max(zrow[jl], zrow[jr]);
    if (!r.any) {
        r.lo = a, r.hi = b, r.any = true;
    } else {
        r.lo = std::min(r.lo, a);
        r.hi = std::max(r.hi, b);
    }
}

} // namespace

void raster_begin(Raster& r, const Surface& s, const GridHeader& h)
{
    r.s = &s;
    r.h = h;
    const std::size_t T = s.triangles();
    r.row_lo.assign(T, 0);
    r.row_hi.assign(T, -1);
    r.order.clear();
    r.order.reserve(T);
    for (std::size_t t = 0; t < T; ++t) {
        Corner c[3];
        corners_of(s, static_cast<int32_t>(t), c);
        double lo = std::min({c[0].y, c[1].y, c[2].y}), hi = std::max({c[0].y, c[1].y, c[2].y});
        rows_within(h, lo, hi, r.row_lo[t], r.row_hi[t]);
        if (r.row_lo[t] <= r.row_hi[t]) r.order.push_back(static_cast<int32_t>(t));
    }
    std::stable_sort(r.order.begin(), r.order.end(),
                     [&](int32_t a, int32_t b) { return r.row_lo[a] < r.row_lo[b]; });
    // Room for every triangle at once: the bands then allocate nothing.
    r.active.clear();
    r.active.reserve(r.order.size());
    r.next = 0;
    r.any = false;
}

void raster_band(Raster& r, int i0, int i1, double* z)
{
    const GridHeader& h = r.h;
    const std::size_t cols = static_cast<std::size_t>(h.node_cols);
    while (r.next < r.order.size() && r.row_lo[r.order[r.next]] < i1) r.active.push_back(r.order[r.next++]);
    // The band's rows in parts at once: a part scans every active triangle
    // over its own rows only, in the one order, so each node is written as
    // one pass over the band writes it; the height ranges are met after.
    const std::size_t rows = static_cast<std::size_t>(i1 - i0);
    const int parts = part_count(rows * cols, std::size_t{1} << 16);
    std::vector<Heights> found(static_cast<std::size_t>(std::max(parts, 1)));
    in_parts(rows, parts, [&](int k, std::size_t lo, std::size_t hi) {
        const int r0 = i0 + static_cast<int>(lo), r1 = i0 + static_cast<int>(hi);
        std::fill(z + lo * cols, z + hi * cols, h.no_data);
        Heights& f = found[static_cast<std::size_t>(k)];
        for (int32_t t : r.active) {
            const int a = std::max(r0, r.row_lo[t]), b = std::min(r1 - 1, r.row_hi[t]);
            if (a > b) continue;
            Corner c[3];
            corners_of(*r.s, t, c);
            const Plane pl = plane_of(c[0], c[1], c[2]);
            for (int i = a; i <= b; ++i)
                scan_row(f, c, pl, h, h.y0 + i * h.row_spacing, z + static_cast<std::size_t>(i - i0) * cols);
        }
    });
    for (const Heights& f : found) {
        if (!f.any) continue;
        if (!r.any) {
            r.z_lo = f.lo, r.z_hi = f.hi, r.any = true;
        } else {
            r.z_lo = std::min(r.z_lo, f.lo);
            r.z_hi = std::max(r.z_hi, f.hi);
        }
    }
    std::size_t keep = 0;
    for (int32_t t : r.active)
        if (r.row_hi[t] >= i1) r.active[keep++] = t;
    r.active.resize(keep);
}
