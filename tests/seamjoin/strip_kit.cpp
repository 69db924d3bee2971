/*
 * Builds jittered grid networks for the tests, writes them out as strip files with a header, and
 * measures a joined project read back from disk. Writing and reading meet only in the files, so
 * the strip files and the header must exist before read_joined runs. read_joined turns strip-local
 * ring entries into global point ids and collects inconsistencies as text instead of stopping. The
 * measuring functions work on that result: crossing_pairs uses its edges, while faces uses its
 * neighbour lists and feeds face_area and seam_cover.
 */
#include "strip_kit.h"

#include "context.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "geom.h"
#include "pfile.h"
#include "testkit.h"
#include "tin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Points in row order plus each undirected edge once, as index pairs. The pointers are bare: the
// records outlive the Grid, because the network built from it takes them as payloads.
struct Grid {
    std::vector<PointRecord*> pts;
    std::vector<std::pair<int, int>> edges;
};

// Uses its own generator instead of a library one, so equal arguments give equal coordinates on
// every call. grid_network and grid_dnetwork therefore produce the same points and edges from the
// same arguments.
Grid make_grid(double x0, double y0, int cols, int rows, double step, unsigned seed)
{
    Grid g;
    unsigned state = seed * 2654435761u + 12345u;
    // Yields -0.5 to 0.5 from 16 middle bits of the state; the unsigned arithmetic wraps by
    // definition. Scaled by 0.4 * step, a point moves at most 0.2 * step on each axis, so
    // neighbours in a row stay at least 0.6 * step apart in x.
    auto rnd = [&]() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffff) / 65535.0 - 0.5;
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto* p = dos_new<PointRecord>();
            // x is drawn before y, and the points row by row; another order would change every
            // seeded grid.
            p->x = x0 + c * step + 0.4 * step * rnd();
            p->y = y0 + r * step + 0.4 * step * rnd();
            p->z = 100.0;
            // The number equals the point's index in the grid. It has 16 bits, so this holds only
            // up to 32768 points.
            p->num = static_cast<int16_t>(g.pts.size());
            g.pts.push_back(p);
        }
    auto id = [&](int c, int r) { return r * cols + c; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (c + 1 < cols) g.edges.push_back({id(c, r), id(c + 1, r)});
            if (r + 1 < rows) g.edges.push_back({id(c, r), id(c, r + 1)});
            // The diagonal always runs from the lower left to the upper right corner of a cell. A
            // grid of 3 columns and 2 rows gets 4 edges along x, 3 along y and 2 diagonals, 9 in
            // all.
            if (c + 1 < cols && r + 1 < rows) g.edges.push_back({id(c, r), id(c + 1, r + 1)});
        }
    return g;
}

} // namespace

CellTable* grid_network(double x0, double y0, int cols, int rows, double step, unsigned seed)
{
    Grid g = make_grid(x0, y0, cols, rows, step, seed);
    CellTable* t = crt_lol(static_cast<int>(g.pts.size()));
    // Every cell gets its point before the first edge goes in, so both ends of an edge have their
    // records by then.
    for (std::size_t i = 0; i < g.pts.size(); ++i) cell_at(t, static_cast<int>(i))->payload = g.pts[i];
    for (auto [a, b] : g.edges) {
        // Each edge goes into the rings of both its ends; read_joined reports an entry that has no
        // reverse.
        insbyang(cell_at(t, a), g.pts[static_cast<std::size_t>(b)]);
        insbyang(cell_at(t, b), g.pts[static_cast<std::size_t>(a)]);
    }
    return t;
}

DCellTable* grid_dnetwork(double x0, double y0, int cols, int rows, double step, unsigned seed)
{
    Grid g = make_grid(x0, y0, cols, rows, step, seed);
    DCellTable* t = crt_dlol(static_cast<int>(g.pts.size()));
    for (std::size_t i = 0; i < g.pts.size(); ++i) cell_at(t, static_cast<int>(i))->payload = g.pts[i];
    for (auto [a, b] : g.edges) {
        insbyang_dbly(cell_at(t, a), g.pts[static_cast<std::size_t>(b)]);
        insbyang_dbly(cell_at(t, b), g.pts[static_cast<std::size_t>(a)]);
    }
    return t;
}

void mark_corners(CellTable* net, int cols, int rows)
{
    // Returns a reference into the record, so the assignments below change the network's own
    // points. The index is right only when cols is the value the grid was built with.
    auto z = [&](int c, int r) -> double& { return static_cast<PointRecord*>(cell_at(net, r * cols + c)->payload)->z; };
    z(0, 0) = 1e20;
    z(0, rows - 1) = 1e30;
    z(cols - 1, 0) = 1e40;
    z(cols - 1, rows - 1) = 1e50;
}

const ProjectContext& kit_project()
{
    // Made on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ProjectContext ctx = make_context("ab");
    return ctx;
}

void write_header(double xmin, double ymin, double xmax, double ymax, int strips)
{
    // Fields not set below stay zero.
    MeshHeader h = {};
    h.xmin = xmin;
    h.ymin = ymin;
    h.xmax = xmax;
    h.ymax = ymax;
    h.rows = h.cols = 1;
    h.strips = static_cast<int16_t>(strips);
    DosFilePtr f(dos_fopen(get_fname(kit_project(), "msh.dta"), "wb"));
    put_mesh_header(f.get(), h);
}

void write_grid_project(int axis, const std::vector<int>& counts, int along, double step)
{
    // Where the next strip starts along the axis. It advances by the full point count, which
    // leaves one nominal step between strips: 4 columns at step 10 lie around 0 to 30, and the
    // next strip starts at 40.
    double at = 0.0;
    double lo_x = 1e300, lo_y = 1e300, hi_x = -1e300, hi_y = -1e300;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        int cols = axis == 0 ? counts[k] : along;
        int rows = axis == 0 ? along : counts[k];
        double x0 = axis == 0 ? at : 0.0, y0 = axis == 0 ? 0.0 : at;
        // A seed of its own for each strip keeps the two sides of a seam from having the same
        // jitter.
        CellTable* t = grid_network(x0, y0, cols, rows, step, static_cast<unsigned>(k + 1));
        Cell* c = t->first;
        for (int i = 0; i < t->count; ++i, c = c->next) {
            auto* p = static_cast<PointRecord*>(c->payload);
            lo_x = std::min(lo_x, p->x);
            hi_x = std::max(hi_x, p->x);
            lo_y = std::min(lo_y, p->y);
            hi_y = std::max(hi_y, p->y);
        }
        write_strip_tin(kit_project(), t, static_cast<int>(k));
        at += counts[k] * step;
    }
    // Only the strip count and the cut axis are read from the header: its
    // extents are made to give the axis the strips were laid out along.
    if (axis == 0) write_header(lo_x, lo_y, hi_x, lo_y + (hi_x - lo_x) / 2, static_cast<int>(counts.size()));
    else write_header(lo_x, lo_y, lo_x + (hi_y - lo_y) / 2, hi_y, static_cast<int>(counts.size()));
}

// --- reading a joined project back ---

Joined read_joined(const std::string& root, const std::string& id)
{
    // Works in two passes. All rings are read first, because an entry may name a point of the next
    // strip, and its reverse can only be looked up once that strip's rings are there.
    Joined j;
    std::vector<uint8_t> hdr = read_bytes(root + "/qorv/data/" + id + "msh.dta");
    double xmin = le64f(hdr, 0), ymin = le64f(hdr, 8), xmax = le64f(hdr, 16), ymax = le64f(hdr, 24);
    j.strips = le16(hdr, 52);
    // The longer extent gives the axis; equal extents give axis 1.
    j.axis = std::fabs(xmax - xmin) > std::fabs(ymax - ymin) ? 0 : 1;
    struct Entry {
        int num;
        int flag;
    };
    std::vector<std::vector<std::vector<Entry>>> rings(static_cast<std::size_t>(j.strips));
    for (int s = 0; s < j.strips; ++s) {
        std::vector<uint8_t> b = read_bytes(root + "/qorv/data/" + id + "m" + std::to_string(s) + ".bin");
        int n = le16(b, 4);
        j.first.push_back(static_cast<int>(j.pts.size()));
        for (int i = 0; i < n; ++i) {
            // Point records take 26 bytes after a 6-byte start: three doubles and a 16-bit number.
            // With 2 points the records begin at bytes 6 and 32, and the rings at 58.
            std::size_t o = 6 + 26 * static_cast<std::size_t>(i);
            j.pts.push_back({le64f(b, o), le64f(b, o + 8), le64f(b, o + 16), le16(b, o + 24)});
        }
        std::size_t o = 6 + 26 * static_cast<std::size_t>(n);
        auto& r = rings[static_cast<std::size_t>(s)];
        r.resize(static_cast<std::size_t>(n));
        // Each ring is a 16-bit count followed by 3-byte entries, a 16-bit point number and a flag
        // byte. The size checks end the reading where the bytes run out, and rings not reached
        // stay empty.
        for (int i = 0; i < n && o + 2 <= b.size(); ++i) {
            int k = le16(b, o);
            o += 2;
            for (int e = 0; e < k && o + 3 <= b.size(); ++e, o += 3)
                r[static_cast<std::size_t>(i)].push_back({le16(b, o), b[o + 2]});
        }
    }
    j.adj.resize(j.pts.size());
    std::set<std::pair<int, int>> seen;
    for (int s = 0; s < j.strips; ++s) {
        const auto& r = rings[static_cast<std::size_t>(s)];
        for (std::size_t i = 0; i < r.size(); ++i)
            for (const Entry& e : r[i]) {
                // t is the strip the entry points into and back the kind of flag its reverse must
                // carry. Flags 1 and 4 lead to the next strip and are answered by 2 or 8, and the
                // other way round; 0 and 16 stay inside the strip, where back is -1.
                int t = s, back = -1;
                if (e.flag == 1 || e.flag == 4) t = s + 1, back = 2;
                else if (e.flag == 2 || e.flag == 8) t = s - 1, back = 1;
                else if (e.flag != 0 && e.flag != 16) {
                    j.faults.push_back("strip " + std::to_string(s) + ": flag " + std::to_string(e.flag));
                    continue;
                }
                char what[160];
                // Must come before the reverse lookup, which indexes the rings by t and e.num. An
                // entry that fails here is left out of the neighbours and edges as well.
                if (t < 0 || t >= j.strips || e.num < 0 ||
                    e.num >= static_cast<int>(rings[static_cast<std::size_t>(t)].size())) {
                    std::snprintf(what, sizeof what, "strip %d point %zu: entry %d flag %d names no point", s, i,
                                  e.num, e.flag);
                    j.faults.push_back(what);
                    continue;
                }
                bool reverse = false;
                // For example, entry 3 with flag 1 at point 5 of strip 0 needs an entry 5 with
                // flag 2 or 8 at point 3 of strip 1. A missing reverse is noted, but the edge is
                // still added below.
                for (const Entry& f : rings[static_cast<std::size_t>(t)][static_cast<std::size_t>(e.num)]) {
                    bool kind = back < 0 ? (f.flag == 0 || f.flag == 16)
                                         : (back == 2 ? (f.flag == 2 || f.flag == 8) : (f.flag == 1 || f.flag == 4));
                    if (f.num == static_cast<int>(i) && kind) reverse = true;
                }
                if (!reverse) {
                    std::snprintf(what, sizeof what, "strip %d point %zu: entry %d flag %d has no reverse", s, i,
                                  e.num, e.flag);
                    j.faults.push_back(what);
                }
                int a = j.first[static_cast<std::size_t>(s)] + static_cast<int>(i);
                int b = j.first[static_cast<std::size_t>(t)] + e.num;
                j.adj[static_cast<std::size_t>(a)].push_back(b);
                // An edge is met from both ends and is kept once, smaller id first. The neighbour
                // lists are not filtered this way and can hold an id twice.
                if (seen.insert({std::min(a, b), std::max(a, b)}).second) j.edges.push_back({std::min(a, b), std::max(a, b)});
            }
    }
    return j;
}

namespace {

// Twice the signed area of the triangle: positive when a, b, c turn counter-clockwise, zero when
// they lie in a line. (0,0), (1,0), (0,1) gives 1.
double orient(const PointRecord& a, const PointRecord& b, const PointRecord& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Each edge must have its ends strictly on opposite sides of the other. For (0,0)-(2,2) and
// (0,2)-(2,0) the four values are 4, -4, -4 and 4, so they cross; an end that only touches gives a
// zero product and does not count.
bool cross(const Joined& j, const Edge& e, const Edge& f)
{
    if (e.a == f.a || e.a == f.b || e.b == f.a || e.b == f.b) return false;
    const PointRecord &a = j.pts[static_cast<std::size_t>(e.a)], &b = j.pts[static_cast<std::size_t>(e.b)];
    const PointRecord &c = j.pts[static_cast<std::size_t>(f.a)], &d = j.pts[static_cast<std::size_t>(f.b)];
    double d1 = orient(a, b, c), d2 = orient(a, b, d), d3 = orient(c, d, a), d4 = orient(c, d, b);
    return d1 * d2 < 0 && d3 * d4 < 0;
}

} // namespace

long crossing_pairs(const Joined& j)
{
    // Edges into grid cells by their boxes; each pair is tested once.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& p : j.pts) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    const int n = 64;
    // The small addition keeps the cell size above zero when all points share one x or y, so the
    // divisions below are defined.
    double cw = (x1 - x0) / n + 1e-9, ch = (y1 - y0) / n + 1e-9;
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(n * n));
    for (std::size_t i = 0; i < j.edges.size(); ++i) {
        const PointRecord &a = j.pts[static_cast<std::size_t>(j.edges[i].a)], &b = j.pts[static_cast<std::size_t>(j.edges[i].b)];
        // An edge is entered in every cell its box touches. Boxes of crossing edges overlap and so
        // share a cell, which means comparing within cells misses no crossing. The clamp keeps the
        // greatest coordinate in the last cell.
        int cx0 = std::min(n - 1, static_cast<int>((std::min(a.x, b.x) - x0) / cw));
        int cx1 = std::min(n - 1, static_cast<int>((std::max(a.x, b.x) - x0) / cw));
        int cy0 = std::min(n - 1, static_cast<int>((std::min(a.y, b.y) - y0) / ch));
        int cy1 = std::min(n - 1, static_cast<int>((std::max(a.y, b.y) - y0) / ch));
        for (int cx = cx0; cx <= cx1; ++cx)
            for (int cy = cy0; cy <= cy1; ++cy) cells[static_cast<std::size_t>(cy * n + cx)].push_back(static_cast<int>(i));
    }
    // Two long edges can meet in several cells; the set counts such a pair once.
    std::set<std::pair<int, int>> found;
    for (const auto& c : cells)
        for (std::size_t a = 0; a < c.size(); ++a)
            for (std::size_t b = a + 1; b < c.size(); ++b)
                if (cross(j, j.edges[static_cast<std::size_t>(c[a])], j.edges[static_cast<std::size_t>(c[b])]))
                    found.insert({std::min(c[a], c[b]), std::max(c[a], c[b])});
    return static_cast<long>(found.size());
}

// Goes round each point by angle and takes two successive neighbours that are joined to each other
// as a face. A face turns up from more than one of its corners, and the sorted triple in a set
// leaves it once.
std::vector<std::vector<int>> faces(const Joined& j)
{
    std::set<std::vector<int>> out;
    for (std::size_t v = 0; v < j.adj.size(); ++v) {
        std::vector<int> ring(j.adj[v]);
        // Sorted by id first, because unique removes only equal values that stand side by side;
        // the order by angle follows.
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        const PointRecord& c = j.pts[v];
        std::sort(ring.begin(), ring.end(), [&](int a, int b) {
            return std::atan2(j.pts[static_cast<std::size_t>(a)].y - c.y, j.pts[static_cast<std::size_t>(a)].x - c.x) <
                   std::atan2(j.pts[static_cast<std::size_t>(b)].y - c.y, j.pts[static_cast<std::size_t>(b)].x - c.x);
        });
        for (std::size_t i = 0; i < ring.size() && ring.size() > 1; ++i) {
            int a = ring[i], b = ring[(i + 1) % ring.size()];
            // Skips a gap of 180 degrees or more, which lies outside the network. With just two
            // neighbours this also rejects the wrapped pair, which turns the wrong way.
            if (orient(c, j.pts[static_cast<std::size_t>(a)], j.pts[static_cast<std::size_t>(b)]) <= 0) continue;
            const auto& na = j.adj[static_cast<std::size_t>(a)];
            if (std::find(na.begin(), na.end(), b) == na.end()) continue;
            std::vector<int> t = {static_cast<int>(v), a, b};
            std::sort(t.begin(), t.end());
            out.insert(t);
        }
    }
    return {out.begin(), out.end()};
}

double face_area(const Joined& j, const std::vector<std::vector<int>>& f)
{
    double sum = 0.0;
    // The triples are in id order, so they may turn either way; without the absolute value their
    // areas would partly cancel.
    for (const auto& t : f)
        sum += std::fabs(orient(j.pts[static_cast<std::size_t>(t[0])], j.pts[static_cast<std::size_t>(t[1])],
                                j.pts[static_cast<std::size_t>(t[2])])) / 2;
    return sum;
}

double hull_area(const Joined& j)
{
    // Points without edges are left out, so a point whose edges were all dropped does not widen
    // the hull.
    std::vector<std::pair<double, double>> p;
    for (std::size_t i = 0; i < j.pts.size(); ++i)
        if (!j.adj[i].empty()) p.push_back({j.pts[i].x, j.pts[i].y});
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) return 0.0;
    auto cr = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    // The hull is built as a lower chain from left to right and an upper chain back, popping
    // points that make no left turn. Each pass adds a point at most once, so twice the count is
    // room enough.
    std::vector<std::pair<double, double>> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cr(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // t keeps the second pass from popping into the finished lower chain.
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cr(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    // The second pass ends on the starting point again, and that repeat is dropped. For a unit
    // square k is 5 and 4 corners remain.
    h.resize(k - 1);
    double a = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const auto &u = h[i], &w = h[(i + 1) % h.size()];
        // The chain runs counter-clockwise, so the sum is positive without an absolute value.
        a += u.first * w.second - w.first * u.second;
    }
    return a / 2;
}

// Cuts the faces with a line midway between the two facing strip edges and measures how much of it
// they cover. Strip k + 1 must exist, since its first id is read.
double seam_cover(const Joined& j, const std::vector<std::vector<int>>& f, int k)
{
    auto along = [&](const PointRecord& p) { return j.axis == 0 ? p.x : p.y; };
    auto across = [&](const PointRecord& p) { return j.axis == 0 ? p.y : p.x; };
    double top = -1e300, bottom = 1e300;
    double lo1 = 1e300, hi1 = -1e300, lo2 = 1e300, hi2 = -1e300;
    for (int i = j.first[static_cast<std::size_t>(k)]; i < j.first[static_cast<std::size_t>(k) + 1]; ++i) {
        if (j.adj[static_cast<std::size_t>(i)].empty()) continue;
        top = std::max(top, along(j.pts[static_cast<std::size_t>(i)]));
        lo1 = std::min(lo1, across(j.pts[static_cast<std::size_t>(i)]));
        hi1 = std::max(hi1, across(j.pts[static_cast<std::size_t>(i)]));
    }
    // The last strip has no successor in first, so its points end with the whole list.
    int end = k + 2 < static_cast<int>(j.first.size()) ? j.first[static_cast<std::size_t>(k) + 2] : static_cast<int>(j.pts.size());
    for (int i = j.first[static_cast<std::size_t>(k) + 1]; i < end; ++i) {
        if (j.adj[static_cast<std::size_t>(i)].empty()) continue;
        bottom = std::min(bottom, along(j.pts[static_cast<std::size_t>(i)]));
        lo2 = std::min(lo2, across(j.pts[static_cast<std::size_t>(i)]));
        hi2 = std::max(hi2, across(j.pts[static_cast<std::size_t>(i)]));
    }
    double c = (top + bottom) / 2, lo = std::max(lo1, lo2), hi = std::min(hi1, hi2);
    std::vector<std::pair<double, double>> iv;
    for (const auto& t : f) {
        // Places where the face's outline meets the line. Each corner is looked at once as a, so a
        // corner on the line is entered once; a face that only touches the line there gives one
        // value and no interval.
        std::vector<double> at;
        for (int e = 0; e < 3; ++e) {
            const PointRecord& a = j.pts[static_cast<std::size_t>(t[static_cast<std::size_t>(e)])];
            const PointRecord& b = j.pts[static_cast<std::size_t>(t[static_cast<std::size_t>((e + 1) % 3)])];
            // A corner on the line (a vertex both strips hold) meets it too.
            if (along(a) == c) at.push_back(across(a));
            else if ((along(a) - c) * (along(b) - c) < 0)
                at.push_back(across(a) + (c - along(a)) / (along(b) - along(a)) * (across(b) - across(a)));
        }
        if (at.size() >= 2)
            iv.push_back({*std::min_element(at.begin(), at.end()), *std::max_element(at.begin(), at.end())});
    }
    // The merge below needs the intervals in order of their start.
    std::sort(iv.begin(), iv.end());
    // cur_lo and cur_hi hold the run being extended; the starting values form an empty run, so the
    // first interval opens a new one. Over a stretch from 0 to 10, intervals 0-4, 3-6 and 8-10
    // give runs of 6 and 2, a share of 0.8.
    double covered = 0.0, cur_lo = 0.0, cur_hi = -1e300;
    for (auto [a, b] : iv) {
        a = std::max(a, lo);
        b = std::min(b, hi);
        if (b <= a) continue;
        if (a > cur_hi) {
            if (cur_hi > cur_lo) covered += cur_hi - cur_lo;
            cur_lo = a;
            cur_hi = b;
        } else {
            cur_hi = std::max(cur_hi, b);
        }
    }
    if (cur_hi > cur_lo) covered += cur_hi - cur_lo;
    // Without a common stretch the share is 0, which also avoids dividing by zero.
    return hi > lo ? covered / (hi - lo) : 0.0;
}

std::string read_dxb_lines(const std::string& hostpath, std::vector<std::vector<double>>& lines)
{
    std::vector<uint8_t> b = read_bytes(hostpath);
    // 22 header bytes and the end item are the least a drawing can have; the header's content is
    // not looked at.
    if (b.size() < 23) return "drawing shorter than its header";
    std::size_t o = 22;
    while (o < b.size() && b[o] != 0) {
        if (b[o] != 1) return "item " + std::to_string(b[o]) + " at " + std::to_string(o);
        if (o + 33 > b.size()) return "short line item";
        // A line item is a type byte of 1 and four doubles, 33 bytes. Lines are appended, and
        // those read before a fault stay in the caller's list.
        lines.push_back({le64f(b, o + 1), le64f(b, o + 9), le64f(b, o + 17), le64f(b, o + 25)});
        o += 33;
    }
    // The zero byte must be the very last one: two lines make 22 + 66 + 1 = 89 bytes. This catches
    // both a missing end item and bytes after it.
    if (o + 1 != b.size()) return "no end item";
    return "";
}
