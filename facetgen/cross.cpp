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
// the margin is added or taken away.) A NaN b fails the comparison and
// gives a, so only a needs the test.
double min_of(double a, double b) { return std::isnan(a) ? b : (b < a ? b : a); }
double max_of(double a, double b) { return std::isnan(a) ? b : (b > a ? b : a); }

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

void ring_unlink(NetEdit& e, Cell* node, Link* prev, Link* link)
{
    for (RingWalk* w = e.walks; w; w = w->outer)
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

SegLine seg_line(const PointRecord* p1, const PointRecord* p2)
{
    SegLine s;
    s.p1 = p1;
    s.p2 = p2;
    s.point = pt_near(p1, p2, COINCIDENT_TOL);
    const double x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
    s.m = std::fabs(x2 - x1) < VERTICAL_TOL ? VERTICAL_SLOPE : (y2 - y1) / (x2 - x1);
    s.b = y1 - s.m * x1;
    const Box box = box_of(p1, p2);
    s.xmin = box.xmin;
    s.ymin = box.ymin;
    s.xmax = box.xmax;
    s.ymax = box.ymax;
    return s;
}

namespace {

// seg_cross, in line where the crossing check asks it for every edge pair.
[[gnu::always_inline]] inline int seg_cross_in(const SegLine& s, const PointRecord* p3, const PointRecord* p4)
{
    if (s.point || pt_near(p3, p4, COINCIDENT_TOL)) return 1;

    const PointRecord* p1 = s.p1;
    const PointRecord* p2 = s.p2;
    const double x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
    const double x3 = p3->x, y3 = p3->y, x4 = p4->x, y4 = p4->y;
    const double m1 = s.m;
    const double m2 = std::fabs(x4 - x3) < VERTICAL_TOL ? VERTICAL_SLOPE : (y4 - y3) / (x4 - x3);
    const double b1 = s.b;
    const double b2 = y3 - m2 * x3;

    if (std::fabs(m1 - m2) < PARALLEL_TOL) {
        if (std::fabs(b1 - b2) >= COLLINEAR_TOL) return 0;
        // Collinear: the shorter must lie within the longer's bounding box.
        if (pt_dist(p1, p2) > pt_dist(p3, p4)) return in_clip(p1, p2, p3) && in_clip(p1, p2, p4) ? 1 : 0;
        return in_clip(p3, p4, p1) && in_clip(p3, p4, p2) ? 1 : 0;
    }

    const Box box1 = {s.xmin, s.ymin, s.xmax, s.ymax};
    const Box box2 = box_of(p3, p4);
    // Every case below that answers 1 finds a point strictly more than the
    // margin inside both boxes (the general formula), or meets a level or
    // upright segment. Where the boxes so narrowed share nothing on an axis
    // and neither segment is level or upright, the answer is 0 without the
    // intersection.
    if (!(box1.xmin + MARGIN < box2.xmax - MARGIN && box2.xmin + MARGIN < box1.xmax - MARGIN &&
          box1.ymin + MARGIN < box2.ymax - MARGIN && box2.ymin + MARGIN < box1.ymax - MARGIN) &&
        !(x1 == x2 || y1 == y2 || x3 == x4 || y3 == y4))
        return 0;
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

} // namespace

int seg_cross(const SegLine& s, const PointRecord* p3, const PointRecord* p4) { return seg_cross_in(s, p3, p4); }

int seg_cross(const PointRecord* p1, const PointRecord* p2, const PointRecord* p3,
              const PointRecord* p4)
{
    return seg_cross(seg_line(p1, p2), p3, p4);
}

namespace {

// resolve_cross once the outcodes have let the pair through; line is
// seg_line(A, B).
int resolve_codes_passed(NetEdit& e, Cell* a, Cell* q, Link* ab, Link* qr, int rule, const SegLine& line)
{
    const auto* pa = static_cast<const PointRecord*>(a->payload);
    const auto* pb = static_cast<const PointRecord*>(ab->data);
    const auto* pq = static_cast<const PointRecord*>(q->payload);
    const auto* pr = static_cast<const PointRecord*>(qr->data);

    if (!seg_cross_in(line, pq, pr)) return 0;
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
    const auto* pa = static_cast<const PointRecord*>(a->payload);
    const auto* pb = static_cast<const PointRecord*>(ab->data);
    const ClipRect box = clip_box(pa, pb);
    if (clip_code(box, static_cast<const PointRecord*>(q->payload)) &
        clip_code(box, static_cast<const PointRecord*>(qr->data)))
        return 0;
    return resolve_codes_passed(e, a, q, ab, qr, rule, seg_line(pa, pb));
}

void index_fault(FaultIndex& idx, const PointRecord* a, const PointRecord* b)
{
    const Box bx = box_of(a, b);
    idx.edges.push_back({a, b, bx.xmin, bx.ymin, bx.xmax, bx.ymax});
}

const FaultIndex::Edge* fault_crossed(const FaultIndex& idx, const PointRecord* p, const PointRecord* q)
{
    if (idx.edges.empty()) return nullptr;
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

namespace {

// One check_edge: edge A-B with its box, and its line once it is needed.
struct EdgeCheck {
    NetEdit& e;
    Cell* a;
    Link* ab;
    int rule;
    const PointRecord* pa;
    const PointRecord* pb;
    ClipRect box;
    SegLine line;   // set once have_line
    bool have_line = false;

    // line is left unset (not zeroed) until a pair gets past the outcodes.
    EdgeCheck(NetEdit& edit, Cell* node, Link* link, int r)
        : e(edit), a(node), ab(link), rule(r), pa(static_cast<const PointRecord*>(node->payload)),
          pb(static_cast<const PointRecord*>(link->data)), box(clip_box(pa, pb))
    {
    }

    // The edges Q-R of Q's ring against A-B, R passed over where beyond(R)
    // says it lies beyond a side of the box that Q lies beyond too. True
    // when A-B was removed.
    template <class Beyond> bool ring_with(Cell* q, Beyond beyond)
    {
        RingWalk around_q(e, q->first);
        while (Link* qr = around_q.take()) {
            const auto* r = static_cast<const PointRecord*>(qr->data);
            if (r == pa) continue;
            if (beyond(r)) continue;
            if (!have_line) {
                line = seg_line(pa, pb);
                have_line = true;
            }
            if (resolve_codes_passed(e, a, q, ab, qr, rule, line)) return true;
        }
        return false;
    }

    // Q's outcode CODE known at compile time, so that only its sides are
    // compared.
    template <int CODE> bool ring_of(Cell* q)
    {
        return ring_with(q, [this](const PointRecord* r) {
            if constexpr ((CODE & 1) != 0) if (r->x < box.xmin) return true;
            if constexpr ((CODE & 4) != 0) if (r->x > box.xmax) return true;
            if constexpr ((CODE & 2) != 0) if (r->y < box.ymin) return true;
            if constexpr ((CODE & 8) != 0) if (r->y > box.ymax) return true;
            return false;
        });
    }

    bool ring(Cell* q)
    {
        const int code_q = clip_code(box, static_cast<const PointRecord*>(q->payload));
        switch (code_q) {
        case 0: return ring_of<0>(q);
        case 1: return ring_of<1>(q);
        case 2: return ring_of<2>(q);
        case 3: return ring_of<3>(q);
        case 4: return ring_of<4>(q);
        case 6: return ring_of<6>(q);
        case 8: return ring_of<8>(q);
        case 9: return ring_of<9>(q);
        case 12: return ring_of<12>(q);
        // Any other outcode (none arises from a box whose bounds are in order).
        default: return ring_with(q, [&](const PointRecord* r) { return (code_q & clip_code(box, r)) != 0; });
        }
    }
};

} // namespace

int check_edge(NetEdit& e, Cell* a, Link* ab, int rule)
{
    // Q's outcode against A-B's box is taken once per ring.
    EdgeCheck check(e, a, ab, rule);
    const PointRecord* pa = check.pa;
    const PointRecord* pb = check.pb;
    RingWalk around_a(e, a->first);
    while (Link* aq = around_a.take()) {
        if (aq == ab) continue;
        if (check.ring(node_of(e.network, static_cast<const PointRecord*>(aq->data)))) return 1;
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

// The edges' boxes, by edge number, each box's bounds side by side.
struct EdgeBoxes {
    struct Bounds {
        double xmin, ymin, xmax, ymax;
    };
    std::vector<Bounds> box;
    void reserve(std::size_t n) { box.reserve(n); }
    std::size_t size() const { return box.size(); }
    void add(const PointRecord* a, const PointRecord* b)
    {
        box.push_back({std::min(a->x, b->x), std::min(a->y, b->y), std::max(a->x, b->x), std::max(a->y, b->y)});
    }
    bool overlap(std::size_t e, std::size_t o) const
    {
        const Bounds& p = box[e];
        const Bounds& q = box[o];
        return q.xmin <= p.xmax && p.xmin <= q.xmax && q.ymin <= p.ymax && p.ymin <= q.ymax;
    }
};

// A uniform grid of square cells from (x0, y0): cell numbers of a point,
// clamped to the grid.
struct GridFrame {
    double x0 = 0, y0 = 0, cell = 1;
    int nx = 1, ny = 1;
    int col(double x) const { return std::clamp(static_cast<int>((x - x0) / cell), 0, nx - 1); }
    int row(double y) const { return std::clamp(static_cast<int>((y - y0) / cell), 0, ny - 1); }
};

// The range of cells of a frame that a box covers.
struct CellSpan {
    int x0, x1, y0, y1;
};

// The edges listed in every cell of a frame that their boxes cover, as one
// flat array: the edges of cell c are at[start[c]] to at[start[c + 1] - 1],
// in edge order. span holds each edge's range of cells.
struct EdgeCells {
    GridFrame f;
    std::vector<CellSpan> span;
    std::vector<int> start;
    std::vector<int> at;
};

EdgeCells list_cells(const GridFrame& f, const EdgeBoxes& bx)
{
    EdgeCells g;
    g.f = f;
    const std::size_t cells = static_cast<std::size_t>(f.nx) * f.ny;
    g.start.assign(cells + 1, 0);
    const std::size_t n = bx.size();
    g.span.resize(n);
    for (std::size_t e = 0; e < n; ++e) {
        const EdgeBoxes::Bounds& b = bx.box[e];
        g.span[e] = {f.col(b.xmin), f.col(b.xmax), f.row(b.ymin), f.row(b.ymax)};
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t e = 0; e < n; ++e) {
            const CellSpan& sp = g.span[e];
            for (int y = sp.y0; y <= sp.y1; ++y)
                for (int x = sp.x0; x <= sp.x1; ++x) {
                    const std::size_t c = static_cast<std::size_t>(y) * f.nx + x;
                    if (pass == 0) ++g.start[c + 1];
                    else g.at[static_cast<std::size_t>(g.start[c]++)] = static_cast<int>(e);
                }
        }
        if (pass == 0) {
            for (std::size_t c = 0; c < cells; ++c) g.start[c + 1] += g.start[c];
            g.at.resize(static_cast<std::size_t>(g.start[cells]));
        } else {
            // Filling moved every start on to the next cell's.
            for (std::size_t c = cells; c > 0; --c) g.start[c] = g.start[c - 1];
            g.start[0] = 0;
        }
    }
    return g;
}

// off_line in line: the last crossing check asks it for almost every pair
// of edges it looks at.
[[gnu::always_inline]] inline bool off_line_in(const PointRecord* a, const PointRecord* b, const PointRecord* c)
{
    // orient2d's own first products and their difference, in its order.
    const double left = (a->x - c->x) * (b->y - c->y);
    const double right = (a->y - c->y) * (b->x - c->x);
    const double det = left - right;
    if (std::fabs(det) > 1e-15 * (std::fabs(left) + std::fabs(right))) return true;
    return orient2d(a->x, a->y, b->x, b->y, c->x, c->y) != 0;
}

// segments_meet for two edges of a network, where most pairs share an end:
// two segments with one end in common meet nowhere else unless the other
// end of one lies on the line of the other, which one orientation tells.
bool edges_meet(const PointRecord* a, const PointRecord* b, const PointRecord* c, const PointRecord* d)
{
    auto same = [](const PointRecord* p, const PointRecord* q) { return p->x == q->x && p->y == q->y; };
    const bool c_shared = same(c, a) || same(c, b);
    const bool d_shared = same(d, a) || same(d, b);
    if (c_shared != d_shared) {
        const PointRecord* other = c_shared ? d : c;
        if (off_line_in(a, b, other)) return false;
    }
    return segments_meet(a->x, a->y, b->x, b->y, c->x, c->y, d->x, d->y);
}

} // namespace

bool off_line(const PointRecord* a, const PointRecord* b, const PointRecord* c) { return off_line_in(a, b, c); }

// Which edges go depends on the order in which an edge meets the others
// (of three that cross one another, the first pair settled may take the
// edge that would have lost to the third). That order is the order grid's:
// square cells of the mean edge length, doubled until the square on the
// network's longer side holds at most 4 cells an edge; an edge meets the
// others cell by cell, row by row, over the cells of its box, and in a cell
// by edge number; each other edge at the first cell the two share. The
// edges are found through a finer grid on the network's own box (a strip
// is long and thin, and the order grid's cells hold many edges across it),
// and put in that order before they are tested.
//
// An edge meets only the edges after it: a pair with an earlier edge that
// both survived was settled, with no loser, in the earlier edge's turn. Not
// so where one of the two has no length: the test of a point against a
// segment is not the test of the segment against the point, so such a pair
// is tested in both turns.
int drop_crossings(NetEdit& edit)
{
    CellTable* network = edit.network;
    std::vector<EdgeRef> edges;
    EdgeBoxes bx;
    std::size_t links = 0;
    for (int i = 0; i < network->count; ++i) links += static_cast<std::size_t>(cell_at(network, i)->count);
    edges.reserve(links);
    bx.reserve(links);
    double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300, total = 0;
    for (int i = 0; i < network->count; ++i) {
        Cell* node = cell_at(network, i);
        const auto* p = static_cast<const PointRecord*>(node->payload);
        int k = 0;
        for (Link* l = node->first; l && k < node->count; l = l->next, ++k) {
            const auto* q = static_cast<const PointRecord*>(l->data);
            if (q->num < p->num && ring_find(node_of(network, q), p)) continue;   // listed from q
            edges.push_back({node, p, q, l->mark == FAULT_MARK, pt_dist(p, q)});
            bx.add(p, q);
            total += edges.back().len;
            xmin = std::min({xmin, p->x, q->x});
            xmax = std::max({xmax, p->x, q->x});
            ymin = std::min({ymin, p->y, q->y});
            ymax = std::max({ymax, p->y, q->y});
        }
    }
    if (edges.size() < 2) return 0;
    const std::size_t n = edges.size();

    GridFrame order;
    order.x0 = xmin;
    order.y0 = ymin;
    order.cell = std::max(total / static_cast<double>(n), 1e-9);
    const double span = std::max(xmax - xmin, ymax - ymin);
    while ((span / order.cell) * (span / order.cell) > 4.0 * static_cast<double>(n)) order.cell *= 2;
    order.nx = static_cast<int>((xmax - xmin) / order.cell) + 1;
    order.ny = static_cast<int>((ymax - ymin) / order.cell) + 1;
    std::vector<int> order_row(n), order_col(n);
    std::vector<char> point(n);   // the edge has no length
    bool any_point = false;
    for (std::size_t e = 0; e < n; ++e) {
        point[e] = edges[e].a->x == edges[e].b->x && edges[e].a->y == edges[e].b->y;
        any_point = any_point || point[e];
        order_row[e] = order.row(bx.box[e].ymin);
        order_col[e] = order.col(bx.box[e].xmin);
    }

    // The search grid: cells of the mean edge length over the network's
    // box, at most about 2 an edge.
    GridFrame fine = order;
    fine.cell = std::max(total / static_cast<double>(n), 1e-9);
    auto cells_of = [&](double c) {
        return ((xmax - xmin) / c + 1) * ((ymax - ymin) / c + 1);
    };
    while (cells_of(fine.cell) > 2.0 * static_cast<double>(n)) fine.cell *= 1.5;
    fine.nx = static_cast<int>((xmax - xmin) / fine.cell) + 1;
    fine.ny = static_cast<int>((ymax - ymin) / fine.cell) + 1;
    const EdgeCells g = list_cells(fine, bx);

    struct Candidate {
        long long key;
        int o;
    };
    std::vector<Candidate> cand;
    std::vector<char> gone(n, 0);
    std::vector<int> seen(n, -1);
    int removed = 0;
    for (std::size_t e = 0; e < n; ++e) {
        if (gone[e]) continue;
        const int ei = static_cast<int>(e);
        const EdgeRef& r = edges[e];
        cand.clear();
        const CellSpan& sp = g.span[e];
        for (int y = sp.y0; y <= sp.y1; ++y)
            for (int x = sp.x0; x <= sp.x1; ++x) {
                const std::size_t c = static_cast<std::size_t>(y) * fine.nx + x;
                // A cell lists its edges in edge order: from the last down to
                // the edge itself, unless earlier ones count too.
                for (int j = g.start[c + 1] - 1; j >= g.start[c]; --j) {
                    const int o = g.at[static_cast<std::size_t>(j)];
                    if (o <= ei && !any_point) break;
                    if (o == ei || gone[o] || seen[o] == ei) continue;
                    if (o < ei && !point[e] && !point[static_cast<std::size_t>(o)]) continue;
                    seen[o] = ei;
                    if (!bx.overlap(e, static_cast<std::size_t>(o))) continue;
                    // Only the edges that meet this one take part, so only
                    // they are put in order (almost always there is none).
                    const EdgeRef& s = edges[static_cast<std::size_t>(o)];
                    if (!edges_meet(r.a, r.b, s.a, s.b)) continue;
                    const long long cell = static_cast<long long>(std::max(order_row[e], order_row[o])) * order.nx +
                                           std::max(order_col[e], order_col[o]);
                    cand.push_back({cell * static_cast<long long>(n) + o, o});
                }
            }
        if (cand.empty()) continue;
        std::sort(cand.begin(), cand.end(), [](const Candidate& l, const Candidate& r) { return l.key < r.key; });
        for (const Candidate& k : cand) {
            const int o = k.o;
            const EdgeRef& s = edges[static_cast<std::size_t>(o)];
            if (r.fault && s.fault) continue;   // two faults that cross: both are held
            std::size_t loser;
            if (r.fault != s.fault) loser = r.fault ? static_cast<std::size_t>(o) : e;
            else loser = r.len > s.len || (r.len == s.len && o < ei) ? e : static_cast<std::size_t>(o);
            gone[loser] = 1;
            ++removed;
            if (loser == e) break;
        }
    }
    for (std::size_t e = 0; e < n; ++e) {
        if (!gone[e]) continue;
        Link* l = ring_find(edges[e].node, edges[e].b);
        if (l) del_edge(edit, edges[e].node, l);
    }
    return removed;
}
