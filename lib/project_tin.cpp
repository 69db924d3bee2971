#include "project_tin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "lecodec.h"
#include "parts.h"
#include "predicates.h"
#include "tin.h"

int ProjectTin::strip_of(int32_t g) const
{
    return static_cast<int>(std::upper_bound(base.begin(), base.end(), g) - base.begin()) - 1;
}

namespace {

constexpr std::size_t RECORD = 26;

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

// Every pair of edges that could meet is tested: edges are entered in the
// cells of a grid that their path passes (widened by a hair against
// rounding), and the edges of each cell whose boxes overlap are tested.
// The first clash in the order of the cells, and within a cell of the
// edges, is the one named. The paths are walked and the cells tested in
// parts at once; each part's first clash is the first of its cells, so the
// earliest part's is the one a single pass finds.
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
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> box(edges.size());
    // Each part's edges' cells, in edge order, and how many each edge has.
    const int parts = part_count(edges.size());
    std::vector<std::vector<uint32_t>> path(parts);
    std::vector<uint32_t> path_len(edges.size());
    std::vector<std::size_t> part_end(parts);
    in_parts(edges.size(), parts, [&](int k, std::size_t lo, std::size_t hi) {
        // Filled apart and handed over at the end: the parts' vectors side
        // by side would share cache lines at every push.
        std::vector<uint32_t> mine;
        mine.reserve(4 * (hi - lo));
        for (std::size_t e = lo; e < hi; ++e) {
            const TinPoint &a = tin.pts[edges[e].first], &b = tin.pts[edges[e].second];
            box[e] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
            const std::size_t before = mine.size();
            walk(e, [&](long cell) { mine.push_back(static_cast<uint32_t>(cell)); });
            path_len[e] = static_cast<uint32_t>(mine.size() - before);
        }
        path[k] = std::move(mine);
        part_end[k] = hi;
    });
    std::vector<uint32_t> start(static_cast<std::size_t>(side * side) + 1, 0);
    for (const std::vector<uint32_t>& p : path)
        for (uint32_t cell : p) ++start[cell + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<uint32_t> fill(start.begin(), start.end() - 1), cells(start.back());
    for (std::size_t k = 0, e = 0; k < path.size(); ++k)
        for (std::size_t i = 0; e < part_end[k]; ++e)
            for (uint32_t n = 0; n < path_len[e]; ++n, ++i) cells[fill[path[k][i]]++] = static_cast<uint32_t>(e);
    path = {};
    // Each part's first clash: the positions i, j in cells, or none.
    struct Found {
        bool any = false;
        uint32_t i = 0, j = 0;
        bool cross = false;
    };
    const std::size_t n_cells = start.size() - 1;
    const int cell_parts = part_count(n_cells, 1024);
    std::vector<Found> found(cell_parts);
    in_parts(n_cells, cell_parts, [&](int k, std::size_t c0, std::size_t c1) {
        for (std::size_t c = c0; c < c1; ++c)
            for (uint32_t i = start[c]; i < start[c + 1]; ++i)
                for (uint32_t j = i + 1; j < start[c + 1]; ++j) {
                    const Box &A = box[cells[i]], &B = box[cells[j]];
                    if (A.x1 < B.x0 || B.x1 < A.x0 || A.y1 < B.y0 || B.y1 < A.y0) continue;
                    const auto [p, q] = edges[cells[i]];
                    const auto [r, s] = edges[cells[j]];
                    if (p == r || p == s || q == r || q == s) continue;
                    const TinPoint &P = tin.pts[p], &Q = tin.pts[q], &R = tin.pts[r], &S = tin.pts[s];
                    if (!segments_meet(P.x, P.y, Q.x, Q.y, R.x, R.y, S.x, S.y)) continue;
                    found[k] = {true, i, j, segments_cross(P.x, P.y, Q.x, Q.y, R.x, R.y, S.x, S.y)};
                    return;
                }
    });
    for (const Found& f : found)
        if (f.any) {
            const auto [p, q] = edges[cells[f.i]];
            const auto [r, s] = edges[cells[f.j]];
            return "the edge from " + point_name(tin, p) + " to " + point_name(tin, q) + " " +
                   (f.cross ? "crosses" : "touches") + " the edge from " + point_name(tin, r) + " to " +
                   point_name(tin, s);
        }
    return "";
}

// A ring entry as the file gives it, with the other point's global id.
struct Entry {
    int32_t v;
    uint8_t flag;
};

// The first refusal of the parts (in part order), or "".
std::string first_of(const std::vector<std::string>& whys)
{
    for (const std::string& w : whys)
        if (!w.empty()) return w;
    return "";
}

// Appends the parts' vectors in part order.
template <class T> void join_parts(std::vector<std::vector<T>>& parts, std::vector<T>& out)
{
    std::size_t n = out.size();
    for (const std::vector<T>& p : parts) n += p.size();
    out.reserve(n);
    for (std::vector<T>& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
        p = {};
    }
}

// Ring start offsets from per-item lengths held in starts[i + 1].
void sum_starts(std::vector<int32_t>& starts)
{
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
}

// The records and rings of strip s (file f, its points from base[s]):
// coordinates into pts, ring entries with global ids into raw, each
// point's entry count into raw_len[g + 1]. The first damage, or "".
std::string read_strip(const StripBytes& f, int s, const std::vector<int32_t>& base, std::vector<TinPoint>& pts,
                       std::vector<Entry>& raw, std::vector<int32_t>& raw_len)
{
    const int strips = static_cast<int>(base.size()) - 1;
    const unsigned char* b = f.bytes.data();
    const int n = base[s + 1] - base[s];
    for (int i = 0; i < n; ++i) {
        const unsigned char* r = b + 6 + RECORD * i;
        TinPoint& p = pts[base[s] + i];
        p = {dec_f64(r), dec_f64(r + 8), dec_f64(r + 16)};
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return at(f, 6 + RECORD * i, "point " + std::to_string(i) + " has a coordinate that is not a number");
    }
    std::size_t off = 6 + RECORD * n;
    raw.reserve((f.bytes.size() - off) / 3);   // at most this many entries
    for (int i = 0; i < n; ++i) {
        if (off + 2 > f.bytes.size()) return at(f, off, "the file ends before the ring of point " + std::to_string(i));
        const int k = dec_i16(b + off);
        if (k < 0) return at(f, off, "point " + std::to_string(i) + " has " + std::to_string(k) + " neighbours");
        off += 2;
        if (off + 3 * static_cast<std::size_t>(k) > f.bytes.size())
            return at(f, f.bytes.size(), "the file ends inside the ring of point " + std::to_string(i));
        for (int e = 0; e < k; ++e, off += 3) {
            const int num = dec_i16(b + off);
            const uint8_t flag = b[off + 2];
            int other = s;
            if (flag == NF_NEXT_X || flag == NF_NEXT_Y) other = s + 1;
            else if (flag == NF_PREV_X || flag == NF_PREV_Y) other = s - 1;
            else if (flag != NF_SAME && flag != NF_FAULT)
                return at(f, off + 2, "unknown neighbour flag " + std::to_string(flag));
            if (other < 0 || other >= strips)
                return at(f, off + 2, "a seam entry names strip " + std::to_string(other) + ", which the project does not have");
            if (num < 0 || num >= base[other + 1] - base[other])
                return at(f, off, "neighbour " + std::to_string(num) + " is not a point of strip " + std::to_string(other));
            raw.push_back({base[other] + num, flag});
        }
        raw_len[base[s] + i + 1] = k;
    }
    if (off != f.bytes.size()) return at(f, off, std::to_string(f.bytes.size() - off) + " bytes past the last ring");
    return "";
}

// The copies of each place: same[g] the lowest id at g's x and y, and
// next_copy[g] the next higher id there (-1: none). -0.0 and 0.0 are one
// place, as the comparison of the coordinates has them.
void find_copies(const std::vector<TinPoint>& pts, std::vector<int32_t>& same, std::vector<int32_t>& next_copy)
{
    const int32_t P = static_cast<int32_t>(pts.size());
    same.resize(P);
    next_copy.assign(P, -1);
    std::size_t size = 16;
    while (size < 2 * static_cast<std::size_t>(P)) size *= 2;
    std::vector<int32_t> slot(size, -1), last(P, -1);   // slot: a place's lowest id; last: its highest so far
    // A coordinate's bits, mixed so that every bit reaches the low ones the
    // table uses (whole-metre coordinates differ only in their high bits).
    auto bits = [](double v) {
        uint64_t u;
        v += 0.0;   // -0.0 as 0.0
        std::memcpy(&u, &v, sizeof u);
        u ^= u >> 33;
        u *= 0xff51afd7ed558ccdull;
        u ^= u >> 33;
        u *= 0xc4ceb9fe1a85ec53ull;
        return u ^ (u >> 33);
    };
    for (int32_t g = 0; g < P; ++g) {
        const TinPoint& p = pts[g];
        const uint64_t key = bits(p.x) ^ (bits(p.y) * 0x9E3779B97F4A7C15ull);
        std::size_t at = static_cast<std::size_t>(key) & (size - 1);
        while (slot[at] >= 0 && (pts[slot[at]].x != p.x || pts[slot[at]].y != p.y)) at = (at + 1) & (size - 1);
        if (slot[at] < 0) {
            slot[at] = g;
            same[g] = last[g] = g;
            continue;
        }
        const int32_t first = slot[at];
        same[g] = first;
        next_copy[last[first]] = g;
        last[first] = g;
    }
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
    // The strips are read at once, each into its own entries; the first
    // damage in strip order is the one a reading strip by strip meets.
    std::vector<Entry> raw;
    std::vector<int32_t> raw_start(P + 1, 0);
    {
        std::vector<std::vector<Entry>> raws(strips);
        std::vector<std::string> whys(strips);
        in_parts(strips, part_count(static_cast<std::size_t>(strips), 1), [&](int, std::size_t s0, std::size_t s1) {
            for (std::size_t s = s0; s < s1; ++s) {
                whys[s] = read_strip(files[s], static_cast<int>(s), out.base, out.pts, raws[s], raw_start);
                if (!whys[s].empty()) return;   // the later strips' damage is not the first
            }
        });
        if (std::string w = first_of(whys); !w.empty()) return refuse(tin, why, w);
        join_parts(raws, raw);
        sum_starts(raw_start);
    }

    // Points at one place in several strips (a vertex placed on a breakline
    // where it crosses a seam is a point of both strips) are one vertex:
    // the lowest id stands for the others and holds all their links.
    std::vector<int32_t> next_copy;
    find_copies(out.pts, out.same, next_copy);

    // Global ids, each ring in counter-clockwise order; points in parts,
    // each part's rings joined in point order.
    out.ring_start.assign(P + 1, 0);
    std::vector<uint8_t> fault16;
    {
        const int parts = part_count(P);
        std::vector<std::vector<int32_t>> rings(parts);
        std::vector<std::vector<uint8_t>> faults(parts);
        std::vector<std::string> whys(parts);
        in_parts(P, parts, [&](int k, std::size_t lo, std::size_t hi) {
            std::vector<std::pair<int32_t, uint8_t>> r;
            std::vector<int32_t> ring;   // handed over at the end (see first_clash)
            std::vector<uint8_t> f16;
            ring.reserve(raw_start[hi] - raw_start[lo]);
            f16.reserve(raw_start[hi] - raw_start[lo]);
            for (int32_t g = static_cast<int32_t>(lo); g < static_cast<int32_t>(hi); ++g) {
                if (out.same[g] != g) continue;
                r.clear();
                for (int32_t h = g; h >= 0; h = next_copy[h])
                    for (int32_t e = raw_start[h]; e < raw_start[h + 1]; ++e) {
                        const int32_t v = raw[e].v;
                        if (v == h) {
                            whys[k] = "Damaged TIN: " + point_name(out, h) + " is its own neighbour";
                            return;
                        }
                        if (out.same[v] == g) continue;   // the link between two copies
                        r.push_back({out.same[v], raw[e].flag == NF_FAULT});
                    }
                const TinPoint& c = out.pts[g];
                std::sort(r.begin(), r.end(), [&](auto& a, auto& b) { return ccw_before(c, out.pts[a.first], out.pts[b.first]); });
                const bool copies = next_copy[g] >= 0;
                int32_t len = 0;
                for (std::size_t i = 0; i < r.size(); ++i) {
                    if (i > 0 && r[i].first == r[i - 1].first) {
                        if (!copies) {
                            whys[k] = "Damaged TIN: " + point_name(out, g) + " names " + point_name(out, r[i].first) + " twice";
                            return;
                        }
                        f16.back() |= r[i].second;   // one neighbour of two copies
                        continue;
                    }
                    if (i > 0 && !ccw_before(c, out.pts[r[i - 1].first], out.pts[r[i].first])) {
                        whys[k] = "Damaged TIN: the edge from " + point_name(out, g) + " to " +
                                  point_name(out, r[i - 1].first) + " overlaps the edge to " + point_name(out, r[i].first);
                        return;
                    }
                    ring.push_back(r[i].first);
                    f16.push_back(r[i].second);
                    ++len;
                }
                out.ring_start[g + 1] = len;
            }
            rings[k] = std::move(ring);
            faults[k] = std::move(f16);
        });
        if (std::string w = first_of(whys); !w.empty()) return refuse(tin, why, w);
        raw = {};
        join_parts(rings, out.ring);
        join_parts(faults, fault16);
        sum_starts(out.ring_start);
    }

    // Mutual links; the fault mark of either end marks the edge.
    auto find = [&](int32_t a, int32_t b) -> int32_t {
        for (int32_t e = out.ring_start[a]; e < out.ring_start[a + 1]; ++e)
            if (out.ring[e] == b) return e;
        return -1;
    };
    out.fault.assign(out.ring.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> edges;
    {
        const int parts = part_count(P);
        std::vector<std::vector<std::pair<int32_t, int32_t>>> part_edges(parts);
        std::vector<std::string> whys(parts);
        in_parts(P, parts, [&](int k, std::size_t lo, std::size_t hi) {
            std::vector<std::pair<int32_t, int32_t>> mine;   // handed over at the end (see first_clash)
            mine.reserve((out.ring_start[hi] - out.ring_start[lo]) / 2 + 1);
            for (int32_t g = static_cast<int32_t>(lo); g < static_cast<int32_t>(hi); ++g)
                for (int32_t e = out.ring_start[g]; e < out.ring_start[g + 1]; ++e) {
                    const int32_t v = out.ring[e], back = find(v, g);
                    if (back < 0) {
                        whys[k] = "Damaged TIN: " + point_name(out, g) + " names " + point_name(out, v) +
                                  " as a neighbour, but not the other way round";
                        return;
                    }
                    out.fault[e] = fault16[e] | fault16[back];
                    if (g < v) mine.push_back({g, v});
                }
            part_edges[k] = std::move(mine);
        });
        if (std::string w = first_of(whys); !w.empty()) return refuse(tin, why, w);
        join_parts(part_edges, edges);
    }
    fault16 = {};
    const std::string clash = first_clash(out, edges);
    if (!clash.empty()) return refuse(tin, why, "Damaged TIN: " + clash);
    edges = {};

    // Triangles: each once, from its smallest corner; points in parts, the
    // parts' triangles joined in point order.
    auto after = [&](int32_t a, int32_t b) -> int32_t {
        const int32_t s0 = out.ring_start[a], s1 = out.ring_start[a + 1];
        for (int32_t e = s0; e < s1; ++e)
            if (out.ring[e] == b) return out.ring[e + 1 < s1 ? e + 1 : s0];
        return -1;
    };
    {
        const int parts = part_count(P);
        std::vector<std::vector<int32_t>> tris(parts);
        in_parts(P, parts, [&](int k, std::size_t lo, std::size_t hi) {
            std::vector<int32_t> mine;   // handed over at the end (see first_clash)
            mine.reserve(3 * (hi - lo) * 2 + 3);
            for (int32_t u = static_cast<int32_t>(lo); u < static_cast<int32_t>(hi); ++u) {
                const int32_t s0 = out.ring_start[u], s1 = out.ring_start[u + 1];
                if (s1 - s0 < 2) continue;
                for (int32_t e = s0; e < s1; ++e) {
                    const int32_t v = out.ring[e], w = out.ring[e + 1 < s1 ? e + 1 : s0];
                    if (v < u || w < u) continue;
                    const TinPoint &a = out.pts[u], &b = out.pts[v], &c = out.pts[w];
                    if (orient2d(a.x, a.y, b.x, b.y, c.x, c.y) <= 0) continue;
                    if (after(v, w) != u || after(w, u) != v) continue;
                    mine.insert(mine.end(), {u, v, w});
                }
            }
            tris[k] = std::move(mine);
        });
        join_parts(tris, out.tri);
    }
    tin = std::move(out);
    why.clear();
    return true;
}

bool read_project_tin(const ProjectContext& ctx, ProjectTin& tin, std::string& why)
{
    tin = ProjectTin{};
    std::vector<StripBytes> files(ctx.hdr.strips > 0 ? ctx.hdr.strips : 0);
    // The files are read in parts at once; the first one missing in strip
    // order is the one named.
    std::vector<uint8_t> there(files.size(), 0);
    in_parts(files.size(), part_count(files.size(), 1), [&](int, std::size_t lo, std::size_t hi) {
        for (std::size_t s = lo; s < hi; ++s) {
            const std::string name = strip_file(ctx, static_cast<int>(s));
            files[s].name = dos_host_path(name);
            there[s] = dos_read_file(name, files[s].bytes);
        }
    });
    for (std::size_t s = 0; s < files.size(); ++s)
        if (!there[s]) {
            why = "Unable to open file " + files[s].name;
            tin = ProjectTin{};
            return false;
        }
    if (build_project_tin(files, tin, why)) return true;
    if (why.rfind("Damaged TIN", 0) != 0) why = "Damaged TIN file " + why;
    return false;
}

void load_project_tin(const ProjectContext& ctx, ProjectTin& tin)
{
    std::string why;
    if (!read_project_tin(ctx, tin, why)) fatal_err(why);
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
