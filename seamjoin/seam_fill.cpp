// Closing the seam where the zipper stopped short (see merge_seam.h).
//
// facetgen's strips are not convex: their edges have notches, and a
// boundary cut leaves channels and separate pieces. The zipper walks rings
// and stops where an edge turns back (both candidates invalid), so long
// stretches of a seam stay open. What closes them here does not depend on
// the rings' shape. The two strips lie on either side of the cut, so their
// hulls are apart; the seam polygon runs along the facing side of each
// strip's hull, from one bridge of their common hull to the other. Where a
// hull side is no edge of the strip it spans a notch, and the polygon
// follows the strip's own boundary into it as long as the notch is
// shallow and empty (a channel or a cut-off piece is left as it is, behind
// the hull side). Where a strip is narrow the polygon is trimmed to what
// crosses no edge, so that it keeps off the ground the seam before filled.
// The polygon holds no point; it is cut into triangles, keeping every
// cross edge of the zipper that lies in it.
#include "merge_seam.h"

#include "geom.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

struct Vert {
    PointRecord* p;
    DCell* cell;
    int net;   // 1 or 2
};

double orient(const PointRecord* a, const PointRecord* b, const PointRecord* c)
{
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

int sgn(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

bool same_place(const PointRecord* a, const PointRecord* b) { return a->x == b->x && a->y == b->y; }

// Side of c against the line a-b: 1 left, -1 right, 0 on it. A point off the
// line by rounding only (within a billionth of the segment's length) is on
// it: points laid out along a straight line are not exactly on it in
// binary, and an edge over them is no edge.
int line_side(const PointRecord* a, const PointRecord* b, const PointRecord* c)
{
    double o = orient(a, b, c);
    double len2 = (b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y);
    return std::fabs(o) <= 1e-9 * len2 ? 0 : sgn(o);
}

// d strictly inside the circle through a, b, c (any orientation).
bool in_circum(const PointRecord* a, const PointRecord* b, const PointRecord* c, const PointRecord* d)
{
    double adx = a->x - d->x, ady = a->y - d->y;
    double bdx = b->x - d->x, bdy = b->y - d->y;
    double cdx = c->x - d->x, cdy = c->y - d->y;
    double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) - (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                 (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return sgn(orient(a, b, c)) * det > 0.0;
}

struct Seam {
    DCellTable* t1;
    DCellTable* t2;
    uint8_t f1, f2;
    std::vector<Vert> v;   // T1's nodes, then T2's
    int id1(int num) const { return num; }
    int id2(int num) const { return t1->count + num; }
    const PointRecord* P(int id) const { return v[id].p; }
};

// The strict hull (counter-clockwise) of the given ids, then every point of
// the set that lies on a hull side put in along it, so that no hull side
// passes through a point.
std::vector<int> hull_of(const Seam& s, std::vector<int> ids)
{
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
        const PointRecord *p = s.P(a), *q = s.P(b);
        return p->x < q->x || (p->x == q->x && p->y < q->y);
    });
    ids.erase(std::unique(ids.begin(), ids.end(), [&](int a, int b) { return same_place(s.P(a), s.P(b)); }),
              ids.end());
    if (ids.size() < 3) return ids;
    std::vector<int> h(2 * ids.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        while (k >= 2 && orient(s.P(h[k - 2]), s.P(h[k - 1]), s.P(ids[i])) <= 0.0) --k;
        h[k++] = ids[i];
    }
    for (std::size_t i = ids.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && orient(s.P(h[k - 2]), s.P(h[k - 1]), s.P(ids[i - 1])) <= 0.0) --k;
        h[k++] = ids[i - 1];
    }
    h.resize(k - 1);
    if (h.size() < 3) return h;
    std::vector<int> out;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const PointRecord* a = s.P(h[i]);
        const PointRecord* b = s.P(h[(i + 1) % h.size()]);
        out.push_back(h[i]);
        std::vector<std::pair<double, int>> on;
        for (int id : ids) {
            const PointRecord* c = s.P(id);
            double len2 = (b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y);
            // Points laid out along a straight line are off it by rounding
            // only: within a billionth of the side's length counts as on it.
            if (same_place(c, a) || same_place(c, b) || std::fabs(orient(a, b, c)) > 1e-9 * len2) continue;
            double t = (c->x - a->x) * (b->x - a->x) + (c->y - a->y) * (b->y - a->y);
            if (t > 0.0 && t < len2) on.push_back({t, id});
        }
        std::sort(on.begin(), on.end());
        for (auto& [t, id] : on) out.push_back(id);
    }
    return out;
}

DLink* find_link(DCell* c, const PointRecord* p)
{
    int k = 0;
    for (DLink* l = c->first; l && k < c->count; l = l->next, ++k)
        if (l->data == p) return l;
    return nullptr;
}

void add_edge(Seam& s, int a, int b)
{
    Vert& va = s.v[a];
    Vert& vb = s.v[b];
    DLink* l = insbyang_dbly(va.cell, vb.p);
    l->mark = va.net == vb.net ? 0 : (va.net == 1 ? s.f1 : s.f2);
    l = insbyang_dbly(vb.cell, va.p);
    l->mark = va.net == vb.net ? 0 : (vb.net == 1 ? s.f1 : s.f2);
}

void remove_edge(Seam& s, int a, int b)
{
    if (DLink* l = find_link(s.v[a].cell, s.v[b].p)) del_dbly(s.v[a].cell, l);
    if (DLink* l = find_link(s.v[b].cell, s.v[a].p)) del_dbly(s.v[b].cell, l);
}

// Ear of the polygon at position t: convex there and no other corner of the
// polygon inside the triangle or on it.
bool is_ear(const Seam& s, const std::vector<int>& q, std::size_t t, int orientation)
{
    std::size_t n = q.size();
    const PointRecord* a = s.P(q[(t + n - 1) % n]);
    const PointRecord* b = s.P(q[t]);
    const PointRecord* c = s.P(q[(t + 1) % n]);
    // A corner in line with its neighbours is no ear: the diagonal would
    // run over it.
    if (-line_side(a, c, b) != orientation) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == t || i == (t + n - 1) % n || i == (t + 1) % n) continue;
        const PointRecord* d = s.P(q[i]);
        if (same_place(d, a) || same_place(d, b) || same_place(d, c)) return false;
        int o1 = line_side(a, b, d) * orientation;
        int o2 = line_side(b, c, d) * orientation;
        int o3 = line_side(c, a, d) * orientation;
        if (o1 >= 0 && o2 >= 0 && o3 >= 0) return false;
    }
    return true;
}

// Cuts one piece into triangles. q runs along T1's side, then back along
// T2's; its first and last corners are the base cross edge. Returns the
// edges added.
int fill_piece(Seam& s, std::vector<int> q, std::vector<std::pair<int, int>>& diagonals)
{
    int added = 0;
    double area = 0.0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const PointRecord* a = s.P(q[i]);
        const PointRecord* b = s.P(q[(i + 1) % q.size()]);
        area += a->x * b->y - b->x * a->y;
    }
    int orientation = sgn(area);
    if (orientation == 0) return 0;
    while (q.size() > 3) {
        std::size_t n = q.size();
        // The front of the zipper first: the base's two ends, chosen by the
        // empty-circle test; anywhere else only when neither is an ear.
        bool ear_a = is_ear(s, q, 0, orientation);
        bool ear_b = is_ear(s, q, n - 1, orientation);
        std::size_t tip = n;
        if (ear_a && ear_b)
            tip = in_circum(s.P(q[n - 1]), s.P(q[0]), s.P(q[1]), s.P(q[n - 2])) ? n - 1 : 0;
        else if (ear_a)
            tip = 0;
        else if (ear_b)
            tip = n - 1;
        else
            for (std::size_t t = 1; t + 1 < n && tip == n; ++t)
                if (is_ear(s, q, t, orientation)) tip = t;
        if (tip == n) break;   // not a simple polygon: leave the rest open
        add_edge(s, q[(tip + n - 1) % n], q[(tip + 1) % n]);
        diagonals.push_back({q[(tip + n - 1) % n], q[(tip + 1) % n]});
        ++added;
        q.erase(q.begin() + static_cast<long>(tip));
    }
    return added;
}

// The strip's own neighbours of a node, in ring order.
std::vector<int> own_ring(const Seam& s, int id)
{
    std::vector<int> out;
    DCell* c = s.v[static_cast<std::size_t>(id)].cell;
    int net = s.v[static_cast<std::size_t>(id)].net;
    int k = 0;
    for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
        if (l->mark) continue;
        int num = static_cast<const PointRecord*>(l->data)->num;
        out.push_back(net == 1 ? s.id1(num) : s.id2(num));
    }
    return out;
}

double angle_of(const PointRecord* c, const PointRecord* p) { return pt_angle(c, p); }

// Outward direction at hull corner h[k]: the middle of the angle outside
// the hull there.
double outward(const Seam& s, const std::vector<int>& h, std::size_t k)
{
    std::size_t n = h.size();
    const PointRecord* c = s.P(h[k]);
    double a_next = angle_of(c, s.P(h[(k + 1) % n]));
    double a_prev = angle_of(c, s.P(h[(k + n - 1) % n]));
    double ext = a_next - a_prev;
    if (ext <= 0.0) ext += TWO_PI;
    double out = a_prev + ext / 2;
    return out >= TWO_PI ? out - TWO_PI : out;
}

// The strip's own boundary from hull corner h[k], walked with the outside
// on the right (forward: towards h[k + 1]) or on the left (backward:
// towards h[k - 1]). The walk stops at the first point that is a corner of
// the hull, or that it has seen before, or after limit points; the points
// passed are returned, and stop tells where it stopped (-1: no corner).
// It stops as well before a point farther than depth from the hull side's
// line: a notch is a dent in the strip's edge, not a channel through it.
std::vector<int> boundary_walk(const Seam& s, const std::vector<int>& h, const std::vector<char>& corner,
                               std::size_t k, bool forward, double depth, int& stop)
{
    const PointRecord* la = s.P(h[forward ? k : (k + h.size() - 1) % h.size()]);
    const PointRecord* lb = s.P(h[forward ? (k + 1) % h.size() : k]);
    double span = pt_dist(la, lb);
    std::vector<int> path;
    stop = -1;
    int from = h[k];
    const PointRecord* c = s.P(from);
    double out = outward(s, h, k);
    std::vector<int> ring = own_ring(s, from);
    if (ring.empty()) return path;
    // Leave along the first edge from the outward direction: counter-
    // clockwise going forward, clockwise going backward.
    int cur = forward ? ring.front() : ring.back();
    if (forward) {
        for (int id : ring)
            if (angle_of(c, s.P(id)) > out) {
                cur = id;
                break;
            }
    } else {
        for (auto it = ring.rbegin(); it != ring.rend(); ++it)
            if (angle_of(c, s.P(*it)) < out) {
                cur = *it;
                break;
            }
    }
    int prev = from;
    std::vector<char> seen(s.v.size(), 0);
    seen[static_cast<std::size_t>(from)] = 1;
    const std::size_t limit = 400;
    for (;;) {
        if (corner[static_cast<std::size_t>(cur)]) {
            stop = cur;
            return path;
        }
        if (seen[static_cast<std::size_t>(cur)] || path.size() > limit) return path;
        if (span > 0.0 && std::fabs(orient(la, lb, s.P(cur))) / span > depth) return path;
        seen[static_cast<std::size_t>(cur)] = 1;
        path.push_back(cur);
        std::vector<int> r = own_ring(s, cur);
        auto it = std::find(r.begin(), r.end(), prev);
        if (it == r.end()) return path;
        int next;
        if (forward) {
            ++it;
            next = it == r.end() ? r.front() : *it;
        } else {
            next = it == r.begin() ? r.back() : *(it - 1);
        }
        prev = cur;
        cur = next;
    }
}

bool own_edge(const Seam& s, int a, int b)
{
    DLink* l = find_link(s.v[static_cast<std::size_t>(a)].cell, s.P(b));
    return l && !l->mark;
}

// The id of the neighbour that follows (or precedes) b in a's ring.
int ring_side(const Seam& s, int a, int b, bool after)
{
    DCell* c = s.v[static_cast<std::size_t>(a)].cell;
    DLink* l = find_link(c, s.P(b));
    if (!l || c->count < 3) return -1;
    DLink* o = after ? (l->next ? l->next : c->first) : (l->prev ? l->prev : c->last);
    const auto* p = static_cast<const PointRecord*>(o->data);
    // Only points of the pair: a link to the strip before is no corner here.
    for (int net = 1; net <= 2; ++net) {
        DCellTable* t = net == 1 ? s.t1 : s.t2;
        if (p->num >= 0 && p->num < t->count && cell_at(t, p->num)->payload == p)
            return net == 1 ? s.id1(p->num) : s.id2(p->num);
    }
    return -1;
}

// The ears are taken for a sound cut, not for good triangles: the
// diagonals they made are flipped wherever the empty-circle test fails and
// the two triangles make a convex quadrilateral. Both triangles lie inside
// the seam polygon, which holds no point, so a flip crosses nothing.
void flip_diagonals(Seam& s, std::vector<std::pair<int, int>> todo)
{
    std::set<std::pair<int, int>> mine;
    for (auto [a, b] : todo) mine.insert({std::min(a, b), std::max(a, b)});
    std::size_t budget = 20 * todo.size() + 100;
    while (!todo.empty() && budget-- > 0) {
        auto [u, v] = todo.back();
        todo.pop_back();
        if (!mine.count({std::min(u, v), std::max(u, v)})) continue;
        int a = ring_side(s, u, v, true), b = ring_side(s, u, v, false);
        if (a < 0 || b < 0 || a == b) continue;
        if (!find_link(s.v[static_cast<std::size_t>(v)].cell, s.P(a)) ||
            !find_link(s.v[static_cast<std::size_t>(v)].cell, s.P(b)))
            continue;
        if (find_link(s.v[static_cast<std::size_t>(a)].cell, s.P(b))) continue;
        const PointRecord *pu = s.P(u), *pv = s.P(v), *pa = s.P(a), *pb = s.P(b);
        if (line_side(pu, pv, pa) * line_side(pu, pv, pb) >= 0) continue;
        if (line_side(pa, pb, pu) * line_side(pa, pb, pv) >= 0) continue;
        if (!in_circum(pu, pv, pa, pb)) continue;
        remove_edge(s, u, v);
        mine.erase({std::min(u, v), std::max(u, v)});
        add_edge(s, a, b);
        mine.insert({std::min(a, b), std::max(a, b)});
        for (auto e : {std::make_pair(u, a), std::make_pair(a, v), std::make_pair(v, b), std::make_pair(b, u)})
            todo.push_back(e);
    }
}

// The edges that stay as they are, filed by the cells of a uniform grid
// that their boxes cover. Two segments that cross have boxes that meet, and
// the cell of the corner of the overlap is in both cell ranges, so a query
// has only to test the edges of the cells its own box covers.
class EdgeGrid {
public:
    explicit EdgeGrid(const std::vector<std::pair<const PointRecord*, const PointRecord*>>& edges) : edges_(edges)
    {
        if (edges.empty()) return;
        x0_ = x1_ = edges[0].first->x;
        y0_ = y1_ = edges[0].first->y;
        for (const auto& [a, b] : edges)
            for (const PointRecord* p : {a, b}) {
                x0_ = std::min(x0_, p->x);
                x1_ = std::max(x1_, p->x);
                y0_ = std::min(y0_, p->y);
                y1_ = std::max(y1_, p->y);
            }
        // About one edge per cell, cells roughly square.
        double w = x1_ - x0_, h = y1_ - y0_;
        double side = std::sqrt(std::max(w * h, 1e-300) / static_cast<double>(edges.size()));
        if (!(side > 0.0) || !std::isfinite(side)) side = std::max(w, h);
        nx_ = cells_along(w, side);
        ny_ = cells_along(h, side);
        cw_ = w > 0.0 ? w / nx_ : 1.0;
        ch_ = h > 0.0 ? h / ny_ : 1.0;
        start_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
        // Two passes: count per cell, then fill one flat table.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < edges.size(); ++i) {
                int cx0, cx1, cy0, cy1;
                range(edges[i].first, edges[i].second, cx0, cx1, cy0, cy1);
                for (int cy = cy0; cy <= cy1; ++cy)
                    for (int cx = cx0; cx <= cx1; ++cx) {
                        std::size_t c = static_cast<std::size_t>(cy * nx_ + cx);
                        if (pass == 0) ++start_[c + 1];
                        else cell_[fill_[c]++] = static_cast<int>(i);
                    }
            }
            if (pass == 0) {
                for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
                cell_.resize(start_.back());
                fill_.assign(start_.begin(), start_.end() - 1);
            }
        }
    }

    // True when a-b crosses one of the edges (seg_crossing).
    bool crosses(const PointRecord* a, const PointRecord* b) const
    {
        if (edges_.empty()) return false;
        if (std::max(a->x, b->x) < x0_ || std::min(a->x, b->x) > x1_ || std::max(a->y, b->y) < y0_ ||
            std::min(a->y, b->y) > y1_)
            return false;
        int cx0, cx1, cy0, cy1;
        range(a, b, cx0, cx1, cy0, cy1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                std::size_t c = static_cast<std::size_t>(cy * nx_ + cx);
                for (std::size_t k = start_[c]; k < start_[c + 1]; ++k) {
                    const auto& f = edges_[static_cast<std::size_t>(cell_[k])];
                    if (seg_crossing(a, b, f.first, f.second)) return true;
                }
            }
        return false;
    }

private:
    static int cells_along(double extent, double side)
    {
        double n = extent > 0.0 ? std::ceil(extent / side) : 1.0;
        return static_cast<int>(std::clamp(n, 1.0, 2048.0));
    }
    // Cell index of a coordinate; monotone, clamped to the grid.
    static int cell_of(double v, double origin, double size, int n)
    {
        double t = (v - origin) / size;
        if (!(t > 0.0)) return 0;
        if (t >= n) return n - 1;
        return std::min(static_cast<int>(t), n - 1);
    }
    void range(const PointRecord* a, const PointRecord* b, int& cx0, int& cx1, int& cy0, int& cy1) const
    {
        cx0 = cell_of(std::min(a->x, b->x), x0_, cw_, nx_);
        cx1 = cell_of(std::max(a->x, b->x), x0_, cw_, nx_);
        cy0 = cell_of(std::min(a->y, b->y), y0_, ch_, ny_);
        cy1 = cell_of(std::max(a->y, b->y), y0_, ch_, ny_);
    }

    const std::vector<std::pair<const PointRecord*, const PointRecord*>>& edges_;
    double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, cw_ = 1, ch_ = 1;
    int nx_ = 1, ny_ = 1;
    std::vector<std::size_t> start_, fill_;
    std::vector<int> cell_;
};

} // namespace

int seg_crossing(const PointRecord* p1, const PointRecord* p2, const PointRecord* q1, const PointRecord* q2)
{
    if (same_place(p1, q1) || same_place(p1, q2) || same_place(p2, q1) || same_place(p2, q2)) return 0;
    int d1 = line_side(p1, p2, q1), d2 = line_side(p1, p2, q2);
    int d3 = line_side(q1, q2, p1), d4 = line_side(q1, q2, p2);
    if (d1 * d2 < 0 && d3 * d4 < 0) return 1;
    if (d1 == 0 && d2 == 0) {
        // Collinear: overlapping when the boxes overlap beyond a point.
        auto lo = [](double a, double b) { return a < b ? a : b; };
        auto hi = [](double a, double b) { return a < b ? b : a; };
        bool ox = lo(hi(p1->x, p2->x), hi(q1->x, q2->x)) > hi(lo(p1->x, p2->x), lo(q1->x, q2->x));
        bool oy = lo(hi(p1->y, p2->y), hi(q1->y, q2->y)) > hi(lo(p1->y, p2->y), lo(q1->y, q2->y));
        bool vertical = p1->x == p2->x && q1->x == q2->x;
        return (vertical ? oy : ox) ? 1 : 0;
    }
    auto on = [](const PointRecord* a, const PointRecord* b, const PointRecord* c) {
        return c->x >= std::min(a->x, b->x) && c->x <= std::max(a->x, b->x) && c->y >= std::min(a->y, b->y) &&
               c->y <= std::max(a->y, b->y);
    };
    // An end lying on the other segment's inside.
    if (d1 == 0 && on(p1, p2, q1)) return 1;
    if (d2 == 0 && on(p1, p2, q2)) return 1;
    if (d3 == 0 && on(q1, q2, p1)) return 1;
    if (d4 == 0 && on(q1, q2, p2)) return 1;
    return 0;
}

void seam_fill(DCellTable* t1, DCellTable* t2, int axis, MergeStats* stats, const std::vector<DeletedEdge>* deleted)
{
    if (t1->count == 0 || t2->count == 0) return;
    Seam s{t1, t2, uint8_t(axis == 0 ? 1 : 4), uint8_t(axis == 0 ? 2 : 8), {}};
    s.v.reserve(static_cast<std::size_t>(t1->count + t2->count));
    DCell* c = t1->first;
    for (int i = 0; i < t1->count; ++i, c = c->next) s.v.push_back({static_cast<PointRecord*>(c->payload), c, 1});
    c = t2->first;
    for (int i = 0; i < t2->count; ++i, c = c->next) s.v.push_back({static_cast<PointRecord*>(c->payload), c, 2});

    // The strip edges the zipper deleted lie inside their strip's hull, so
    // they cross nothing that the seam keeps or gains.
    if (deleted)
        for (const DeletedEdge& d : *deleted) {
            int a = d.net == 1 ? s.id1(d.a) : s.id2(d.a);
            int b = d.net == 1 ? s.id1(d.b) : s.id2(d.b);
            add_edge(s, a, b);
        }

    // The zipper's cross edges (from T1's side; they are in both rings).
    std::vector<std::pair<int, int>> cross;
    for (int i = 0; i < t1->count; ++i) {
        DCell* n1 = s.v[i].cell;
        int k = 0;
        for (DLink* l = n1->first; l && k < n1->count; l = l->next, ++k) {
            if (!l->mark) continue;
            int num = static_cast<const PointRecord*>(l->data)->num;
            if (num < 0 || num >= t2->count || cell_at(t2, num)->payload != l->data) continue;
            cross.push_back({i, s.id2(num)});
        }
    }

    std::vector<int> set1, set2;
    for (int i = 0; i < t1->count; ++i)
        if (s.v[i].cell->count > 0) set1.push_back(i);
    for (int j = 0; j < t2->count; ++j)
        if (s.v[s.id2(j)].cell->count > 0) set2.push_back(s.id2(j));
    std::vector<int> h1 = hull_of(s, set1), h2 = hull_of(s, set2);
    if (h1.empty() || h2.empty()) return;
    std::vector<int> both(h1);
    both.insert(both.end(), h2.begin(), h2.end());
    std::vector<int> u = hull_of(s, both);

    // The two bridges of the common hull: T1 to T2 (counter-clockwise), and
    // back. Strips that are not apart have no such pair: nothing is done.
    int lo = -1, hi = -1;
    for (std::size_t i = 0; i < u.size(); ++i) {
        int a = u[i], b = u[(i + 1) % u.size()];
        if (s.v[a].net == 1 && s.v[b].net == 2) {
            if (lo >= 0) return;
            lo = static_cast<int>(i);
        } else if (s.v[a].net == 2 && s.v[b].net == 1) {
            if (hi >= 0) return;
            hi = static_cast<int>(i);
        }
    }
    if (lo < 0 || hi < 0) return;
    int a_lo = u[static_cast<std::size_t>(lo)], b_lo = u[(static_cast<std::size_t>(lo) + 1) % u.size()];
    int b_hi = u[static_cast<std::size_t>(hi)], a_hi = u[(static_cast<std::size_t>(hi) + 1) % u.size()];

    // Facing sides: T1's hull counter-clockwise from a_lo to a_hi, T2's
    // from b_hi to b_lo, turned round so that both run from the lo bridge.
    // Edges that stay as they are: the strips' own, and T1's links to the
    // strip before it.
    std::vector<std::pair<const PointRecord*, const PointRecord*>> fixed;
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        DCell* n = s.v[i].cell;
        int k = 0;
        for (DLink* l = n->first; l && k < n->count; l = l->next, ++k) {
            bool zipper = false;
            if (l->mark) {
                DCellTable* other = s.v[i].net == 1 ? t2 : t1;
                int num = static_cast<const PointRecord*>(l->data)->num;
                zipper = num >= 0 && num < other->count && cell_at(other, num)->payload == l->data;
            }
            if (!zipper) fixed.push_back({s.v[i].p, static_cast<const PointRecord*>(l->data)});
        }
    }
    const EdgeGrid fixed_grid(fixed);
    auto crosses_fixed = [&](const PointRecord* a, const PointRecord* b) { return fixed_grid.crosses(a, b); };
    // A notch is followed only when nothing lies in it: no point of either
    // strip (a piece of the strip cut off by a boundary may sit there) and
    // no edge across its mouth.
    auto empty_notch = [&](int from, int to, const std::vector<int>& path) {
        if (crosses_fixed(s.P(from), s.P(to))) return false;
        std::vector<const PointRecord*> ring;
        ring.push_back(s.P(from));
        for (int id : path) ring.push_back(s.P(id));
        ring.push_back(s.P(to));
        double x0 = ring[0]->x, x1 = x0, y0 = ring[0]->y, y1 = y0;
        for (const PointRecord* p : ring) {
            x0 = std::min(x0, p->x);
            x1 = std::max(x1, p->x);
            y0 = std::min(y0, p->y);
            y1 = std::max(y1, p->y);
        }
        std::vector<char> mine(s.v.size(), 0);
        mine[static_cast<std::size_t>(from)] = mine[static_cast<std::size_t>(to)] = 1;
        for (int id : path) mine[static_cast<std::size_t>(id)] = 1;
        for (std::size_t i = 0; i < s.v.size(); ++i) {
            const PointRecord* p = s.v[i].p;
            if (mine[i] || s.v[i].cell->count == 0 || p->x < x0 || p->x > x1 || p->y < y0 || p->y > y1) continue;
            bool inside = false;
            for (std::size_t a = 0, b = ring.size() - 1; a < ring.size(); b = a++) {
                const PointRecord *pa = ring[a], *pb = ring[b];
                if ((pa->y > p->y) != (pb->y > p->y) &&
                    p->x < (pb->x - pa->x) * (p->y - pa->y) / (pb->y - pa->y) + pa->x)
                    inside = !inside;
            }
            if (inside) return false;
        }
        return true;
    };

    // The notch behind hull side h[k] - h[k + 1]: the strip's boundary from
    // one corner to the other. Where the corners lie on different pieces
    // of the strip (a boundary cut parts them), each piece's boundary is
    // followed as far as a straight jump across to the other still leaves
    // the notch empty.
    std::vector<char> corner(s.v.size(), 0);
    std::vector<double> lengths;
    for (const auto& f : fixed) lengths.push_back(pt_dist(f.first, f.second));
    std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2), lengths.end());
    const double depth = lengths.empty() ? 0.0 : 2.5 * lengths[lengths.size() / 2];
    auto notch_of = [&](const std::vector<int>& h, std::size_t k) {
        std::fill(corner.begin(), corner.end(), 0);
        for (int id : h) corner[static_cast<std::size_t>(id)] = 1;
        int from = h[k], to = h[(k + 1) % h.size()];
        int stop;
        std::vector<int> fw = boundary_walk(s, h, corner, k, true, depth, stop);
        if (stop == to && empty_notch(from, to, fw)) return fw;
        std::vector<int> bw = boundary_walk(s, h, corner, (k + 1) % h.size(), false, depth, stop);
        // Longest stretch of the first piece, then of the second.
        std::size_t j = fw.size();
        std::vector<int> path;
        for (; j > 0; --j) {
            path.assign(fw.begin(), fw.begin() + static_cast<long>(j));
            if (!crosses_fixed(s.P(fw[j - 1]), s.P(to)) && empty_notch(from, to, path)) break;
        }
        path.assign(fw.begin(), fw.begin() + static_cast<long>(j));
        const PointRecord* jump = j > 0 ? s.P(fw[j - 1]) : s.P(from);
        std::vector<char> used(s.v.size(), 0);
        for (int id : path) used[static_cast<std::size_t>(id)] = 1;
        for (std::size_t m = bw.size(); m > 0; --m) {
            if (used[static_cast<std::size_t>(bw[m - 1])]) continue;
            std::vector<int> trial(path);
            for (std::size_t t = m; t > 0; --t) trial.push_back(bw[t - 1]);
            bool clean = true;
            for (std::size_t t = 0; t < m && clean; ++t) clean = !used[static_cast<std::size_t>(bw[t])];
            if (clean && !crosses_fixed(jump, s.P(bw[m - 1])) && empty_notch(from, to, trial)) return trial;
        }
        return path;
    };

    // Each hull side that is no edge of the strip spans a notch of its
    // boundary: the side follows the notch, so that the seam is closed up
    // to the strip's own triangles.
    std::vector<char> on_side(s.v.size(), 0);
    auto side = [&](const std::vector<int>& h, int from, int to) {
        std::vector<int> out;
        auto it = std::find(h.begin(), h.end(), from);
        if (it == h.end() || std::find(h.begin(), h.end(), to) == h.end()) return out;
        std::size_t i = static_cast<std::size_t>(it - h.begin());
        for (std::size_t n = 0; n < h.size(); ++n, i = (i + 1) % h.size()) {
            out.push_back(h[i]);
            on_side[static_cast<std::size_t>(h[i])] = 1;
            if (h[i] == to) break;
            int next = h[(i + 1) % h.size()];
            if (own_edge(s, h[i], next)) continue;
            std::vector<int> notch = notch_of(h, i);
            bool fresh = true;
            for (int id : notch) fresh = fresh && !on_side[static_cast<std::size_t>(id)];
            if (!fresh) continue;
            for (int id : notch) {
                out.push_back(id);
                on_side[static_cast<std::size_t>(id)] = 1;
            }
        }
        if (out.back() != to) out.clear();
        return out;
    };
    std::vector<int> A = side(h1, a_lo, a_hi);
    std::vector<int> B = side(h2, b_hi, b_lo);
    if (A.empty() || B.empty()) return;
    std::reverse(B.begin(), B.end());

    // Where a strip is narrow the common hull reaches round its end, over
    // ground that the seam before has filled already (T1's links to the
    // strip before it), or past another strip edge. The polygon keeps to
    // the longest stretch of each side that crosses no edge, and its
    // bridges are the first pairs from either end that cross nothing.
    auto free_run = [&](const std::vector<int>& chain, std::size_t& from, std::size_t& to) {
        std::size_t best_from = 0, best_to = 0, start = 0;
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            if (crosses_fixed(s.P(chain[i]), s.P(chain[i + 1]))) {
                start = i + 1;
                continue;
            }
            if (i + 1 - start > best_to - best_from) {
                best_from = start;
                best_to = i + 1;
            }
        }
        from = best_from;
        to = best_to;
    };
    std::size_t a0, a1, b0, b1;
    free_run(A, a0, a1);
    free_run(B, b0, b1);
    auto bridge_ok = [&](std::size_t i, std::size_t j) {
        const PointRecord *p = s.P(A[i]), *q = s.P(B[j]);
        if (crosses_fixed(p, q)) return false;
        for (std::size_t k = a0; k < a1; ++k)
            if (seg_crossing(p, q, s.P(A[k]), s.P(A[k + 1]))) return false;
        for (std::size_t k = b0; k < b1; ++k)
            if (seg_crossing(p, q, s.P(B[k]), s.P(B[k + 1]))) return false;
        return true;
    };
    // Pairs by their distance in steps from the given end.
    auto find_bridge = [&](bool from_lo, std::size_t& bi, std::size_t& bj) {
        std::size_t na = a1 - a0, nb = b1 - b0;
        int tried = 0;
        for (std::size_t d = 0; d <= na + nb; ++d)
            for (std::size_t da = 0; da <= d && da <= na; ++da) {
                std::size_t db = d - da;
                if (db > nb) continue;
                std::size_t i = from_lo ? a0 + da : a1 - da;
                std::size_t j = from_lo ? b0 + db : b1 - db;
                if (bridge_ok(i, j)) {
                    bi = i;
                    bj = j;
                    return true;
                }
                if (++tried > 4000) return false;
            }
        return false;
    };
    std::size_t ilo, jlo, ihi, jhi;
    if (!find_bridge(true, ilo, jlo) || !find_bridge(false, ihi, jhi)) return;
    if (ilo > ihi || jlo > jhi) return;
    A = std::vector<int>(A.begin() + static_cast<long>(ilo), A.begin() + static_cast<long>(ihi) + 1);
    B = std::vector<int>(B.begin() + static_cast<long>(jlo), B.begin() + static_cast<long>(jhi) + 1);
    a_lo = A.front();
    a_hi = A.back();
    b_lo = B.front();
    b_hi = B.back();

    std::vector<int> pos(s.v.size(), -1);
    for (std::size_t i = 0; i < A.size(); ++i) pos[static_cast<std::size_t>(A[i])] = static_cast<int>(i);
    for (std::size_t i = 0; i < B.size(); ++i) pos[static_cast<std::size_t>(B[i])] = static_cast<int>(i);

    std::vector<std::pair<int, int>> border;   // the sides of the seam polygon
    for (std::size_t i = 0; i + 1 < A.size(); ++i) border.push_back({A[i], A[i + 1]});
    for (std::size_t i = 0; i + 1 < B.size(); ++i) border.push_back({B[i], B[i + 1]});
    border.push_back({a_lo, b_lo});
    border.push_back({a_hi, b_hi});

    // A zipper edge stays when it joins the two facing sides and crosses
    // neither a side nor a shorter edge that stays.
    auto length = [&](const std::pair<int, int>& e) { return pt_dist(s.P(e.first), s.P(e.second)); };
    std::sort(cross.begin(), cross.end(), [&](const auto& x, const auto& y) { return length(x) < length(y); });
    std::vector<std::pair<int, int>> kept;
    for (const auto& e : cross) {
        bool ok = pos[static_cast<std::size_t>(e.first)] >= 0 && pos[static_cast<std::size_t>(e.second)] >= 0;
        for (std::size_t i = 0; ok && i < border.size(); ++i)
            if (seg_crossing(s.P(e.first), s.P(e.second), s.P(border[i].first), s.P(border[i].second))) ok = false;
        for (std::size_t i = 0; ok && i < kept.size(); ++i)
            if (seg_crossing(s.P(e.first), s.P(e.second), s.P(kept[i].first), s.P(kept[i].second))) ok = false;
        if (ok) {
            kept.push_back(e);
        } else {
            remove_edge(s, e.first, e.second);
            if (stats) ++stats->fill_removed;
        }
    }

    int added = 0;
    for (const auto& e : border) {
        if (!find_link(s.v[static_cast<std::size_t>(e.first)].cell, s.P(e.second))) ++added;
        add_edge(s, e.first, e.second);
    }

    // The kept edges cut the polygon into pieces, ordered along both sides.
    std::vector<std::pair<int, int>> cuts;
    cuts.push_back({0, 0});
    for (const auto& e : kept) cuts.push_back({pos[static_cast<std::size_t>(e.first)], pos[static_cast<std::size_t>(e.second)]});
    cuts.push_back({static_cast<int>(A.size()) - 1, static_cast<int>(B.size()) - 1});
    std::vector<std::pair<int, int>> diagonals;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        auto [i1, k1] = cuts[i];
        auto [i2, k2] = cuts[i + 1];
        if (k2 < k1) continue;   // cannot happen for edges that do not cross
        std::vector<int> q;
        for (int a = i1; a <= i2; ++a) q.push_back(A[static_cast<std::size_t>(a)]);
        for (int b = k2; b >= k1; --b) q.push_back(B[static_cast<std::size_t>(b)]);
        if (q.size() > 3) added += fill_piece(s, q, diagonals);
    }
    flip_diagonals(s, diagonals);
    if (stats) stats->fill_edges += added;
}
