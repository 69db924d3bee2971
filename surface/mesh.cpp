#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <unordered_map>

#include "parts.h"
#include "predicates.h"

namespace {

int32_t at3(int32_t t, int k) { return 3 * t + (k % 3); }

// Index j in triangle u of the edge from a to b, or -1.
int edge_in(const Mesh& m, int32_t u, int32_t a, int32_t b)
{
    for (int j = 0; j < 3; ++j)
        if (m.tri[at3(u, j)] == a && m.tri[at3(u, j + 1)] == b) return j;
    return -1;
}

int orient(const Mesh& m, int32_t a, int32_t b, int32_t c)
{
    const SurfacePoint &p = m.pts[a], &q = m.pts[b], &r = m.pts[c];
    return orient2d(p.x, p.y, q.x, q.y, r.x, r.y);
}

int32_t add_triangle(Mesh& m, int32_t a, int32_t b, int32_t c)
{
    m.tri.insert(m.tri.end(), {a, b, c});
    m.nbr.insert(m.nbr.end(), {-1, -1, -1});
    m.flag.insert(m.flag.end(), {0, 0, 0});
    m.dead.push_back(0);
    const int32_t t = m.triangles() - 1;
    for (int32_t v : {a, b, c}) m.vt[v] = t;
    return t;
}

// Flips the edge h = 3t + k when the point across it lies inside the
// circle of t. True when it flipped.
bool flip_if_needed(Mesh& m, int32_t h, std::vector<int32_t>& todo)
{
    const int32_t t = h / 3, k = h % 3, u = m.nbr[h];
    if (u < 0) return false;
    const int32_t a = m.tri[at3(t, k)], b = m.tri[at3(t, k + 1)], c = m.tri[at3(t, k + 2)];
    const int j = edge_in(m, u, b, a);
    const int32_t d = m.tri[at3(u, j + 2)];
    const SurfacePoint &A = m.pts[a], &B = m.pts[b], &C = m.pts[c], &D = m.pts[d];
    if (incircle(A.x, A.y, B.x, B.y, C.x, C.y, D.x, D.y) <= 0) return false;
    if (orient(m, c, a, d) <= 0 || orient(m, d, b, c) <= 0) return false;
    const int32_t n_bc = m.nbr[at3(t, k + 1)], n_ca = m.nbr[at3(t, k + 2)];
    const int32_t n_ad = m.nbr[at3(u, j + 1)], n_db = m.nbr[at3(u, j + 2)];
    const uint8_t f_bc = m.flag[at3(t, k + 1)], f_ca = m.flag[at3(t, k + 2)];
    const uint8_t f_ad = m.flag[at3(u, j + 1)], f_db = m.flag[at3(u, j + 2)];
    auto set = [&](int32_t x, int32_t p, int32_t q, int32_t r, int32_t np, int32_t nq, int32_t nr, uint8_t fp,
                   uint8_t fq, uint8_t fr) {
        m.tri[3 * x] = p, m.tri[3 * x + 1] = q, m.tri[3 * x + 2] = r;
        m.nbr[3 * x] = np, m.nbr[3 * x + 1] = nq, m.nbr[3 * x + 2] = nr;
        m.flag[3 * x] = fp, m.flag[3 * x + 1] = fq, m.flag[3 * x + 2] = fr;
    };
    set(t, c, a, d, n_ca, n_ad, u, f_ca, f_ad, 0);
    set(u, d, b, c, n_db, n_bc, t, f_db, f_bc, 0);
    m.vt[a] = m.vt[c] = m.vt[d] = t;
    m.vt[b] = u;
    if (n_ad >= 0) m.nbr[at3(n_ad, edge_in(m, n_ad, d, a))] = t;
    if (n_bc >= 0) m.nbr[at3(n_bc, edge_in(m, n_bc, c, b))] = u;
    todo.insert(todo.end(), {3 * t, 3 * t + 1, 3 * u, 3 * u + 1});
    return true;
}

// Lawson flips from the edges in todo; an edge is tried when its flags hold
// none of `fixed`, both its triangles are at least `first`, and may(t, u)
// allows its two triangles (called in the loop directly, not through a
// function object: it is asked for every edge tried).
constexpr auto any_pair = [](int32_t, int32_t) { return true; };
template <class May = decltype(any_pair)>
long flip_from(Mesh& m, std::vector<int32_t> todo, uint8_t fixed, int32_t first, May may = any_pair)
{
    long flips = 0;
    while (!todo.empty()) {
        const int32_t h = todo.back();
        todo.pop_back();
        const int32_t t = h / 3, u = m.nbr[h];
        if (m.dead[t] || u < first || t < first || (m.flag[h] & fixed)) continue;
        if (!may(t, u)) continue;
        if (flip_if_needed(m, h, todo)) ++flips;
    }
    return flips;
}

bool inside_or_on(const Mesh& m, int32_t a, int32_t b, int32_t c, int32_t p)
{
    return orient(m, a, b, p) >= 0 && orient(m, b, c, p) >= 0 && orient(m, c, a, p) >= 0;
}

// Fills the counter-clockwise polygon poly with triangles by ears, each
// ear chosen, where one exists, with no polygon point inside its circle.
// Stops early when no ear is left (a polygon that is not simple).
std::vector<int32_t> ear_fill(const Mesh& m, std::vector<int32_t> poly)
{
    std::vector<int32_t> out;
    while (poly.size() >= 3) {
        const std::size_t n = poly.size();
        long pick = -1;
        for (std::size_t i = 0; i < n; ++i) {
            const int32_t a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n];
            if (orient(m, a, b, c) <= 0) continue;
            bool empty = true, delaunay = true;
            for (std::size_t q = 0; q < n && empty; ++q) {
                const int32_t p = poly[q];
                if (p == a || p == b || p == c) continue;
                if (inside_or_on(m, a, b, c, p)) empty = false;
                const SurfacePoint &A = m.pts[a], &B = m.pts[b], &C = m.pts[c], &P = m.pts[p];
                if (incircle(A.x, A.y, B.x, B.y, C.x, C.y, P.x, P.y) > 0) delaunay = false;
            }
            if (!empty) continue;
            if (pick < 0) pick = static_cast<long>(i);
            if (delaunay) {
                pick = static_cast<long>(i);
                break;
            }
        }
        if (pick < 0) break;
        const std::size_t i = static_cast<std::size_t>(pick);
        out.insert(out.end(), {poly[(i + n - 1) % n], poly[i], poly[(i + 1) % n]});
        poly.erase(poly.begin() + static_cast<long>(i));
    }
    return out;
}

double len2(const SurfacePoint& a, const SurfacePoint& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A side of a hole: its edge a -> b counter-clockwise round the hole, the
// triangle beyond it (-1: none) with that triangle's edge index, and its
// flags.
struct Side {
    int32_t a, b, outer;
    int j;
    uint8_t flag;
};

// Adds the ears that fill a hole (ear_fill of its polygon), links them to
// each other and to the triangles beyond the hole's sides, and flips the new
// diagonals to the empty-circle rule. Returns the number of triangles made.
int place_ears(Mesh& m, const std::vector<int32_t>& ears, const std::vector<Side>& sides)
{
    const int32_t first_new = m.triangles();
    for (std::size_t i = 0; i < ears.size(); i += 3) add_triangle(m, ears[i], ears[i + 1], ears[i + 2]);
    std::vector<int32_t> diagonals;
    for (int32_t t = first_new; t < m.triangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const int32_t a = m.tri[3 * t + k], b = m.tri[at3(t, k + 1)];
            for (int32_t u = first_new; u < m.triangles(); ++u) {
                const int j = u == t ? -1 : edge_in(m, u, b, a);
                if (j >= 0) {
                    m.nbr[3 * t + k] = u;
                    diagonals.push_back(3 * t + k);
                }
            }
            for (const Side& s : sides)
                if (s.a == a && s.b == b) {
                    m.flag[3 * t + k] = s.flag;
                    if (s.outer >= 0) {
                        m.nbr[3 * t + k] = s.outer;
                        m.nbr[at3(s.outer, s.j)] = t;
                    }
                }
        }
    flip_from(m, diagonals, 0, first_new);
    return static_cast<int>(ears.size() / 3);
}

// Fills the hole poly (counter-clockwise) by ears, as place_ears.
int fill_polygon(Mesh& m, const std::vector<int32_t>& poly, const std::vector<Side>& sides)
{
    return place_ears(m, ear_fill(m, poly), sides);
}

} // namespace

void link_mesh(Mesh& m)
{
    const int32_t T = m.triangles();
    const std::size_t P = m.pts.size();
    m.nbr.assign(3 * T, -1);
    m.flag.assign(3 * T, 0);
    m.dead.assign(T, 0);
    m.vt.assign(P, -1);
    // The corners at each point (as 3t + k), then each edge's twin among
    // the triangles of its far end: the one whose edge from that corner
    // comes back.
    std::vector<int32_t> start(P + 1, 0), around(3 * static_cast<std::size_t>(T));
    for (int32_t h = 0; h < 3 * T; ++h) ++start[m.tri[h] + 1];
    for (std::size_t i = 0; i < P; ++i) start[i + 1] += start[i];
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int32_t h = 0; h < 3 * T; ++h) around[fill[m.tri[h]]++] = h;
    // The hint is the last triangle of the point, the last one entered.
    for (std::size_t p = 0; p < P; ++p)
        if (start[p + 1] > start[p]) m.vt[p] = around[start[p + 1] - 1] / 3;
    // Each edge's twin on its own: the edges in parts at once.
    in_parts(3 * static_cast<std::size_t>(T), [&](int, std::size_t lo, std::size_t hi) {
        for (int32_t h = static_cast<int32_t>(lo); h < static_cast<int32_t>(hi); ++h) {
            const int32_t t = h / 3, a = m.tri[h], b = m.tri[at3(t, h % 3 + 1)];
            for (int32_t i = start[b]; i < start[b + 1]; ++i) {
                const int32_t c = around[i], u = c / 3;
                if (u != t && m.tri[at3(u, c % 3 + 1)] == a) {
                    m.nbr[h] = u;
                    break;
                }
            }
        }
    });
}

void kill_triangle(Mesh& m, int32_t t, uint8_t or_flags)
{
    for (int k = 0; k < 3; ++k) {
        const int32_t u = m.nbr[3 * t + k];
        if (u < 0) continue;
        const int j = edge_in(m, u, m.tri[at3(t, k + 1)], m.tri[3 * t + k]);
        m.nbr[at3(u, j)] = -1;
        m.flag[at3(u, j)] |= or_flags;
        m.nbr[3 * t + k] = -1;
    }
    m.dead[t] = 1;
}

int remove_point(Mesh& m, int32_t v)
{
    // The star of v: for each of its triangles the edge across from v,
    // with the triangle beyond it.
    std::vector<int32_t> star;
    std::vector<Side> sides;
    auto corner_of = [&](int32_t t) {
        for (int k = 0; k < 3; ++k)
            if (m.tri[3 * t + k] == v) return k;
        return -1;
    };
    auto take = [&](int32_t t, int k) {
        const int32_t h = at3(t, k + 1), a = m.tri[h], b = m.tri[at3(t, k + 2)], u = m.nbr[h];
        star.push_back(t);
        sides.push_back({a, b, u, u >= 0 ? edge_in(m, u, b, a) : -1, m.flag[h]});
    };
    int32_t t0 = m.vt[v];
    if (t0 < 0 || m.dead[t0] || corner_of(t0) < 0) {
        t0 = -1;
        for (int32_t t = 0; t < m.triangles() && t0 < 0; ++t)
            if (!m.dead[t] && corner_of(t) >= 0) t0 = t;
    }
    if (t0 < 0) return 0;
    // Around v counter-clockwise from t0, then clockwise when the outline
    // stops the first walk.
    int32_t t = t0;
    do {
        const int k = corner_of(t);
        take(t, k);
        t = m.nbr[at3(t, k + 2)];
    } while (t >= 0 && t != t0);
    if (t < 0)
        for (t = m.nbr[at3(t0, corner_of(t0))]; t >= 0; t = m.nbr[at3(t, corner_of(t))]) take(t, corner_of(t));
    if (star.empty()) return 0;
    // The ring of v as a chain a -> b -> ...; closed when v is inside.
    auto from = [&](int32_t a) -> long {
        for (std::size_t i = 0; i < sides.size(); ++i)
            if (sides[i].a == a) return static_cast<long>(i);
        return -1;
    };
    long first = 0;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        bool has_pred = false;
        for (const Side& s : sides) has_pred |= s.b == sides[i].a;
        if (!has_pred) first = static_cast<long>(i);
    }
    std::vector<int32_t> poly;
    bool closed = false, chain = false;
    for (long i = first; poly.size() < sides.size();) {
        poly.push_back(sides[i].a);
        const long next = from(sides[i].b);
        if (next < 0) {
            poly.push_back(sides[i].b);
            chain = true;
            break;
        }
        if (next == first) {
            closed = true;
            break;
        }
        i = next;
    }
    // One closed ring, or one chain through every side; else v pinches
    // two fans together and its hole stays open.
    closed = closed && poly.size() == sides.size();
    bool fill = closed || (chain && poly.size() == sides.size() + 1);
    if (fill && !closed) {
        // v on the outline: it may go only as an ear of its star.
        const int32_t p0 = poly.front(), pk = poly.back();
        fill = orient(m, pk, v, p0) > 0;
        for (std::size_t i = 1; fill && i + 1 < poly.size(); ++i)
            if (inside_or_on(m, pk, v, p0, poly[i])) fill = false;
    }
    for (int32_t t : star) kill_triangle(m, t, 0);
    if (!fill) return 0;

    return fill_polygon(m, poly, sides);
}

namespace {

// Strictly inside the polygon by the crossing rule (a point off its sides).
bool in_loop(const Mesh& m, const std::vector<int32_t>& poly, double x, double y)
{
    bool in = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const SurfacePoint &p = m.pts[poly[i]], &q = m.pts[poly[j]];
        if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x) in = !in;
    }
    return in;
}

// The first chord of the loop: positions i < j of two points that are not
// neighbours on it, joined by a chord edge that runs inside it. False when
// there is none.
bool find_chord(const Mesh& m, const std::vector<int32_t>& loop, const std::set<std::pair<int32_t, int32_t>>& chords,
                std::size_t& i, std::size_t& j)
{
    const std::size_t n = loop.size();
    for (i = 0; i < n; ++i)
        for (j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const int32_t a = loop[i], b = loop[j];
            if (!chords.count({std::min(a, b), std::max(a, b)})) continue;
            const SurfacePoint &p = m.pts[a], &q = m.pts[b];
            if (in_loop(m, loop, (p.x + q.x) / 2, (p.y + q.y) / 2)) return true;
        }
    return false;
}

// Links the two triangles made on either side of chord a-b.
void link_chord(Mesh& m, int32_t from, int32_t a, int32_t b)
{
    int32_t t = -1, u = -1;
    int kt = -1, ku = -1;
    for (int32_t x = from; x < m.triangles(); ++x) {
        if (m.dead[x]) continue;
        if (int k = edge_in(m, x, a, b); k >= 0) t = x, kt = k;
        if (int k = edge_in(m, x, b, a); k >= 0) u = x, ku = k;
    }
    if (t < 0 || u < 0) return;
    m.nbr[at3(t, kt)] = u;
    m.nbr[at3(u, ku)] = t;
}

} // namespace

int fill_holes(Mesh& m, const std::function<bool(const std::vector<int32_t>&)>& may_fill,
               const std::vector<std::pair<int32_t, int32_t>>& chord_edges)
{
    std::set<std::pair<int32_t, int32_t>> chords;
    for (const auto& [a, b] : chord_edges) chords.insert({std::min(a, b), std::max(a, b)});
    // Outline edges with their triangle on the left; the face on their
    // right is traced by turning clockwise round each end through the
    // triangles there to the next outline edge.
    std::vector<int32_t> outline;
    for (int32_t h = 0; h < 3 * m.triangles(); ++h)
        if (!m.dead[h / 3] && m.nbr[h] < 0) outline.push_back(h);
    auto corner_of = [&](int32_t t, int32_t v) {
        for (int k = 0; k < 3; ++k)
            if (m.tri[3 * t + k] == v) return k;
        return -1;
    };
    auto next = [&](int32_t h) {
        const int32_t b = m.tri[at3(h / 3, h % 3 + 1)];
        int32_t t = h / 3;
        for (;;) {
            const int32_t e = 3 * t + corner_of(t, b);
            if (m.nbr[e] < 0) return e;
            t = m.nbr[e];
        }
    };
    std::vector<uint8_t> seen(3 * m.triangles(), 0);
    std::vector<int32_t> at_in_poly(m.pts.size(), -1);   // a point's place in poly below, -1: not in it
    int filled = 0;
    for (int32_t h0 : outline) {
        if (seen[h0]) continue;
        std::vector<int32_t> cycle;
        for (int32_t h = h0; !seen[h]; h = next(h)) {
            seen[h] = 1;
            cycle.push_back(h);
        }
        // A cycle that does not close on itself is left.
        if (next(cycle.back()) != h0 || cycle.size() < 3) continue;
        // Reversed, cut into simple loops where the outline passes a point
        // twice: a loop round a hole is then counter-clockwise, one round
        // the outside clockwise.
        std::vector<int32_t> poly;
        std::vector<Side> sides;
        std::function<void(const std::vector<int32_t>&, const std::vector<Side>&)> fill_loop;
        fill_loop = [&](const std::vector<int32_t>& loop, const std::vector<Side>& loop_sides) {
            if (loop.size() < 3) return;
            double a2 = 0;
            for (std::size_t i = 0; i < loop.size(); ++i) {
                const SurfacePoint &p = m.pts[loop[i]], &q = m.pts[loop[(i + 1) % loop.size()]];
                a2 += p.x * q.y - q.x * p.y;
            }
            if (!(a2 > 0)) return;
            // A breakline edge of the TIN that no triangle holds, across
            // the gap: the gap is filled on each side of it, so the edge
            // stays as the TIN has it.
            std::size_t i, j;
            if (find_chord(m, loop, chords, i, j)) {
                const int32_t a = loop[i], b = loop[j], from = m.triangles();
                std::vector<int32_t> one(loop.begin() + static_cast<long>(i), loop.begin() + static_cast<long>(j) + 1);
                std::vector<Side> one_sides(loop_sides.begin() + static_cast<long>(i), loop_sides.begin() + static_cast<long>(j));
                one_sides.push_back({b, a, -1, 0, 0});
                std::vector<int32_t> two(loop.begin() + static_cast<long>(j), loop.end());
                two.insert(two.end(), loop.begin(), loop.begin() + static_cast<long>(i) + 1);
                std::vector<Side> two_sides(loop_sides.begin() + static_cast<long>(j), loop_sides.end());
                two_sides.insert(two_sides.end(), loop_sides.begin(), loop_sides.begin() + static_cast<long>(i));
                two_sides.push_back({a, b, -1, 0, 0});
                fill_loop(one, one_sides);
                fill_loop(two, two_sides);
                link_chord(m, from, a, b);
                return;
            }
            if (may_fill(loop) && fill_polygon(m, loop, loop_sides) > 0) ++filled;
        };
        for (auto it = cycle.rbegin(); it != cycle.rend(); ++it) {
            const int32_t h = *it, a = m.tri[at3(h / 3, h % 3 + 1)], b = m.tri[h];
            if (at_in_poly[a] >= 0) {
                const long at = at_in_poly[a];
                for (std::size_t i = static_cast<std::size_t>(at); i < poly.size(); ++i) at_in_poly[poly[i]] = -1;
                fill_loop(std::vector<int32_t>(poly.begin() + at, poly.end()),
                          std::vector<Side>(sides.begin() + at, sides.end()));
                poly.resize(static_cast<std::size_t>(at));
                sides.resize(static_cast<std::size_t>(at));
            }
            at_in_poly[a] = static_cast<int32_t>(poly.size());
            poly.push_back(a);
            sides.push_back({a, b, h / 3, h % 3, m.flag[h]});
        }
        for (int32_t v : poly) at_in_poly[v] = -1;
        fill_loop(poly, sides);
    }
    return filled;
}

long make_delaunay(Mesh& m, uint8_t fixed)
{
    std::vector<int32_t> todo;
    for (int32_t h = 0; h < 3 * m.triangles(); ++h)
        if (!m.dead[h / 3] && m.nbr[h] >= 0 && !(m.flag[h] & fixed)) todo.push_back(h);
    return flip_from(m, std::move(todo), fixed, 0);
}

long seam_delaunay(Mesh& m, const std::vector<int32_t>& strip, uint8_t fixed)
{
    auto spans = [&](int32_t t) {
        const int32_t a = strip[static_cast<std::size_t>(m.tri[3 * t])];
        const int32_t b = strip[static_cast<std::size_t>(m.tri[3 * t + 1])];
        const int32_t c = strip[static_cast<std::size_t>(m.tri[3 * t + 2])];
        return a < 0 || a != b || b != c;
    };
    std::vector<int32_t> todo;
    for (int32_t h = 0; h < 3 * m.triangles(); ++h)
        if (!m.dead[h / 3] && m.nbr[h] >= 0 && !(m.flag[h] & fixed) && spans(h / 3)) todo.push_back(h);
    return flip_from(m, std::move(todo), fixed, 0, [&](int32_t t, int32_t u) { return spans(t) || spans(u); });
}

long peel_long(Mesh& m, double limit)
{
    const double lim2 = limit * limit;
    std::vector<int32_t> todo;
    for (int32_t t = 0; t < m.triangles(); ++t) todo.push_back(t);
    long peeled = 0;
    while (!todo.empty()) {
        const int32_t t = todo.back();
        todo.pop_back();
        if (m.dead[t]) continue;
        bool outline = false, longer = false;
        for (int k = 0; k < 3; ++k) {
            outline |= m.nbr[3 * t + k] < 0;
            longer |= len2(m.corner(t, k), m.corner(t, (k + 1) % 3)) > lim2;
        }
        if (!outline || !longer) continue;
        for (int k = 0; k < 3; ++k)
            if (m.nbr[3 * t + k] >= 0) todo.push_back(m.nbr[3 * t + k]);
        kill_triangle(m, t, 0);
        ++peeled;
    }
    return peeled;
}

Surface to_surface(const Mesh& m)
{
    // New numbers first, in the order the live triangles name the points;
    // then the records, each at its place, in parts at once.
    std::vector<int32_t> pmap(m.pts.size(), -1), tmap(m.triangles(), -1), order;
    int32_t live = 0;
    for (int32_t t = 0; t < m.triangles(); ++t) {
        if (m.dead[t]) continue;
        tmap[t] = live++;
        for (int k = 0; k < 3; ++k) {
            int32_t& p = pmap[m.tri[3 * t + k]];
            if (p < 0) {
                p = static_cast<int32_t>(order.size());
                order.push_back(m.tri[3 * t + k]);
            }
        }
    }
    Surface s;
    s.pts.resize(order.size());
    s.tri.resize(3 * static_cast<std::size_t>(live));
    s.nbr.resize(3 * static_cast<std::size_t>(live));
    s.flag.resize(3 * static_cast<std::size_t>(live));
    in_parts(order.size(), [&](int, std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) s.pts[i] = m.pts[order[i]];
    });
    in_parts(static_cast<std::size_t>(m.triangles()), [&](int, std::size_t lo, std::size_t hi) {
        for (std::size_t t = lo; t < hi; ++t) {
            if (m.dead[t]) continue;
            const std::size_t h = 3 * static_cast<std::size_t>(tmap[t]);
            for (int k = 0; k < 3; ++k) {
                s.tri[h + k] = pmap[m.tri[3 * t + k]];
                const int32_t u = m.nbr[3 * t + k];
                s.nbr[h + k] = u >= 0 ? tmap[u] : -1;
                s.flag[h + k] = m.flag[3 * t + k];
            }
        }
    });
    return s;
}

void refresh_hints(Mesh& m)
{
    std::fill(m.vt.begin(), m.vt.end(), -1);
    for (int32_t t = 0; t < m.triangles(); ++t)
        if (!m.dead[t])
            for (int k = 0; k < 3; ++k) m.vt[m.tri[3 * t + k]] = t;
}

bool star_of(const Mesh& m, int32_t v, std::vector<int32_t>& star)
{
    star.clear();
    auto corner_of = [&](int32_t t) {
        for (int k = 0; k < 3; ++k)
            if (m.tri[3 * t + k] == v) return k;
        return -1;
    };
    int32_t t0 = m.vt[v];
    if (t0 < 0 || m.dead[t0] || corner_of(t0) < 0) {
        t0 = -1;
        for (int32_t t = 0; t < m.triangles() && t0 < 0; ++t)
            if (!m.dead[t] && corner_of(t) >= 0) t0 = t;
    }
    if (t0 < 0) return false;
    int32_t t = t0;
    do {
        star.push_back(t);
        t = m.nbr[at3(t, corner_of(t) + 2)];
    } while (t >= 0 && t != t0 && star.size() <= static_cast<std::size_t>(m.triangles()));
    if (t == t0) return true;
    for (t = m.nbr[at3(t0, corner_of(t0))]; t >= 0 && star.size() <= static_cast<std::size_t>(m.triangles());
         t = m.nbr[at3(t, corner_of(t))])
        star.push_back(t);
    return false;
}

bool joined(const Mesh& m, int32_t a, int32_t b)
{
    std::vector<int32_t> star;
    star_of(m, a, star);
    for (int32_t t : star)
        for (int k = 0; k < 3; ++k)
            if (m.tri[3 * t + k] == b) return true;
    return false;
}

namespace {

bool restore_hole(Mesh& m, int32_t p, int32_t q, const std::vector<int32_t>& inner, uint8_t flag)
{
    if (inner.empty() || p == q) return false;
    // The hole: every triangle round an inner vertex, each of whose stars
    // must close (an inner vertex on the outline cannot go).
    std::vector<int32_t> hole, star;
    for (int32_t v : inner) {
        if (v == p || v == q || !star_of(m, v, star)) return false;
        hole.insert(hole.end(), star.begin(), star.end());
    }
    std::sort(hole.begin(), hole.end());
    hole.erase(std::unique(hole.begin(), hole.end()), hole.end());
    auto in_hole = [&](int32_t t) { return std::binary_search(hole.begin(), hole.end(), t); };
    // Its sides: the edges whose far triangle lies outside it (or on the
    // outline). None touches an inner vertex, whose triangles are all in
    // the hole.
    std::vector<Side> sides;
    for (int32_t t : hole)
        for (int k = 0; k < 3; ++k) {
            const int32_t u = m.nbr[3 * t + k];
            if (u >= 0 && in_hole(u)) continue;
            const int32_t a = m.tri[3 * t + k], b = m.tri[at3(t, k + 1)];
            sides.push_back({a, b, u, u >= 0 ? edge_in(m, u, b, a) : -1, m.flag[3 * t + k]});
        }
    // One simple loop through every side, counter-clockwise from p.
    std::vector<std::pair<int32_t, std::size_t>> from;
    for (std::size_t i = 0; i < sides.size(); ++i) from.push_back({sides[i].a, i});
    std::sort(from.begin(), from.end());
    for (std::size_t i = 0; i + 1 < from.size(); ++i)
        if (from[i].first == from[i + 1].first) return false;
    auto side_from = [&](int32_t a) -> long {
        const auto it = std::lower_bound(from.begin(), from.end(), std::make_pair(a, std::size_t(0)));
        return it != from.end() && it->first == a ? static_cast<long>(it->second) : -1;
    };
    std::vector<int32_t> loop;
    std::vector<Side> loop_sides;
    long iq = -1;
    for (int32_t v = p; loop.size() < sides.size();) {
        const long i = side_from(v);
        if (i < 0) return false;
        if (v == q) iq = static_cast<long>(loop.size());
        loop.push_back(v);
        loop_sides.push_back(sides[static_cast<std::size_t>(i)]);
        v = sides[static_cast<std::size_t>(i)].b;
        if (v == p) break;
    }
    if (loop.size() != sides.size() || loop_sides.back().b != p || iq <= 0) return false;
    // Every corner of the hole but the inner points lies on the loop: none
    // would be lost inside it.
    std::vector<int32_t> corners, on_loop(loop);
    for (int32_t t : hole)
        for (int k = 0; k < 3; ++k)
            if (std::find(inner.begin(), inner.end(), m.tri[3 * t + k]) == inner.end()) corners.push_back(m.tri[3 * t + k]);
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    std::sort(on_loop.begin(), on_loop.end());
    if (corners != on_loop) return false;
    // p-q must run inside the hole: no point of the loop on it, no side
    // across it, and the loop on either side of it counter-clockwise.
    const SurfacePoint &P = m.pts[p], &Q = m.pts[q];
    for (const Side& s : loop_sides) {
        const SurfacePoint &A = m.pts[s.a], &B = m.pts[s.b];
        if (s.a != p && s.a != q && orient(m, p, q, s.a) == 0 && std::min(P.x, Q.x) <= A.x &&
            A.x <= std::max(P.x, Q.x) && std::min(P.y, Q.y) <= A.y && A.y <= std::max(P.y, Q.y))
            return false;
        if (segments_cross(P.x, P.y, Q.x, Q.y, A.x, A.y, B.x, B.y)) return false;
    }
    const std::size_t k = static_cast<std::size_t>(iq);
    std::vector<int32_t> one(loop.begin(), loop.begin() + static_cast<long>(k) + 1);
    std::vector<Side> one_sides(loop_sides.begin(), loop_sides.begin() + static_cast<long>(k));
    one_sides.push_back({q, p, -1, 0, flag});
    std::vector<int32_t> two(loop.begin() + static_cast<long>(k), loop.end());
    two.push_back(p);
    std::vector<Side> two_sides(loop_sides.begin() + static_cast<long>(k), loop_sides.end());
    two_sides.push_back({p, q, -1, 0, flag});
    auto ccw = [&](const std::vector<int32_t>& poly) {
        double a2 = 0;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const SurfacePoint &u = m.pts[poly[i]], &w = m.pts[poly[(i + 1) % poly.size()]];
            a2 += (u.x - P.x) * (w.y - P.y) - (w.x - P.x) * (u.y - P.y);
        }
        return a2 > 0;
    };
    if (one.size() < 3 || two.size() < 3 || !ccw(one) || !ccw(two)) return false;
    const std::vector<int32_t> ears_one = ear_fill(m, one), ears_two = ear_fill(m, two);
    if (ears_one.size() != 3 * (one.size() - 2) || ears_two.size() != 3 * (two.size() - 2)) return false;
    for (int32_t t : hole) kill_triangle(m, t, 0);
    const int32_t first = m.triangles();
    place_ears(m, ears_one, one_sides);
    place_ears(m, ears_two, two_sides);
    link_chord(m, first, p, q);
    return true;
}

} // namespace

std::size_t restore_segment(Mesh& m, int32_t p, int32_t q, const std::vector<int32_t>& inner, uint8_t flag)
{
    if (restore_hole(m, p, q, inner, flag)) return inner.size();
    // The triangles round the chain may touch themselves (a point joined
    // to two inner points but not to the one between): the points go one
    // at a time then, each hole the star of one point, whose ring is a
    // simple loop, cut by p-(the next point) until that is q.
    std::size_t gone = 0;
    for (std::size_t i = 0; i < inner.size(); ++i, ++gone)
        if (!restore_hole(m, p, i + 1 < inner.size() ? inner[i + 1] : q, {inner[i]}, flag)) break;
    return gone;
}

namespace {

// Joins v, which no live triangle holds, to the surface by one triangle on
// the outside of an outline edge a-b (the nearest of those that allow it):
// one whose new sides cross or touch no live edge, that holds no live
// point, and that may_add accepts. True when one was added.
bool attach_point(Mesh& m, int32_t v, uint8_t fixed, const std::function<bool(int32_t, int32_t, int32_t)>& may_add)
{
    const SurfacePoint& P = m.pts[v];
    std::vector<std::pair<double, int32_t>> outline;
    for (int32_t h = 0; h < 3 * m.triangles(); ++h) {
        if (m.dead[h / 3] || m.nbr[h] >= 0) continue;
        const int32_t a = m.tri[h], b = m.tri[at3(h / 3, h % 3 + 1)];
        if (orient(m, a, b, v) >= 0) continue;
        const SurfacePoint &A = m.pts[a], &B = m.pts[b];
        outline.push_back({std::hypot((A.x + B.x) / 2 - P.x, (A.y + B.y) / 2 - P.y), h});
    }
    std::sort(outline.begin(), outline.end());
    if (outline.size() > 16) outline.resize(16);
    std::vector<uint8_t> used(m.pts.size(), 0);
    for (int32_t t = 0; t < m.triangles(); ++t)
        if (!m.dead[t])
            for (int k = 0; k < 3; ++k) used[m.tri[3 * t + k]] = 1;
    for (const auto& [d, h] : outline) {
        const int32_t t = h / 3, a = m.tri[h], b = m.tri[at3(t, h % 3 + 1)];
        bool clear = may_add(a, v, b);
        const SurfacePoint &A = m.pts[a], &B = m.pts[b];
        const double x0 = std::min({A.x, B.x, P.x}), x1 = std::max({A.x, B.x, P.x});
        const double y0 = std::min({A.y, B.y, P.y}), y1 = std::max({A.y, B.y, P.y});
        for (int32_t x = 0; x < m.triangles() && clear; ++x) {
            if (m.dead[x]) continue;
            const SurfacePoint &p0 = m.corner(x, 0), &p1 = m.corner(x, 1), &p2 = m.corner(x, 2);
            if (std::max({p0.x, p1.x, p2.x}) < x0 || std::min({p0.x, p1.x, p2.x}) > x1 ||
                std::max({p0.y, p1.y, p2.y}) < y0 || std::min({p0.y, p1.y, p2.y}) > y1)
                continue;
            for (int k = 0; k < 3 && clear; ++k) {
                const SurfacePoint &p = m.corner(x, k), &q = m.corner(x, (k + 1) % 3);
                for (int32_t e : {a, b}) {
                    const SurfacePoint& E = m.pts[e];
                    if (segments_meet(P.x, P.y, E.x, E.y, p.x, p.y, q.x, q.y)) clear = false;
                }
            }
        }
        for (std::size_t w = 0; w < m.pts.size() && clear; ++w)
            if (used[w] && static_cast<int32_t>(w) != a && static_cast<int32_t>(w) != b &&
                inside_or_on(m, a, v, b, static_cast<int32_t>(w)))
                clear = false;
        if (!clear) continue;
        const int32_t n = add_triangle(m, a, v, b);
        m.nbr[3 * n + 2] = t;
        m.flag[3 * n + 2] = m.flag[h];
        m.nbr[h] = n;
        flip_from(m, {3 * n + 2}, fixed, 0);
        return true;
    }
    return false;
}

} // namespace

bool insert_point(Mesh& m, int32_t v, uint8_t fixed, const std::function<bool(int32_t, int32_t, int32_t)>& may_add)
{
    const SurfacePoint& P = m.pts[v];
    int32_t t = -1;
    for (int32_t x = 0; x < m.triangles() && t < 0; ++x) {
        if (m.dead[x]) continue;
        const SurfacePoint &a = m.corner(x, 0), &b = m.corner(x, 1), &c = m.corner(x, 2);
        if (P.x < std::min({a.x, b.x, c.x}) || P.x > std::max({a.x, b.x, c.x}) || P.y < std::min({a.y, b.y, c.y}) ||
            P.y > std::max({a.y, b.y, c.y}))
            continue;
        if (inside_or_on(m, m.tri[3 * x], m.tri[3 * x + 1], m.tri[3 * x + 2], v)) t = x;
    }
    if (t < 0) return attach_point(m, v, fixed, may_add);
    // On an edge a-b (its triangle beyond it splits too, and its two
    // halves keep its flags), inside, or on a corner (nothing to do).
    int on = -1, zeros = 0;
    for (int k = 0; k < 3; ++k)
        if (orient(m, m.tri[at3(t, k)], m.tri[at3(t, k + 1)], v) == 0) on = k, ++zeros;
    if (zeros > 1) return false;
    std::vector<int32_t> hole = {t};
    int32_t ea = -1, eb = -1;
    uint8_t on_flag = 0;
    if (on >= 0) {
        ea = m.tri[at3(t, on)], eb = m.tri[at3(t, on + 1)], on_flag = m.flag[at3(t, on)];
        if (m.nbr[at3(t, on)] >= 0) hole.push_back(m.nbr[at3(t, on)]);
    }
    std::vector<Side> sides;
    for (int32_t h : hole)
        for (int k = 0; k < 3; ++k) {
            const int32_t u = m.nbr[3 * h + k], a = m.tri[3 * h + k], b = m.tri[at3(h, k + 1)];
            if (std::find(hole.begin(), hole.end(), u) != hole.end() && u >= 0) continue;
            if (a == ea && b == eb) continue;   // the outline side v lies on
            sides.push_back({a, b, u, u >= 0 ? edge_in(m, u, b, a) : -1, m.flag[3 * h + k]});
        }
    for (int32_t h : hole) kill_triangle(m, h, 0);
    const int32_t first = m.triangles();
    std::vector<int32_t> todo;
    for (const Side& s : sides) {
        const int32_t n = add_triangle(m, s.a, s.b, v);
        m.flag[3 * n] = s.flag;
        if (s.outer >= 0) {
            m.nbr[3 * n] = s.outer;
            m.nbr[at3(s.outer, s.j)] = n;
        }
        todo.push_back(3 * n);
    }
    // The fan's own edges: v to each corner, between two new triangles (or
    // on the outline where v split an outline side).
    for (int32_t x = first; x < m.triangles(); ++x)
        for (int k = 1; k < 3; ++k) {
            const int32_t a = m.tri[3 * x + k], b = m.tri[at3(x, k + 1)];
            for (int32_t y = first; y < m.triangles(); ++y)
                if (y != x && edge_in(m, y, b, a) >= 0) m.nbr[3 * x + k] = y;
            const int32_t w = a == v ? b : a;
            if (w == ea || w == eb) m.flag[3 * x + k] = on_flag;
        }
    flip_from(m, std::move(todo), fixed, 0);
    return true;
}

namespace {

// Points and edges filed by the cells of a uniform grid, for the bays:
// a query covers the cells its box overlaps.
struct BayGrid {
    double x0 = 0, y0 = 0, cell = 1;
    int nx = 1, ny = 1;
    std::vector<std::vector<int32_t>> pts, edges;   // point ids; half-edges 3t + k

    // points: those filed; near: the triangles whose edges are filed.
    BayGrid(const Mesh& m, const std::vector<int32_t>& points, const std::vector<uint8_t>& near)
    {
        double x1 = 0, y1 = 0;
        bool first = true;
        for (int32_t p : points) {
            const SurfacePoint& P = m.pts[p];
            if (first) x0 = x1 = P.x, y0 = y1 = P.y, first = false;
            x0 = std::min(x0, P.x), x1 = std::max(x1, P.x), y0 = std::min(y0, P.y), y1 = std::max(y1, P.y);
        }
        for (int32_t t = 0; t < m.triangles(); ++t)
            for (int k = 0; k < 3 && near[t]; ++k) {
                const SurfacePoint& P = m.corner(t, k);
                if (first) x0 = x1 = P.x, y0 = y1 = P.y, first = false;
                x0 = std::min(x0, P.x), x1 = std::max(x1, P.x), y0 = std::min(y0, P.y), y1 = std::max(y1, P.y);
            }
        // About two points a cell.
        const double n = std::max<double>(1.0, static_cast<double>(points.size()) / 2.0);
        cell = std::sqrt(std::max((x1 - x0) * (y1 - y0), 1e-12) / n);
        if (!(cell > 0) || !std::isfinite(cell)) cell = std::max({x1 - x0, y1 - y0, 1.0});
        nx = static_cast<int>(std::clamp(std::ceil((x1 - x0) / cell), 1.0, 4096.0));
        ny = static_cast<int>(std::clamp(std::ceil((y1 - y0) / cell), 1.0, 4096.0));
        cell = std::max((x1 - x0) / nx, (y1 - y0) / ny);
        if (!(cell > 0)) cell = 1;
        pts.resize(static_cast<std::size_t>(nx) * ny);
        edges.resize(pts.size());
        for (int32_t p : points) pts[at(m.pts[p].x, m.pts[p].y)].push_back(p);
        for (int32_t t = 0; t < m.triangles(); ++t)
            if (near[t])
                for (int k = 0; k < 3; ++k) file_edge(m, 3 * t + k);
    }
    int cx(double x) const { return static_cast<int>(std::clamp(std::floor((x - x0) / cell), 0.0, nx - 1.0)); }
    int cy(double y) const { return static_cast<int>(std::clamp(std::floor((y - y0) / cell), 0.0, ny - 1.0)); }
    std::size_t at(double x, double y) const { return static_cast<std::size_t>(cy(y)) * nx + cx(x); }
    void file_edge(const Mesh& m, int32_t h)
    {
        const SurfacePoint &A = m.pts[m.tri[h]], &B = m.pts[m.tri[at3(h / 3, h % 3 + 1)]];
        for (int j = cy(std::min(A.y, B.y)); j <= cy(std::max(A.y, B.y)); ++j)
            for (int i = cx(std::min(A.x, B.x)); i <= cx(std::max(A.x, B.x)); ++i)
                edges[static_cast<std::size_t>(j) * nx + i].push_back(h);
    }
    template <class F> void cells(double xa, double ya, double xb, double yb, F f) const
    {
        for (int j = cy(std::min(ya, yb)); j <= cy(std::max(ya, yb)); ++j)
            for (int i = cx(std::min(xa, xb)); i <= cx(std::max(xa, xb)); ++i) f(static_cast<std::size_t>(j) * nx + i);
    }
};

bool same_place(const SurfacePoint& a, const SurfacePoint& b) { return a.x == b.x && a.y == b.y; }

// The live half-edges by their ends, for the bays (which only add
// triangles until they are done).
struct HalfEdges {
    std::unordered_map<uint64_t, int32_t> at;
    static uint64_t key(int32_t a, int32_t b) { return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b); }
    void add(const Mesh& m, int32_t t)
    {
        for (int k = 0; k < 3; ++k) at[key(m.tri[3 * t + k], m.tri[at3(t, k + 1)])] = 3 * t + k;
    }
    int32_t find(int32_t a, int32_t b) const
    {
        auto it = at.find(key(a, b));
        return it == at.end() ? -1 : it->second;
    }
};

// Whether the new side p-q of a bay triangle crosses or touches a live
// edge (edges that only share an end with it do not count).
bool side_blocked(const Mesh& m, const BayGrid& g, int32_t p, int32_t q)
{
    const SurfacePoint &P = m.pts[p], &Q = m.pts[q];
    bool blocked = false;
    g.cells(P.x, P.y, Q.x, Q.y, [&](std::size_t c) {
        for (int32_t h : g.edges[c]) {
            if (blocked) return;
            if (m.dead[h / 3]) continue;
            const int32_t a = m.tri[h], b = m.tri[at3(h / 3, h % 3 + 1)];
            const SurfacePoint &A = m.pts[a], &B = m.pts[b];
            if (segments_meet(P.x, P.y, Q.x, Q.y, A.x, A.y, B.x, B.y)) blocked = true;
        }
    });
    return blocked;
}

// Whether triangle a-b-c (counter-clockwise) holds a point of the grid
// other than its corners and their copies.
bool holds_point(const Mesh& m, const BayGrid& g, int32_t a, int32_t b, int32_t c)
{
    const SurfacePoint &A = m.pts[a], &B = m.pts[b], &C = m.pts[c];
    bool held = false;
    g.cells(std::min({A.x, B.x, C.x}), std::min({A.y, B.y, C.y}), std::max({A.x, B.x, C.x}), std::max({A.y, B.y, C.y}),
            [&](std::size_t cell) {
                for (int32_t p : g.pts[cell]) {
                    if (held) return;
                    const SurfacePoint& P = m.pts[p];
                    if (same_place(P, A) || same_place(P, B) || same_place(P, C)) continue;
                    if (inside_or_on(m, a, b, c, p)) held = true;
                }
            });
    return held;
}

} // namespace

long close_bays(Mesh& m, const std::vector<int32_t>& points, uint8_t fixed,
                const std::function<bool(int32_t, int32_t, int32_t)>& may_add)
{
    // Only the ground by the outline is asked about. A new side leaves its
    // ends into the open, and where it meets the surface it meets an
    // outline edge first, or an edge of a triangle at one of its ends: the
    // triangles with a corner on the outline hold every edge it can meet.
    // The points that can lie in a new triangle are those on the outline
    // and those with no triangle.
    std::vector<uint8_t> on_outline(m.pts.size(), 0), near(m.triangles(), 0);
    for (int32_t h = 0; h < 3 * m.triangles(); ++h)
        if (!m.dead[h / 3] && m.nbr[h] < 0) on_outline[m.tri[h]] = on_outline[m.tri[at3(h / 3, h % 3 + 1)]] = 1;
    for (int32_t t = 0; t < m.triangles(); ++t)
        near[t] = !m.dead[t] && (on_outline[m.tri[3 * t]] || on_outline[m.tri[3 * t + 1]] || on_outline[m.tri[3 * t + 2]]);
    std::vector<uint8_t> corner(m.pts.size(), 0);
    for (int32_t t = 0; t < m.triangles(); ++t)
        for (int k = 0; k < 3 && !m.dead[t]; ++k) corner[m.tri[3 * t + k]] = 1;
    std::vector<int32_t> open_pts;
    for (int32_t p : points)
        if (on_outline[p] || !corner[p]) open_pts.push_back(p);
    BayGrid g(m, open_pts, near);
    HalfEdges he;
    for (int32_t t = 0; t < m.triangles(); ++t)
        if (near[t]) he.add(m, t);
    std::vector<int32_t> todo;
    for (int32_t h = 0; h < 3 * m.triangles(); ++h)
        if (!m.dead[h / 3] && m.nbr[h] < 0) todo.push_back(h);
    std::reverse(todo.begin(), todo.end());
    // A point can close a bay only from the outline (or with no triangle
    // yet): the outline edges at each point are counted.
    std::vector<int32_t> open(m.pts.size(), 0);
    std::vector<uint8_t> used(m.pts.size(), 0);
    for (int32_t h = 0; h < 3 * m.triangles(); ++h)
        if (!m.dead[h / 3]) {
            used[m.tri[h]] = 1;
            if (m.nbr[h] < 0) ++open[m.tri[h]], ++open[m.tri[at3(h / 3, h % 3 + 1)]];
        }
    long added = 0;
    std::vector<int32_t> flips;
    while (!todo.empty()) {
        const int32_t h = todo.back();
        todo.pop_back();
        const int32_t t = h / 3;
        if (m.dead[t] || m.nbr[h] >= 0) continue;
        const int32_t a = m.tri[h], b = m.tri[at3(t, h % 3 + 1)];
        const SurfacePoint &A = m.pts[a], &B = m.pts[b];
        const double len = std::sqrt(len2(A, B));
        const double mx = (A.x + B.x) / 2, my = (A.y + B.y) / 2;
        // The nearest candidates first: a box a few edge lengths across.
        int32_t best = -1;
        const double r = 3.0 * len;
        g.cells(mx - r, my - r, mx + r, my + r, [&](std::size_t cell) {
            for (int32_t c : g.pts[cell]) {
                if (c == a || c == b || (used[c] && open[c] == 0) || orient(m, a, b, c) >= 0) continue;
                const SurfacePoint& C = m.pts[c];
                if (same_place(C, A) || same_place(C, B)) continue;
                // The best so far holds this one in its circle: a better
                // triangle, if it is one at all.
                if (best >= 0) {
                    const SurfacePoint& D = m.pts[best];
                    if (incircle(B.x, B.y, A.x, A.y, D.x, D.y, C.x, C.y) <= 0) continue;
                }
                // Each new side is an outline edge of the far triangle (then
                // the two are linked) or crosses nothing.
                if (he.find(a, c) >= 0 || he.find(c, b) >= 0) continue;
                if (he.find(c, a) < 0 && side_blocked(m, g, a, c)) continue;
                if (he.find(b, c) < 0 && side_blocked(m, g, c, b)) continue;
                if (holds_point(m, g, b, a, c) || !may_add(b, a, c)) continue;
                best = c;
            }
        });
        if (best < 0) continue;
        const int32_t c = best;
        const int32_t n = add_triangle(m, b, a, c);
        he.add(m, n);
        ++added;
        used[c] = 1;
        open[a] -= 1, open[b] -= 1;   // a -> b is closed
        m.nbr[3 * n] = t;
        m.flag[3 * n] = m.flag[h];
        m.nbr[h] = n;
        flips.push_back(3 * n);
        // a -> c and c -> b: linked to the outline edge they close, else new
        // outline edges to try.
        const int32_t sides[2][2] = {{a, c}, {c, b}};
        for (int k = 1; k < 3; ++k) {
            const int32_t p = sides[k - 1][0], q = sides[k - 1][1];
            const int32_t back = he.find(q, p);
            if (back >= 0 && m.nbr[back] < 0) {
                m.nbr[3 * n + k] = back / 3;
                m.nbr[back] = n;
                m.flag[3 * n + k] = m.flag[back];
                flips.push_back(3 * n + k);
                open[p] -= 1, open[q] -= 1;
            } else {
                todo.push_back(3 * n + k);
                open[p] += 1, open[q] += 1;
            }
            g.file_edge(m, 3 * n + k);
        }
        g.file_edge(m, 3 * n);
    }
    flip_from(m, flips, fixed, 0);
    return added;
}
