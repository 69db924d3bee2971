// Contours of the surface's triangles (see trace.h).
#include "trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The level numbers k with lo < at(k) <= hi: those meeting a triangle whose
// corners span lo..hi.
void levels_between(const Levels& lv, double lo, double hi, long& k0, long& k1)
{
    double a = std::floor((lo - lv.base) / lv.interval);
    double b = std::floor((hi - lv.base) / lv.interval);
    k0 = static_cast<long>(std::max(a, static_cast<double>(lv.first) - 1.0));
    k1 = static_cast<long>(std::min(b + 1.0, static_cast<double>(lv.last)));
    // Rounding of the division is settled against the levels' own values.
    while (k0 <= k1 && !(lv.at(k0) > lo)) ++k0;
    while (k1 >= k0 && !(lv.at(k1) <= hi)) --k1;
    if (k0 < lv.first) k0 = lv.first;
}

} // namespace

bool plan_levels(const Surface& s, double base, double interval, long max_levels, Levels& lv, std::string& why)
{
    if (!(interval > 0.0) || !std::isfinite(interval) || !std::isfinite(base)) {
        why = "Contour interval must be a positive number";
        return false;
    }
    double lo = INFINITY, hi = -INFINITY;
    for (int32_t p : s.tri) {
        lo = std::min(lo, s.pts[p].z);
        hi = std::max(hi, s.pts[p].z);
    }
    lv = Levels{base, interval, 1, 0};
    if (!(lo <= hi)) return true;
    double span = (hi - lo) / interval;
    if (!(span < static_cast<double>(max_levels))) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "Contour interval %g gives more than %ld levels over heights %.3f to %.3f", interval,
                      max_levels, lo, hi);
        why = msg;
        return false;
    }
    lv.first = static_cast<long>(std::floor((lo - base) / interval)) - 1;
    lv.last = static_cast<long>(std::floor((hi - base) / interval)) + 1;
    long k0, k1;
    Levels wide = lv;
    levels_between(wide, lo, hi, k0, k1);
    lv.first = k0;
    lv.last = k1;
    return true;
}

namespace trace_detail {

void bucket_levels(const Surface& s, const Levels& lv, Buckets& b)
{
    const std::size_t T = s.triangles();
    const long n = lv.last >= lv.first ? lv.last - lv.first + 1 : 0;
    b.start.assign(static_cast<std::size_t>(n) + 1, 0);
    DosVec<long> lo(T), hi(T);
    for (std::size_t t = 0; t < T; ++t) {
        double za = s.pts[s.tri[3 * t]].z, zb = s.pts[s.tri[3 * t + 1]].z, zc = s.pts[s.tri[3 * t + 2]].z;
        levels_between(lv, std::min({za, zb, zc}), std::max({za, zb, zc}), lo[t], hi[t]);
        for (long k = lo[t]; k <= hi[t]; ++k) ++b.start[k - lv.first + 1];
    }
    for (long k = 0; k < n; ++k) b.start[k + 1] += b.start[k];
    b.tris.resize(static_cast<std::size_t>(b.start[n]));
    DosVec<int64_t> fill(b.start.begin(), b.start.end() - 1);
    for (std::size_t t = 0; t < T; ++t)
        for (long k = lo[t]; k <= hi[t]; ++k) b.tris[fill[k - lv.first]++] = static_cast<int32_t>(t);
}

namespace {

struct Level {
    const Surface& s;
    double z;
    bool above(int32_t p) const { return s.pts[p].z >= z; }

    // The edge of t that the level enters by (its start above, its end
    // below, going round counter-clockwise), and the one it leaves by.
    int enter(int32_t t) const
    {
        for (int e = 0; e < 3; ++e)
            if (above(s.tri[3 * t + e]) && !above(s.tri[3 * t + (e + 1) % 3])) return e;
        return -1;
    }
    int leave(int32_t t) const
    {
        for (int e = 0; e < 3; ++e)
            if (!above(s.tri[3 * t + e]) && above(s.tri[3 * t + (e + 1) % 3])) return e;
        return -1;
    }

    void crossing(int32_t t, int e, DosVec<double>& xy) const
    {
        int32_t a = s.tri[3 * t + e], b = s.tri[3 * t + (e + 1) % 3];
        if (above(a)) std::swap(a, b);   // a below, b at or above
        const SurfacePoint &p = s.pts[a], &q = s.pts[b];
        double f = (z - p.z) / (q.z - p.z);
        double x = p.x + f * (q.x - p.x), y = p.y + f * (q.y - p.y);
        if (f >= 1.0) x = q.x, y = q.y;
        std::size_t n = xy.size();
        if (n >= 2 && xy[n - 2] == x && xy[n - 1] == y) return;
        xy.push_back(x);
        xy.push_back(y);
    }
};

// Drops a last vertex equal to the first and refuses rings of fewer than
// three vertices as closed (they come back as the open line they trace).
void finish(Contour& c)
{
    DosVec<double>& xy = c.xy;
    std::size_t n = xy.size();
    if (c.closed && n >= 4 && xy[n - 2] == xy[0] && xy[n - 1] == xy[1]) xy.resize(n - 2);
    if (c.closed && xy.size() < 6) c.closed = false;
}

} // namespace

void trace_level(const Surface& s, double z, const int32_t* tris, std::size_t n, DosVec<uint32_t>& mark,
                 uint32_t serial, long k, DosVec<Contour>& out)
{
    out.clear();
    Level lv{s, z};
    const uint32_t met = serial - 1, done = serial;
    for (std::size_t m = 0; m < n; ++m) mark[tris[m]] = met;

    // From t, entered by edge e_in, to where the chain ends: the outline,
    // or back at t (closed).
    auto walk = [&](int32_t start) {
        Contour c{k, false, {}};
        lv.crossing(start, lv.enter(start), c.xy);
        int32_t t = start;
        for (;;) {
            mark[t] = done;
            int e = lv.leave(t);
            lv.crossing(t, e, c.xy);
            int32_t u = s.nbr[3 * t + e];
            if (u < 0) break;
            if (u == start) {
                c.closed = true;
                break;
            }
            if (mark[u] != met) break;   // the reader's checks make this unreachable
            t = u;
        }
        finish(c);
        if (c.xy.size() >= 4) out.push_back(std::move(c));
    };

    for (std::size_t m = 0; m < n; ++m) {
        int32_t t = tris[m];
        if (mark[t] == met && s.nbr[3 * t + lv.enter(t)] < 0) walk(t);
    }
    for (std::size_t m = 0; m < n; ++m)
        if (mark[tris[m]] == met) walk(tris[m]);
}

} // namespace trace_detail
