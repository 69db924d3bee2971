#include "project_tin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "lecodec.h"
#include "predicates.h"
#include "tin.h"

int ProjectTin::strip_of(int32_t g) const
{
    return static_cast<int>(std::upper_bound(base.begin(), base.end(), g) - base.begin()) - 1;
}

namespace {

constexpr std::size_t RECORD = 26;

// A ring entry as the file gives it: a point of strip `strip`.
struct RawEntry {
    int32_t strip, num;
    uint8_t flag;
};

std::string at(const StripBytes& f, std::size_t off, const std::string& what)
{
    return f.name + ": at byte " + std::to_string(off) + ": " + what;
}

std::string coord(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

std::string point_name(const ProjectTin& tin, int32_t g)
{
    const int s = tin.strip_of(g);
    return "point " + std::to_string(g - tin.base[s]) + " of strip " + std::to_string(s) + " (" +
           coord(tin.pts[g].x) + ", " + coord(tin.pts[g].y) + ")";
}

bool refuse(ProjectTin& tin, std::string& why, std::string what)
{
    tin = ProjectTin{};
    why = std::move(what);
    return false;
}

// Counter-clockwise order of directions from c, starting at +x (exact).
bool ccw_before(const TinPoint& c, const TinPoint& a, const TinPoint& b)
{
    auto half = [&](const TinPoint& p) { return p.y > c.y || (p.y == c.y && p.x > c.x) ? 0 : 1; };
    const int ha = half(a), hb = half(b);
    if (ha != hb) return ha < hb;
    return orient2d(c.x, c.y, a.x, a.y, b.x, b.y) > 0;
}

// Why edges (p, q) and (r, s), which share no end, are not two edges of one
// plane graph, or "" when they are. Edges that share an end overlap only
// when they leave it in one direction, which the sorted rings show.
std::string edges_clash(const ProjectTin& tin, int32_t p, int32_t q, int32_t r, int32_t s)
{
    const TinPoint &P = tin.pts[p], &Q = tin.pts[q], &R = tin.pts[r], &S = tin.pts[s];
    if (!segments_meet(P.x, P.y, Q.x, Q.y, R.x, R.y, S.x, S.y)) return "";
    return segments_cross(P.x, P.y, Q.x, Q.y, R.x, R.y, S.x, S.y) ? "crosses" : "touches";
}

// Every pair of edges that could meet is tested: edges are entered in the
// cells of a grid that their path passes (widened by a hair against
// rounding), and the edges of each cell whose boxes overlap are tested.
std::string first_clash(const ProjectTin& tin, const std::vector<std::pair<int32_t, int32_t>>& edges)
{
    if (edges.size() < 2) return "";
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto [u, v] : edges)
        for (int32_t g : {u, v}) {
            x0 = std::min(x0, tin.pts[g].x);
            x1 = std::max(x1, tin.pts[g].x);
            y0 = std::min(y0, tin.pts[g].y);
            y1 = std::max(y1, tin.pts[g].y);
        }
    const long side = std::clamp(static_cast<long>(std::sqrt(edges.size() / 2.0)), 1L, 4096L);
    const double w = x1 > x0 ? (x1 - x0) / side : 1.0, h = y1 > y0 ? (y1 - y0) / side : 1.0;
    const double hair_x = 1e-9 * w, hair_y = 1e-9 * h;
    auto col = [&](double x) { return std::clamp(static_cast<long>(std::floor((x - x0) / w)), 0L, side - 1); };
    auto row = [&](double y) { return std::clamp(static_cast<long>(std::floor((y - y0) / h)), 0L, side - 1); };
    // Calls put(cell) for each cell of edge e's path.
    auto walk = [&](std::size_t e, auto&& put) {
        const TinPoint &a = tin.pts[edges[e].first], &b = tin.pts[edges[e].second];
        const double ex0 = std::min(a.x, b.x), ex1 = std::max(a.x, b.x);
        const long c0 = col(ex0 - hair_x), c1 = col(ex1 + hair_x);
        for (long c = c0; c <= c1; ++c) {
            double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            if (a.x != b.x && c1 > c0) {
                // The segment's y over this column's part of its x range.
                const double xa = std::max(x0 + c * w, ex0), xb = std::min(x0 + (c + 1) * w, ex1);
                const double ya = a.y + (b.y - a.y) * ((xa - a.x) / (b.x - a.x));
                const double yb = a.y + (b.y - a.y) * ((xb - a.x) / (b.x - a.x));
                const double slack = 1e-9 * (std::fabs(ya) + std::fabs(yb)) + hair_y;
                lo = std::max(lo, std::min(ya, yb) - slack);
                hi = std::min(hi, std::max(ya, yb) + slack);
            }
            for (long r = row(lo - hair_y); r <= row(hi + hair_y); ++r) put(r * side + c);
        }
    };
    std::vector<uint32_t> start(static_cast<std::size_t>(side * side) + 1, 0);
    for (std::size_t e = 0; e < edges.size(); ++e) walk(e, [&](long cell) { ++start[cell + 1]; });
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1), cells(start.back());
    for (std::size_t e = 0; e < edges.size(); ++e) walk(e, [&](long cell) { cells[fill[cell]++] = static_cast<uint32_t>(e); });
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> box(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const TinPoint &a = tin.pts[edges[e].first], &b = tin.pts[edges[e].second];
        box[e] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    for (std::size_t c = 0; c + 1 < start.size(); ++c)
        for (uint32_t i = start[c]; i < start[c + 1]; ++i)
            for (uint32_t j = i + 1; j < start[c + 1]; ++j) {
                const Box &A = box[cells[i]], &B = box[cells[j]];
                if (A.x1 < B.x0 || B.x1 < A.x0 || A.y1 < B.y0 || B.y1 < A.y0) continue;
                const auto [p, q] = edges[cells[i]];
                const auto [r, s] = edges[cells[j]];
                if (p == r || p == s || q == r || q == s) continue;
                const std::string how = edges_clash(tin, p, q, r, s);
                if (!how.empty())
                    return "the edge from " + point_name(tin, p) + " to " + point_name(tin, q) + " " + how +
                           " the edge from " + point_name(tin, r) + " to " + point_name(tin, s);
            }
    return "";
}

} // namespace

bool build_project_tin(const std::vector<StripBytes>& files, ProjectTin& tin, std::string& why)
{
    tin = ProjectTin{};
    ProjectTin out;
    const int strips = static_cast<int>(files.size());
    out.base.assign(strips + 1, 0);
    // Point counts first: a seam entry is checked against the other strip's.
    for (int s = 0; s < strips; ++s) {
        const StripBytes& f = files[s];
        if (f.bytes.size() < 6) return refuse(tin, why, at(f, f.bytes.size(), "the file ends inside its 6-byte head"));
        if (std::memcmp(f.bytes.data(), TIN_TAG, 4) != 0) return refuse(tin, why, at(f, 0, "no TIN file tag"));
        const int n = dec_i16(f.bytes.data() + 4);
        if (n < 0) return refuse(tin, why, at(f, 4, "point count " + std::to_string(n)));
        if (f.bytes.size() < 6 + RECORD * n)
            return refuse(tin, why, at(f, f.bytes.size(), "the file ends inside the point records"));
        out.base[s + 1] = out.base[s] + n;
    }
    const int32_t P = out.base[strips];
    out.pts.resize(P);
    std::vector<RawEntry> raw;
    std::vector<int32_t> raw_start(P + 1, 0);
    for (int s = 0; s < strips; ++s) {
        const StripBytes& f = files[s];
        const unsigned char* b = f.bytes.data();
        const int n = out.base[s + 1] - out.base[s];
        for (int i = 0; i < n; ++i) {
            const unsigned char* r = b + 6 + RECORD * i;
            TinPoint& p = out.pts[out.base[s] + i];
            p = {dec_f64(r), dec_f64(r + 8), dec_f64(r + 16)};
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return refuse(tin, why, at(f, 6 + RECORD * i, "point " + std::to_string(i) + " has a coordinate that is not a number"));
        }
        std::size_t off = 6 + RECORD * n;
        for (int i = 0; i < n; ++i) {
            if (off + 2 > f.bytes.size())
                return refuse(tin, why, at(f, off, "the file ends before the ring of point " + std::to_string(i)));
            const int k = dec_i16(b + off);
            if (k < 0) return refuse(tin, why, at(f, off, "point " + std::to_string(i) + " has " + std::to_string(k) + " neighbours"));
            off += 2;
            if (off + 3 * static_cast<std::size_t>(k) > f.bytes.size())
                return refuse(tin, why, at(f, f.bytes.size(), "the file ends inside the ring of point " + std::to_string(i)));
            for (int e = 0; e < k; ++e, off += 3) {
                const int num = dec_i16(b + off);
                const uint8_t flag = b[off + 2];
                int other = s;
                if (flag == NF_NEXT_X || flag == NF_NEXT_Y) other = s + 1;
                else if (flag == NF_PREV_X || flag == NF_PREV_Y) other = s - 1;
                else if (flag != NF_SAME && flag != NF_FAULT)
                    return refuse(tin, why, at(f, off + 2, "unknown neighbour flag " + std::to_string(flag)));
                if (other < 0 || other >= strips)
                    return refuse(tin, why, at(f, off + 2, "a seam entry names strip " + std::to_string(other) +
                                                               ", which the project does not have"));
                if (num < 0 || num >= out.base[other + 1] - out.base[other])
                    return refuse(tin, why, at(f, off, "neighbour " + std::to_string(num) + " is not a point of strip " +
                                                           std::to_string(other)));
                raw.push_back({other, num, flag});
            }
            raw_start[out.base[s] + i + 1] = static_cast<int32_t>(raw.size());
        }
        if (off != f.bytes.size())
            return refuse(tin, why, at(f, off, std::to_string(f.bytes.size() - off) + " bytes past the last ring"));
    }

    // Points at one place in several strips (a vertex placed on a breakline
    // where it crosses a seam is a point of both strips) are one vertex:
    // the lowest id stands for the others and holds all their links.
    out.same.resize(P);
    std::vector<int32_t> order(P), next_copy(P, -1);
    for (int32_t g = 0; g < P; ++g) order[g] = out.same[g] = g;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const TinPoint &p = out.pts[a], &q = out.pts[b];
        return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : a < b;
    });
    for (int32_t i = 1; i < P; ++i) {
        const TinPoint &p = out.pts[order[i - 1]], &q = out.pts[order[i]];
        if (p.x != q.x || p.y != q.y) continue;
        out.same[order[i]] = out.same[order[i - 1]];
        next_copy[order[i - 1]] = order[i];
    }

    // Global ids, each ring in counter-clockwise order.
    out.ring_start.assign(P + 1, 0);
    out.ring.reserve(raw.size());
    std::vector<uint8_t> fault16;
    fault16.reserve(raw.size());
    std::vector<std::pair<int32_t, uint8_t>> r;
    for (int32_t g = 0; g < P; ++g) {
        out.ring_start[g + 1] = out.ring_start[g];
        if (out.same[g] != g) continue;
        r.clear();
        for (int32_t h = g; h >= 0; h = next_copy[h])
            for (int32_t e = raw_start[h]; e < raw_start[h + 1]; ++e) {
                const int32_t v = out.base[raw[e].strip] + raw[e].num;
                if (v == h) return refuse(tin, why, "Damaged TIN: " + point_name(out, h) + " is its own neighbour");
                if (out.same[v] == g) continue;   // the link between two copies
                r.push_back({out.same[v], raw[e].flag == NF_FAULT});
            }
        const TinPoint& c = out.pts[g];
        std::sort(r.begin(), r.end(), [&](auto& a, auto& b) { return ccw_before(c, out.pts[a.first], out.pts[b.first]); });
        const bool copies = next_copy[g] >= 0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (i > 0 && r[i].first == r[i - 1].first) {
                if (!copies)
                    return refuse(tin, why, "Damaged TIN: " + point_name(out, g) + " names " + point_name(out, r[i].first) + " twice");
                fault16.back() |= r[i].second;   // one neighbour of two copies
                continue;
            }
            if (i > 0 && !ccw_before(c, out.pts[r[i - 1].first], out.pts[r[i].first]))
                return refuse(tin, why, "Damaged TIN: the edge from " + point_name(out, g) + " to " +
                                            point_name(out, r[i - 1].first) + " overlaps the edge to " +
                                            point_name(out, r[i].first));
            out.ring.push_back(r[i].first);
            fault16.push_back(r[i].second);
            ++out.ring_start[g + 1];
        }
    }

    // Mutual links; the fault mark of either end marks the edge.
    auto find = [&](int32_t a, int32_t b) -> int32_t {
        for (int32_t e = out.ring_start[a]; e < out.ring_start[a + 1]; ++e)
            if (out.ring[e] == b) return e;
        return -1;
    };
    out.fault.assign(out.ring.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> edges;
    edges.reserve(out.ring.size() / 2);
    for (int32_t g = 0; g < P; ++g)
        for (int32_t e = out.ring_start[g]; e < out.ring_start[g + 1]; ++e) {
            const int32_t v = out.ring[e], back = find(v, g);
            if (back < 0)
                return refuse(tin, why, "Damaged TIN: " + point_name(out, g) + " names " + point_name(out, v) +
                                            " as a neighbour, but not the other way round");
            out.fault[e] = fault16[e] | fault16[back];
            if (g < v) edges.push_back({g, v});
        }
    const std::string clash = first_clash(out, edges);
    if (!clash.empty()) return refuse(tin, why, "Damaged TIN: " + clash);

    // Triangles: each once, from its smallest corner.
    auto after = [&](int32_t a, int32_t b) -> int32_t {
        const int32_t s0 = out.ring_start[a], s1 = out.ring_start[a + 1];
        for (int32_t e = s0; e < s1; ++e)
            if (out.ring[e] == b) return out.ring[e + 1 < s1 ? e + 1 : s0];
        return -1;
    };
    for (int32_t u = 0; u < P; ++u) {
        const int32_t s0 = out.ring_start[u], s1 = out.ring_start[u + 1];
        if (s1 - s0 < 2) continue;
        for (int32_t e = s0; e < s1; ++e) {
            const int32_t v = out.ring[e], w = out.ring[e + 1 < s1 ? e + 1 : s0];
            if (v < u || w < u) continue;
            const TinPoint &a = out.pts[u], &b = out.pts[v], &c = out.pts[w];
            if (orient2d(a.x, a.y, b.x, b.y, c.x, c.y) <= 0) continue;
            if (after(v, w) != u || after(w, u) != v) continue;
            out.tri.insert(out.tri.end(), {u, v, w});
        }
    }
    tin = std::move(out);
    why.clear();
    return true;
}

void load_project_tin(const ProjectContext& ctx, ProjectTin& tin)
{
    std::vector<StripBytes> files(ctx.hdr.strips > 0 ? ctx.hdr.strips : 0);
    for (int s = 0; s < static_cast<int>(files.size()); ++s) {
        const std::string name = strip_file(ctx, s);
        files[s].name = dos_host_path(name);
        if (!dos_read_file(name, files[s].bytes)) fatal_err("Unable to open file " + files[s].name);
    }
    std::string why;
    if (!build_project_tin(files, tin, why)) fatal_err(why.rfind("Damaged TIN", 0) == 0 ? why : "Damaged TIN file " + why);
}

std::vector<std::pair<int32_t, int32_t>> tin_edges(const ProjectTin& tin)
{
    std::vector<std::pair<int32_t, int32_t>> edges;
    const int32_t P = static_cast<int32_t>(tin.pts.size());
    for (int32_t g = 0; g < P; ++g)
        for (int32_t e = tin.ring_start[g]; e < tin.ring_start[g + 1]; ++e)
            if (g < tin.ring[e]) edges.push_back({g, tin.ring[e]});
    std::sort(edges.begin(), edges.end());
    return edges;
}
