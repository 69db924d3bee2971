// Passes 2 to 4 of the triangulation (see passes.h).
#include "passes.h"

#include <cmath>

#include "cross.h"
#include "geom.h"

namespace {

constexpr int PASS2_LINE = 4;
constexpr int PASS3_LINE = 5;
constexpr int PASS4_LINE = 6;

PointRecord* point_of(const Cell* node) { return static_cast<PointRecord*>(node->payload); }
PointRecord* point_of(const Link* l) { return static_cast<PointRecord*>(l->data); }
Cell* node_of(CellTable* network, const PointRecord* p) { return cell_at(network, p->num); }

// The sweep from direction angle to_a to direction angle to_s.
double sweep_of(double to_a, double to_s)
{
    double d = to_s - to_a;
    double t = d >= 0 ? d : TWO_PI + d;
    if (std::fabs(t - TWO_PI) < 1e-10) t = 0;
    return t;
}

// Direction angles from one centre, remembered for the last two points
// asked: walking a ring, each wedge's second side is the next wedge's
// first. No point moves while the passes run, so a remembered angle is the
// angle pt_angle would give again.
struct AngleMemo {
    const PointRecord* centre;
    const PointRecord* pt[2] = {nullptr, nullptr};
    double angle[2] = {0, 0};
    int older = 0;
    explicit AngleMemo(const PointRecord* c) : centre(c) {}
    double of(const PointRecord* p)
    {
        if (pt[0] == p) return angle[0];
        if (pt[1] == p) return angle[1];
        pt[older] = p;
        angle[older] = pt_angle(centre, p);
        double a = angle[older];
        older ^= 1;
        return a;
    }
};

} // namespace

double sweep_angle(const PointRecord* p, const PointRecord* a, const PointRecord* s)
{
    return sweep_of(pt_angle(p, a), pt_angle(p, s));
}

// The sine of the sweep (u) and that of WEDGE_LIMIT less the sweep (w),
// both times the lengths, name the answer when one is clear of 0 by a
// millionth of the lengths' bound: far more than the angles and their
// difference can be off (a few 1e-15), and far from the 1e-10 that counts
// as a full turn. Near an axis pt_angle is not atan2: only the angles can
// tell there.
int wide_wedge(const PointRecord* p, const PointRecord* a, const PointRecord* s)
{
    const double ax = a->x - p->x, ay = a->y - p->y;
    const double sx = s->x - p->x, sy = s->y - p->y;
    if (std::fabs(ax) < AXIS_TOL || std::fabs(ay) < AXIS_TOL || std::fabs(sx) < AXIS_TOL ||
        std::fabs(sy) < AXIS_TOL)
        return -1;
    constexpr double SIN_LIMIT = 0.30901699437494745;   // sin 0.9 pi
    constexpr double COS_LIMIT = -0.9510565162951535;   // cos 0.9 pi
    const double u = ax * sy - ay * sx;
    const double v = ax * sx + ay * sy;
    const double w = SIN_LIMIT * v - COS_LIMIT * u;
    const double clear = 1e-6 * (std::fabs(ax) + std::fabs(ay)) * (std::fabs(sx) + std::fabs(sy));
    if (u > clear && w > clear) return 0;   // a sweep between 0 and 0.9 pi
    if (w < -clear) return 1;               // between 0.9 pi and 1.9 pi
    if (u < -clear) return 1;               // between pi and 2 pi
    return -1;
}

void cross_pass(RunState& run, NetEdit& edit)
{
    CellTable* network = edit.network;
    for (int i = 0; i < network->count; ++i) {
        show_progress(run.status, PASS2_LINE, i);
        check_node(edit, cell_at(network, i), run.cross_rule);
    }
    set_status(run.status, PASS2_LINE, "DONE.");
}

void mirror_pass(RunState& run, NetEdit& edit)
{
    CellTable* network = edit.network;
    for (int i = 0; i < network->count; ++i) {
        Cell* p = cell_at(network, i);
        show_progress(run.status, PASS3_LINE, i);
        RingWalk around_p(edit, p->first);
        while (Link* l = around_p.take()) {
            Cell* s = node_of(network, point_of(l));
            if (ring_find(s, point_of(p))) continue;
            Link* back = insbyang(s, point_of(p));
            check_edge(edit, s, back, run.cross_rule);
        }
    }
    set_status(run.status, PASS3_LINE, "DONE.");
}

void close_pass(RunState& run, NetEdit& edit)
{
    CellTable* network = edit.network;
    for (int i = 0; i < network->count; ++i) {
        Cell* p = cell_at(network, i);
        show_progress(run.status, PASS4_LINE, i);
        if (p->count < 2) continue;
        const PointRecord* pp = point_of(p);
        AngleMemo from_p(pp);
        // The checks below may remove any link of p's ring, q and its
        // follower included; the walk goes on with whatever followed.
        RingWalk around_p(edit, p->first);
        while (Link* q = around_p.take()) {
            Link* n = q->next ? q->next : p->first;
            if (n == q) break;   // the ring has shrunk to one neighbour
            PointRecord* a = point_of(q);
            PointRecord* s = point_of(n);
            const bool near_fault = q->mark == FAULT_MARK || n->mark == FAULT_MARK;

            int wide = wide_wedge(pp, a, s);
            if (wide < 0) wide = sweep_of(from_p.of(a), from_p.of(s)) >= WEDGE_LIMIT ? 1 : 0;
            if (wide) continue;
            Cell* sn = node_of(network, s);
            if (ring_find(sn, a)) continue;
            Cell* an = node_of(network, a);

            Link* l1 = insbyang(sn, a);
            if (near_fault) {
                check_node(edit, sn, run.cross_rule);
                if (ring_find(sn, a)) insbyang(an, s);
                check_node(edit, an, run.cross_rule);
            } else if (!check_edge(edit, sn, l1, run.cross_rule)) {
                Link* l2 = insbyang(an, s);
                check_edge(edit, an, l2, run.cross_rule);
            }
        }
    }
    set_status(run.status, PASS4_LINE, "DONE.");
}
