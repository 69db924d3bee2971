// Edge crossings (see cross.h).
#include "cross.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geom.h"
#include "predicates.h"

namespace {

constexpr double COINCIDENT_TOL = 1e-20;
constexpr double VERTICAL_TOL = 1e-8;
constexpr double VERTICAL_SLOPE = 1e300;
constexpr double PARALLEL_TOL = 1e-5;
constexpr double COLLINEAR_TOL = 0.01;
constexpr double LEVEL_TOL = 1e-7;
constexpr double MARGIN = 1e-7;
constexpr double SLIVER_RATIO = 1.01;

struct Box {
    double xmin, ymin, xmax, ymax;
};

// fmin and fmax, NaN handling included, without the library calls. (The
// sign of a zero bound cannot matter: a bound is only ever compared after
// the margin is added or taken away.)
double min_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (b < a ? b : a); }
double max_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : (b > a ? b : a); }

Box box_of(const PointRecord* p, const PointRecord* q)
{
    return {min_of(p->x, q->x), min_of(p->y, q->y), max_of(p->x, q->x), max_of(p->y, q->y)};
}

// Strictly more than the margin inside the box, on one axis.
bool in_x(const Box& b, double x) { return b.xmin + MARGIN < x && x < b.xmax - MARGIN; }
bool in_y(const Box& b, double y) { return b.ymin + MARGIN < y && y < b.ymax - MARGIN; }
bool in_xy(const Box& b, double x, double y) { return in_x(b, x) && in_y(b, y); }

Cell* node_of(CellTable* network, const PointRecord* p) { return cell_at(network, p->num); }

} // namespace

RingWalk::RingWalk(NetEdit& e, Link* first) : next(first), edit(e) { e.walks.push_back(this); }

RingWalk::~RingWalk() { edit.walks.pop_back(); }

Link* RingWalk::take()
{
    Link* l = next;
    if (l) next = l->next;
    return l;
}

void ring_unlink(NetEdit& e, Cell* node, Link* prev, Link* link)
{
    for (RingWalk* w : e.walks)
        if (w->next == link) w->next = link->next;
    del_after(node, prev);
}

int ring_remove(NetEdit& e, Cell* node, const PointRecord* pt)
{
    Link* prev = nullptr;
    int k = 0;
    for (Link* l = node->first; l && k < node->count; prev = l, l = l->next, ++k) {
        if (l->data == pt) {
            ring_unlink(e, node, prev, l);
            return 1;
        }
    }
    return 0;
}

Link* ring_find(const Cell* node, const PointRecord* pt)
{
    int k = 0;
    for (Link* l = node->first; l && k < node->count; l = l->next, ++k)
        if (static_cast<const PointRecord*>(l->data)->num == pt->num) return l;
    return nullptr;
}

int seg_cross(const PointRecord* p1, const PointRecord* p2, const PointRecord* p3,
              const PointRecord* p4)
{
    if (pt_near(p1, p2, COINCIDENT_TOL) || pt_near(p3, p4, COINCIDENT_TOL)) return 1;

    const double x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
    const double x3 = p3->x, y3 = p3->y, x4 = p4->x, y4 = p4->y;
    const double m1 = std::fabs(x2 - x1) < VERTICAL_TOL ? VERTICAL_SLOPE : (y2 - y1) / (x2 - x1);
    const double m2 = std::fabs(x4 - x3) < VERTICAL_TOL ? VERTICAL_SLOPE : (y4 - y3) / (x4 - x3);
    const double b1 = y1 - m1 * x1;
    const double b2 = y3 - m2 * x3;

    if (std::fabs(m1 - m2) < PARALLEL_TOL) {
        if (std::fabs(b1 - b2) >= COLLINEAR_TOL) return 0;
        // Collinear: the shorter must lie within the longer's bounding box.
        if (pt_dist(p1, p2) > pt_dist(p3, p4)) return in_clip(p1, p2, p3) && in_clip(p1, p2, p4) ? 1 : 0;
        return in_clip(p3, p4, p1) && in_clip(p3, p4, p2) ? 1 : 0;
    }

    const Box box1 = box_of(p1, p2);
    const Box box2 = box_of(p3, p4);
    if (std::fabs(m2) >= LEVEL_TOL) {
        const double y = (b1 - b2 * m1 / m2) / (1 - m1 / m2);
        const double x = (y - b2) / m2;
        if (in_xy(box1, x, y) && in_xy(box2, x, y)) return 1;
    }
    // The general formula loses level and vertical segments (a flat box has
    // no inside); these cases meet them by exact comparison.
    if (x1 == x2 && y3 == y4) return in_y(box1, y3) && in_x(box2, x1) ? 1 : 0;
    if (y1 == y2 && x3 == x4) return in_x(box1, x3) && in_y(box2, y1) ? 1 : 0;
    if (x1 == x2) {
        const double x = x1, y = m2 * x + b2;
        return in_y(box1, y) && in_xy(box2, x, y) ? 1 : 0;
    }
    if (x3 == x4) {
        const double x = x3, y = m1 * x + b1;
        return in_xy(box1, x, y) && in_y(box2, y) ? 1 : 0;
    }
    if (y1 == y2) {
        const double y = y1, x = (y - b2) / m2;
        return in_x(box1, x) && in_xy(box2, x, y) ? 1 : 0;
    }
    if (y3 == y4) {
        const double y = y3, x = (y - b1) / m1;
        return in_xy(box1, x, y) && in_x(box2, x) ? 1 : 0;
    }
    return 0;
}

namespace {

// resolve_cross once the outcodes have let the pair through.
int resolve_codes_passed(NetEdit& e, Cell* a, Cell* q, Link* ab, Link* qr, int rule)
{
    const auto* pa = static_cast<const PointRecord*>(a->payload);
    const auto* pb = static_cast<const PointRecord*>(ab->data);
    const auto* pq = static_cast<const PointRecord*>(q->payload);
    const auto* pr = static_cast<const PointRecord*>(qr->data);

    if (!seg_cross(pa, pb, pq, pr)) return 0;
    // A fault edge always survives; of two fault edges the one under test.
    if (ab->mark == FAULT_MARK) {
        del_edge(e, q, qr);
        return 0;
    }
    if (qr->mark == FAULT_MARK) {
        del_edge(e, a, ab);
        return 1;
    }

    const double len_ab = pt_dist(pa, pb);
    const double len_qr = pt_dist(pq, pr);
    bool drop_ab;
    switch (rule) {
    case 1:
        drop_ab = false;
        break;
    case 2:
        // The shorter edge survives unless a corner of the other edge lies
        // almost on it: then the two form a sliver and the shorter goes.
        if (len_ab <= len_qr) {
            drop_ab = (pt_dist(pa, pq) + pt_dist(pq, pb)) / len_ab < SLIVER_RATIO ||
                      (pt_dist(pb, pr) + pt_dist(pr, pa)) / len_ab < SLIVER_RATIO;
        } else {
            drop_ab = !((pt_dist(pq, pb) + pt_dist(pb, pr)) / len_qr < SLIVER_RATIO ||
                        (pt_dist(pa, pq) + pt_dist(pr, pa)) / len_qr < SLIVER_RATIO);
        }
        break;
    default:
        drop_ab = len_ab > len_qr;
        break;
    }
    if (drop_ab) {
        del_edge(e, a, ab);
        return 1;
    }
    del_edge(e, q, qr);
    return 0;
}

} // namespace

int resolve_cross(NetEdit& e, Cell* a, Cell* q, Link* ab, Link* qr, int rule)
{
    const ClipRect box = clip_box(static_cast<const PointRecord*>(a->payload), static_cast<const PointRecord*>(ab->data));
    if (clip_code(box, static_cast<const PointRecord*>(q->payload)) &
        clip_code(box, static_cast<const PointRecord*>(qr->data)))
        return 0;
    return resolve_codes_passed(e, a, q, ab, qr, rule);
}

void index_fault(FaultIndex& idx, const PointRecord* a, const PointRecord* b)
{
    const Box bx = box_of(a, b);
    idx.edges.push_back({a, b, bx.xmin, bx.ymin, bx.xmax, bx.ymax});
}

const FaultIndex::Edge* fault_crossed(const FaultIndex& idx, const PointRecord* p, const PointRecord* q)
{
    const Box bx = box_of(p, q);
    for (const FaultIndex::Edge& e : idx.edges) {
        if (e.xmin > bx.xmax || e.xmax < bx.xmin || e.ymin > bx.ymax || e.ymax < bx.ymin) continue;
        if ((e.a == p && e.b == q) || (e.a == q && e.b == p)) continue;
        // segments_meet passes over a shared end but not an overlap along
        // the fault, nor an end of one lying inside the other.
        if (segments_meet(p->x, p->y, q->x, q->y, e.a->x, e.a->y, e.b->x, e.b->y)) return &e;
    }
    return nullptr;
}

int check_edge(NetEdit& e, Cell* a, Link* ab, int rule)
{
    const auto* pa = static_cast<const PointRecord*>(a->payload);
    const auto* pb = static_cast<const PointRecord*>(ab->data);
    // Q's outcode against A-B's box is taken once per ring.
    const ClipRect box = clip_box(pa, pb);
    RingWalk around_a(e, a->first);
    while (Link* aq = around_a.take()) {
        if (aq == ab) continue;
        Cell* q = node_of(e.network, static_cast<const PointRecord*>(aq->data));
        const int code_q = clip_code(box, static_cast<const PointRecord*>(q->payload));
        RingWalk around_q(e, q->first);
        while (Link* qr = around_q.take()) {
            if (qr->data == pa) continue;
            if (code_q & clip_code(box, static_cast<const PointRecord*>(qr->data))) continue;
            if (resolve_codes_passed(e, a, q, ab, qr, rule)) return 1;
        }
    }
    if (e.faults && ab->mark != FAULT_MARK && fault_crossed(*e.faults, pa, pb)) {
        del_edge(e, a, ab);
        return 1;
    }
    return 0;
}

void check_node(NetEdit& e, Cell* a, int rule)
{
    RingWalk around_a(e, a->first);
    while (Link* l = around_a.take()) check_edge(e, a, l, rule);
}

void del_edge(NetEdit& e, Cell* a, Link* ab)
{
    const auto* pb = static_cast<const PointRecord*>(ab->data);
    ring_remove(e, a, pb);
    ring_remove(e, node_of(e.network, pb), static_cast<const PointRecord*>(a->payload));
}

namespace {

struct EdgeRef {
    Cell* node;
    const PointRecord* a;
    const PointRecord* b;
    bool fault;
    double len;
};

// Uniform grid over the network's box: an edge is listed in every cell its
// box covers.
struct EdgeGrid {
    double x0 = 0, y0 = 0, cell = 1;
    int nx = 1, ny = 1;
    std::vector<std::vector<int>> cells;
    int col(double x) const { return std::clamp(static_cast<int>((x - x0) / cell), 0, nx - 1); }
    int row(double y) const { return std::clamp(static_cast<int>((y - y0) / cell), 0, ny - 1); }
};

} // namespace

int drop_crossings(NetEdit& edit)
{
    CellTable* network = edit.network;
    std::vector<EdgeRef> edges;
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300, total = 0;
    for (int i = 0; i < network->count; ++i) {
        Cell* node = cell_at(network, i);
        const auto* p = static_cast<const PointRecord*>(node->payload);
        int k = 0;
        for (Link* l = node->first; l && k < node->count; l = l->next, ++k) {
            const auto* q = static_cast<const PointRecord*>(l->data);
            if (q->num < p->num && ring_find(node_of(network, q), p)) continue;   // listed from q
            edges.push_back({node, p, q, l->mark == FAULT_MARK, pt_dist(p, q)});
            total += edges.back().len;
            xmin = std::min({xmin, p->x, q->x});
            xmax = std::max({xmax, p->x, q->x});
            ymin = std::min({ymin, p->y, q->y});
            ymax = std::max({ymax, p->y, q->y});
        }
    }
    if (edges.size() < 2) return 0;

    EdgeGrid g;
    g.x0 = xmin;
    g.y0 = ymin;
    g.cell = std::max(total / static_cast<double>(edges.size()), 1e-9);
    const double span = std::max(xmax - xmin, ymax - ymin);
    // At most about 4 cells per edge over the whole box.
    while ((span / g.cell) * (span / g.cell) > 4.0 * static_cast<double>(edges.size())) g.cell *= 2;
    g.nx = static_cast<int>((xmax - xmin) / g.cell) + 1;
    g.ny = static_cast<int>((ymax - ymin) / g.cell) + 1;
    g.cells.assign(static_cast<std::size_t>(g.nx) * g.ny, {});
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const EdgeRef& r = edges[e];
        for (int y = g.row(std::min(r.a->y, r.b->y)); y <= g.row(std::max(r.a->y, r.b->y)); ++y)
            for (int x = g.col(std::min(r.a->x, r.b->x)); x <= g.col(std::max(r.a->x, r.b->x)); ++x)
                g.cells[static_cast<std::size_t>(y) * g.nx + x].push_back(static_cast<int>(e));
    }

    std::vector<char> gone(edges.size(), 0);
    std::vector<int> seen(edges.size(), -1);
    int removed = 0;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (gone[e]) continue;
        const EdgeRef& r = edges[e];
        for (int y = g.row(std::min(r.a->y, r.b->y)); y <= g.row(std::max(r.a->y, r.b->y)) && !gone[e]; ++y)
            for (int x = g.col(std::min(r.a->x, r.b->x)); x <= g.col(std::max(r.a->x, r.b->x)) && !gone[e]; ++x)
                for (int o : g.cells[static_cast<std::size_t>(y) * g.nx + x]) {
                    if (o == static_cast<int>(e) || gone[o] || seen[o] == static_cast<int>(e)) continue;
                    seen[o] = static_cast<int>(e);
                    const EdgeRef& s = edges[o];
                    if (!segments_meet(r.a->x, r.a->y, r.b->x, r.b->y, s.a->x, s.a->y, s.b->x, s.b->y)) continue;
                    if (r.fault && s.fault) continue;   // two faults that cross: both are held
                    std::size_t loser;
                    if (r.fault != s.fault) loser = r.fault ? o : e;
                    else loser = r.len > s.len || (r.len == s.len && o < static_cast<int>(e)) ? e : o;
                    gone[loser] = 1;
                    ++removed;
                    if (loser == e) break;
                }
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!gone[e]) continue;
        Link* l = ring_find(edges[e].node, edges[e].b);
        if (l) del_edge(edit, edges[e].node, l);
    }
    return removed;
}
