// The seam merge (see merge_seam.h).
//
// Nodes are found by point number: cell i of a network is point i, so the
// node of a link to a point of the same network is cell_at (number). A
// marked link (a cross edge, or in T1 a link to the strip before) names a
// point of another network: no node of this one is ever looked up by it.
#include "merge_seam.h"

#include "geom.h"
#include "seam_geom.h"
#include "tin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

int seam_side(const PointRecord* p, const PointRecord* q, const PointRecord* r, int sense)
{
    int s = side_of(*p, *q, *r);
    if (s == SIDE_ON || sense < 0) return s;
    return s == SIDE_LEFT ? 1 : 2;
}

Circle circle_through(const PointRecord* p, const PointRecord* a, const PointRecord* b)
{
    if (std::fabs(p->x - a->x) < 1e-10) {
        const PointRecord* t = a;
        a = b;
        b = t;
    }
    Circle none = {0.0, 0.0, -1.0};
    double dx1 = a->x - p->x, dy1 = a->y - p->y, dx2 = b->x - p->x, dy2 = b->y - p->y;
    double s1 = a->x * a->x - p->x * p->x, t1 = a->y * a->y - p->y * p->y;
    double s2 = b->x * b->x - p->x * p->x, t2 = b->y * b->y - p->y * p->y;
    if (dx1 == 0.0) return none;
    double den = dy2 - dy1 / dx1 * dx2;
    if (den == 0.0) return none;
    Circle c;
    c.y = -0.5 * ((s1 + t1) / dx1 * dx2 - s2 - t2) / den;
    c.x = 0.5 * (s1 - 2 * c.y * dy1 + t1) / dx1;
    c.r = std::sqrt((p->x - c.x) * (p->x - c.x) + (p->y - c.y) * (p->y - c.y));
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.r)) return none;
    return c;
}

int in_circle(const Circle& c, const PointRecord* p)
{
    if (c.r < 0.0) return 0;
    return c.r > std::sqrt((p->x - c.x) * (p->x - c.x) + (p->y - c.y) * (p->y - c.y)) ? 1 : 0;
}

// The ring holds links to the network's own records, so the same record is
// the same point number; a marked link to another network's point of equal
// number is no neighbour.
int is_neighbour(DCellTable* network, const PointRecord* p1, const PointRecord* p2)
{
    return find_link(node_of(network, p1), p2) ? 1 : 0;
}

void delete_edge(DCellTable* network, DCell* node, DLink* link)
{
    DCell* other = node_of(network, pt(link));
    if (DLink* back = find_link(other, node->payload)) del_dbly(other, back);
    del_dbly(node, link);
}

int is_hull_node(DCellTable* network, DCell* node)
{
    if (node->count == 0) return 0;
    DLink* l = node->first;
    for (int k = 0; k + 1 < node->count; ++k, l = l->next) {
        DLink* n = l->next;
        if (!l->mark && !n->mark && !is_neighbour(network, pt(l), pt(n))) return 1;
    }
    DLink* first = node->first;
    DLink* last = node->last;
    return !first->mark && !last->mark && !is_neighbour(network, pt(first), pt(last)) ? 1 : 0;
}

void seam_corners(DCellTable* t1, DCellTable* t2, int axis, PointRecord corners[4])
{
    struct Box {
        double xmin, ymin, xmax, ymax;
    };
    auto box_of = [](DCellTable* t) {
        Box b = {0, 0, 0, 0};
        DCell* c = t->first;
        for (int i = 0; i < t->count; ++i, c = c->next) {
            const PointRecord* p = pt(c);
            if (i == 0 || p->x < b.xmin) b.xmin = p->x;
            if (i == 0 || p->x > b.xmax) b.xmax = p->x;
            if (i == 0 || p->y < b.ymin) b.ymin = p->y;
            if (i == 0 || p->y > b.ymax) b.ymax = p->y;
        }
        return b;
    };
    Box b1 = box_of(t1), b2 = box_of(t2);
    double y0 = b1.ymin > b2.ymin ? b1.ymin : b2.ymin;
    double y1 = b1.ymax < b2.ymax ? b1.ymax : b2.ymax;
    double x0 = b1.xmin > b2.xmin ? b1.xmin : b2.xmin;
    double x1 = b1.xmax < b2.xmax ? b1.xmax : b2.xmax;
    for (int i = 0; i < 4; ++i) corners[i] = PointRecord{0, 0, 0, 0};
    if (axis == 0) {
        corners[0].x = b1.xmax; corners[0].y = y0;
        corners[1].x = b1.xmax; corners[1].y = y1;
        corners[2].x = b2.xmin; corners[2].y = y0;
        corners[3].x = b2.xmin; corners[3].y = y1;
    } else {
        corners[0].x = x0; corners[0].y = b1.ymax;
        corners[1].x = x1; corners[1].y = b1.ymax;
        corners[2].x = x0; corners[2].y = b2.ymin;
        corners[3].x = x1; corners[3].y = b2.ymin;
    }
}

namespace {

double corner_dist(const PointRecord* p, const PointRecord& q)
{
    double dx = p->x - q.x;
    double dy = p->y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The square of corner_dist, whose root is monotone: a node whose square is
// not below the first node's is not strictly nearer, and only the others
// need their root.
double corner_dist2(const PointRecord* p, const PointRecord& q)
{
    double dx = p->x - q.x;
    double dy = p->y - q.y;
    return dx * dx + dy * dy;
}

// The nodes strictly nearer to r than the table's first one, for the
// corner r.
struct Nearer {
    const PointRecord* r;
    double d0, q0;
    std::vector<std::pair<double, int>> near;
    void start(DCellTable* t, const PointRecord& corner)
    {
        r = &corner;
        d0 = corner_dist(pt(t->first), corner);
        q0 = corner_dist2(pt(t->first), corner);
        near.clear();
    }
    void take(const PointRecord* p, int i)
    {
        double q = corner_dist2(p, *r);
        if (!(q < q0) && !std::isnan(q0) && !std::isnan(q)) return;
        double d = std::sqrt(q);
        if (d0 > d) near.push_back({d, i});
    }
};

} // namespace

void find_seam_ends(DCellTable* t1, DCellTable* t2, const PointRecord corners[4], SeamEnds& ends)
{
    // Each end is the first live hull node (after the table's first node,
    // which stands until one is strictly nearer) at the least distance from
    // its corner. The nodes strictly nearer than the first one are taken in
    // order of distance, then of position, and the first that is a hull node
    // is the end: only the nodes nearer than the end are asked the hull
    // test, and each at most once for both corners (-1: not asked yet).
    std::vector<signed char> hull;
    Nearer lo, hi;
    // The first hull node among those nearer, by distance then position;
    // the table's first node when none is.
    auto pick = [&](DCellTable* t, Nearer& n, DCell*& end) {
        end = t->first;
        auto later = [](const std::pair<double, int>& x, const std::pair<double, int>& y) { return y < x; };
        std::make_heap(n.near.begin(), n.near.end(), later);
        while (!n.near.empty()) {
            std::pop_heap(n.near.begin(), n.near.end(), later);
            int i = n.near.back().second;
            n.near.pop_back();
            signed char& h = hull[static_cast<std::size_t>(i)];
            DCell* c = cell_at(t, i);
            if (h < 0) h = static_cast<signed char>(is_hull_node(t, c));
            if (h) {
                end = c;
                return;
            }
        }
    };
    // Both corners of a table in one pass over its nodes; the low corner's
    // end is picked first, as the hull tests it makes are kept for the high
    // one's.
    auto pick_both = [&](DCellTable* t, const PointRecord& r_lo, const PointRecord& r_hi, DCell*& end_lo,
                         DCell*& end_hi) {
        lo.start(t, r_lo);
        hi.start(t, r_hi);
        DCell* c = t->first->next;
        for (int i = 1; i < t->count; ++i, c = c->next) {
            if (c->count == 0) continue;
            lo.take(pt(c), i);
            hi.take(pt(c), i);
        }
        hull.assign(static_cast<std::size_t>(t->count), -1);
        pick(t, lo, end_lo);
        pick(t, hi, end_hi);
    };
    pick_both(t1, corners[0], corners[1], ends.t1_low, ends.t1_high);
    pick_both(t2, corners[2], corners[3], ends.t2_low, ends.t2_high);
}

// --- the zipper ---

namespace {

struct Zipper {
    DCellTable* t1;
    DCellTable* t2;
    int axis;
    uint8_t f1;   // flag of a cross link in T1's rings
    uint8_t f2;   // in T2's
    SeamEnds e;
    int right_invalid = 0;
    int left_invalid = 0;
    int counter = 0;
    MergeStats* stats;
    std::vector<DeletedEdge>* deleted;
    const SeamShow& show;
};

enum class Step { go_on, early, natural };

struct PhaseRule {
    DCell** L;
    DCell** R;
    int sense;
    bool right_next;   // right candidate steps to next in R's ring, else prev
    bool early_mark;   // axis 0, phase 1: a marked first right candidate ends the merge
    bool phase2;
};

DLink* put_cross(Zipper& z, DCell* l, DCell* r)
{
    DLink* lr = insbyang_dbly(r, mpt(l));
    lr->mark = z.f2;
    DLink* ll = insbyang_dbly(l, mpt(r));
    ll->mark = z.f1;
    return ll;
}

bool valid(const PhaseRule& ph, const DLink* cand)
{
    return seam_side(pt(*ph.L), pt(*ph.R), pt(cand), ph.sense) == 1;
}

// Whether cand lies inside c, given the candidate's own circle with the
// base (own): a candidate without one lies inside no circle.
int cand_in_circle(const Circle& c, const DLink* cand, const Circle& own)
{
    if (own.r < 0.0) return 0;
    return in_circle(c, pt(cand));
}

Circle base_circle(const PhaseRule& ph, const DLink* cand) { return circle_through(pt(cand), pt(*ph.L), pt(*ph.R)); }

// One side's candidate: walks the ring of base from the base link, deleting
// the edges that fail the empty-circle test. Returns early when a marked
// link would have to be deleted. Otherwise, when the first candidate was
// valid, circle is the candidate's own circle with the base (have set):
// the base stays as it is until the step moves it.
Step candidate(Zipper& z, const PhaseRule& ph, DCell* base, DLink* base_link, bool forward, DCellTable* own,
               int& invalid, DLink*& cand, bool early_mark, Circle& circle, bool& have)
{
    have = false;
    auto step = [&](DLink* l) { return forward ? ring_next(base, l) : ring_prev(base, l); };
    DLink* c = step(base_link);
    cand = c;
    if (early_mark && c->mark) return Step::early;
    if (!valid(ph, c)) {
        invalid = 1;
        return Step::go_on;
    }
    DLink* n = step(c);
    circle = base_circle(ph, c);
    have = true;
    for (;;) {
        // n's own circle, which is the candidate's if n takes its place.
        const Circle next = base_circle(ph, n);
        if (!cand_in_circle(circle, n, next) || !valid(ph, n)) break;
        if (c->mark) return Step::early;
        // n would have to be dropped with c otherwise: a ring of two links.
        if (n == c) break;
        if (z.deleted)
            z.deleted->push_back({own == z.t1 ? 1 : 2, pt(base)->num, pt(c)->num});
        delete_edge(own, base, c);
        c = n;
        n = step(c);
        circle = next;
        cand = c;
        if (!valid(ph, c)) {
            invalid = 1;
            break;
        }
    }
    cand = c;
    return Step::go_on;
}

Step zip_step(Zipper& z, const PhaseRule& ph)
{
    DCell*& L = *ph.L;
    DCell*& R = *ph.R;
    DLink* lr = insbyang_dbly(R, mpt(L));
    lr->mark = z.f2;
    DLink* ll = insbyang_dbly(L, mpt(R));
    ll->mark = z.f1;
    if (z.stats) ++z.stats->zipper_edges;

    DLink* rc = nullptr;
    DLink* lc = nullptr;
    Circle rc_own, lc_own;
    bool rc_have, lc_have;
    if (candidate(z, ph, R, lr, ph.right_next, z.t2, z.right_invalid, rc, ph.early_mark, rc_own, rc_have) ==
        Step::early)
        return Step::early;
    if (candidate(z, ph, L, ll, !ph.right_next, z.t1, z.left_invalid, lc, false, lc_own, lc_have) == Step::early)
        return Step::early;

    // The candidates' own circles with the base, as candidate left them
    // where it made them (L and R have not moved since).
    Circle circle = rc_have ? rc_own : circle_through(pt(rc), pt(L), pt(R));
    auto lc_inside = [&]() { return cand_in_circle(circle, lc, lc_have ? lc_own : base_circle(ph, lc)); };
    // Advancing to a marked candidate would look up a node by a number of
    // the other network: the other candidate is taken where it is valid and
    // unmarked, else the merge ends.
    auto take_l = [&]() {
        if (!lc->mark) {
            L = node_of(z.t1, pt(lc));
            return true;
        }
        if (!rc->mark && valid(ph, rc)) {
            R = node_of(z.t2, pt(rc));
            return true;
        }
        return false;
    };
    auto take_r = [&]() {
        if (!rc->mark) {
            R = node_of(z.t2, pt(rc));
            return true;
        }
        if (!lc->mark && valid(ph, lc)) {
            L = node_of(z.t1, pt(lc));
            return true;
        }
        return false;
    };
    bool moved;
    if (z.right_invalid) {
        moved = take_l();
        z.right_invalid = 0;
    } else if (z.left_invalid) {
        moved = take_r();
        z.left_invalid = 0;
    } else if (!ph.phase2) {
        moved = lc_inside() ? take_l() : take_r();
    } else if (lc_inside() && !lc->mark) {
        L = node_of(z.t1, pt(lc));
        moved = true;
    } else if (!rc->mark) {
        R = node_of(z.t2, pt(rc));
        moved = true;
    } else if (!lc->mark) {
        L = node_of(z.t1, pt(lc));
        moved = true;
    } else {
        moved = false;
    }

    char text[16];
    std::snprintf(text, sizeof text, "%d", z.counter);
    if (z.show) z.show(2, text);
    ++z.counter;
    if (z.stats) ++z.stats->steps;
    return moved ? Step::go_on : Step::natural;
}

} // namespace

void zip_seam(DCellTable* t1, DCellTable* t2, int axis, MergeStats* stats, int bound,
              std::vector<DeletedEdge>* deleted, const SeamShow& show)
{
    if (show) show(2, "");
    Zipper z{t1, t2, axis, uint8_t(axis == 0 ? 1 : 4), uint8_t(axis == 0 ? 2 : 8), {}, 0, 0, 0, stats, deleted, show};
    if (t1->count == 0 || t2->count == 0) return;
    PointRecord corners[4];
    seam_corners(t1, t2, axis, corners);
    find_seam_ends(t1, t2, corners, z.e);

    PhaseRule p1, p2;
    if (axis == 0) {
        p1 = {&z.e.t1_high, &z.e.t2_high, -1, true, true, false};
        p2 = {&z.e.t1_low, &z.e.t2_low, +1, false, false, true};
    } else {
        p1 = {&z.e.t1_low, &z.e.t2_low, -1, true, false, false};
        p2 = {&z.e.t1_high, &z.e.t2_high, +1, false, false, true};
    }

    Step how = Step::natural;
    bool done = false;
    for (int i = 0; i < 4 && !done; ++i) {
        Step s = zip_step(z, p1);
        if (stats) ++stats->phase1_steps;
        if (s != Step::go_on) {
            how = s;
            done = true;
        }
    }
    // Phase 2 ends when the two parts meet; on awkward seams they may never
    // meet, so the steps are bounded and the bound counts as a natural end.
    if (bound < 0) bound = t1->count + t2->count;
    for (int n = 0; !done; ++n) {
        if (z.e.t1_low == z.e.t1_high && z.e.t2_low == z.e.t2_high) break;
        if (n >= bound) {
            if (stats) stats->bound_hit = true;
            break;
        }
        Step s = zip_step(z, p2);
        if (s != Step::go_on) {
            how = s;
            break;
        }
    }

    if (how == Step::early) {
        if (stats) stats->early_end = true;
        DLink* a = insbyang_dbly(z.e.t1_low, mpt(z.e.t2_low));
        a->mark = NF_NEXT_X;
        DLink* b = insbyang_dbly(z.e.t2_low, mpt(z.e.t1_low));
        b->mark = NF_PREV_X;
    } else if (axis == 0) {
        put_cross(z, z.e.t1_low, z.e.t2_low);
    } else {
        put_cross(z, z.e.t1_high, z.e.t2_high);
    }
    if (stats) ++stats->zipper_edges;
}

void merge_seam(DCellTable* t1, DCellTable* t2, int axis, MergeStats* stats, const SeamLines* lines,
                const SeamShow& show)
{
    std::vector<DeletedEdge> deleted;
    // The vertices placed on breaklines where they cross the seam go before
    // the zipper sees them; the seam fill forces their segments.
    std::vector<PlacedCut> placed;
    if (lines) {
        PlacedCount n;
        placed = free_placed(t1, t2, *lines, &n);
        if (stats) {
            stats->placed_freed += n.freed;
            stats->placed_kept += n.kept;
        }
    }
    zip_seam(t1, t2, axis, stats, -1, &deleted, show);
    seam_fill(t1, t2, axis, stats, &deleted, lines, &placed);
}
