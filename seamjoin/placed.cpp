// Taking the placed vertices of a seam out (see placed.h).
#include "placed.h"

#include "seam_geom.h"
#include "seam_lines.h"
#include "strips.h"

#include <cmath>
#include <map>
#include <utility>

namespace {

// Position of p along s, as a multiple of the segment's squared length.
double along(const LineSeg& s, const PointRecord* p)
{
    return (p->x - s.ax) * (s.bx - s.ax) + (p->y - s.ay) * (s.by - s.ay);
}

// Even-odd over the closed boundary lines; true when there are none.
bool inside_rings(const SeamLines& lines, double x, double y)
{
    if (lines.rings.empty()) return true;
    bool in = false;
    for (const LineSeg& g : lines.rings)
        if ((g.ay > y) != (g.by > y) && x < (g.bx - g.ax) * (y - g.ay) / (g.by - g.ay) + g.ax) in = !in;
    return in;
}

// The breakline segments through p: none, one (its index in k) or more.
int segments_through(const SeamLines& lines, const PointRecord* p, int& k)
{
    int n = 0;
    for (std::size_t i = 0; i < lines.breaks.size(); ++i)
        if (on_break(lines.breaks[i], p)) {
            k = static_cast<int>(i);
            ++n;
        }
    return n;
}

bool on_boundary(const SeamLines& lines, const PointRecord* p)
{
    for (const LineSeg& g : lines.boundary)
        if (on_break(g, p)) return true;
    return false;
}

// The point of net with an edge that lies on s nearest to p (p's own place
// left out), or -1; side tells on which side of p along s it lies.
int nearest_on(DCellTable* net, const LineSeg& s, const PointRecord* p, int& side)
{
    double x0 = std::fmin(s.ax, s.bx), x1 = std::fmax(s.ax, s.bx);
    double y0 = std::fmin(s.ay, s.by), y1 = std::fmax(s.ay, s.by);
    double pad = 1e-9 * (std::fabs(s.bx - s.ax) + std::fabs(s.by - s.ay));
    double tp = along(s, p);
    int best = -1;
    double gap = 0.0;
    for (int i = 0; i < net->count; ++i) {
        DCell* c = cell_at(net, i);
        const PointRecord* q = pt(c);
        if (c->count == 0 || q->x < x0 - pad || q->x > x1 + pad || q->y < y0 - pad || q->y > y1 + pad) continue;
        if (same_place(q, p) || !on_break(s, q)) continue;
        double d = along(s, q) - tp;
        if (best < 0 || std::fabs(d) < gap) {
            best = i;
            gap = std::fabs(d);
            side = d < 0.0 ? -1 : 1;
        }
    }
    return best;
}

// A live copy goes only when its ring holds the piece to the end found and
// nothing but edges of its own strip.
bool may_drop(DCell* c, const PointRecord* end)
{
    bool piece = false;
    int k = 0;
    for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
        if (l->mark) return false;
        if (l->data == end) piece = true;
    }
    return piece;
}

// The point numbers of a ring that holds own edges only.
std::vector<int> ring_of(DCell* c)
{
    std::vector<int> out;
    int k = 0;
    for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) out.push_back(pt(l)->num);
    return out;
}

} // namespace

std::vector<PlacedCut> free_placed(DCellTable* t1, DCellTable* t2, const SeamLines& lines, PlacedCount* count)
{
    std::vector<PlacedCut> out;
    if (lines.breaks.empty() || t1->count == 0 || t2->count == 0) return out;
    std::map<std::pair<double, double>, int> in_t2;
    for (int j = 0; j < t2->count; ++j) {
        const PointRecord* q = pt(cell_at(t2, j));
        in_t2.emplace(std::make_pair(q->x, q->y), j);
    }
    for (int i = 0; i < t1->count; ++i) {
        DCell* c1 = cell_at(t1, i);
        const PointRecord* p = pt(c1);
        auto it = in_t2.find({p->x, p->y});
        if (it == in_t2.end()) continue;
        DCell* c2 = cell_at(t2, it->second);
        int k = -1;
        if (segments_through(lines, p, k) != 1) continue;
        const LineSeg& s = lines.breaks[static_cast<std::size_t>(k)];
        // A copy without edges was taken out by an earlier run (one that
        // was interrupted between the two strips' files may have left the
        // other), or the boundary cut took its edges.
        bool live1 = c1->count > 0, live2 = c2->count > 0;
        bool stays = on_boundary(lines, p) || !inside_rings(lines, p->x, p->y) ||
                     (p->x == s.ax && p->y == s.ay) || (p->x == s.bx && p->y == s.by);
        int side_a = 0, side_b = 0;
        int a = stays ? -1 : nearest_on(t1, s, p, side_a);
        int b = a < 0 ? -1 : nearest_on(t2, s, p, side_b);
        stays = stays || b < 0 || side_a == side_b;
        if (!stays && live1) stays = !may_drop(c1, pt(cell_at(t1, a)));
        if (!stays && live2) stays = !may_drop(c2, pt(cell_at(t2, b)));
        if (stays) {
            if (count && (live1 || live2)) ++count->kept;
            continue;
        }
        PlacedCut cut{a, b, p->x, p->y, i, it->second, ring_of(c1), ring_of(c2)};
        if (live1) drop_node(c1, t1, t2);
        if (live2) drop_node(c2, t2, t1);
        if (count) ++count->freed;
        out.push_back(std::move(cut));
    }
    return out;
}
