// Passes 2 to 4 of the triangulation (see passes.h).
#include "passes.h"

#include <cmath>

#include "build_strip.h"
#include "cross.h"
#include "facetgen.h"
#include "geom.h"

namespace {

constexpr int PASS2_LINE = 4;
constexpr int PASS3_LINE = 5;
constexpr int PASS4_LINE = 6;

PointRecord* point_of(const Cell* node) { return static_cast<PointRecord*>(node->payload); }
PointRecord* point_of(const Link* l) { return static_cast<PointRecord*>(l->data); }
Cell* node_of(CellTable* network, const PointRecord* p) { return cell_at(network, p->num); }

} // namespace

double sweep_angle(const PointRecord* p, const PointRecord* a, const PointRecord* s)
{
    double d = pt_angle(p, s) - pt_angle(p, a);
    double t = d >= 0 ? d : TWO_PI + d;
    if (std::fabs(t - TWO_PI) < 1e-10) t = 0;
    return t;
}

void cross_pass(CellTable* network)
{
    for (int i = 0; i < network->count; ++i) {
        show_progress(PASS2_LINE, i);
        check_node(network, cell_at(network, i));
    }
    set_status(PASS2_LINE, "DONE.");
}

void mirror_pass(CellTable* network)
{
    for (int i = 0; i < network->count; ++i) {
        Cell* p = cell_at(network, i);
        show_progress(PASS3_LINE, i);
        RingWalk around_p(p->first);
        while (Link* l = around_p.take()) {
            Cell* s = node_of(network, point_of(l));
            if (ring_find(s, point_of(p))) continue;
            Link* back = insbyang(s, point_of(p));
            check_edge(network, s, back);
        }
    }
    set_status(PASS3_LINE, "DONE.");
}

void close_pass(CellTable* network)
{
    for (int i = 0; i < network->count; ++i) {
        Cell* p = cell_at(network, i);
        show_progress(PASS4_LINE, i);
        if (p->count < 2) continue;
        const PointRecord* pp = point_of(p);
        // The checks below may remove any link of p's ring, q and its
        // follower included; the walk goes on with whatever followed.
        RingWalk around_p(p->first);
        while (Link* q = around_p.take()) {
            Link* n = q->next ? q->next : p->first;
            if (n == q) break;   // the ring has shrunk to one neighbour
            PointRecord* a = point_of(q);
            PointRecord* s = point_of(n);
            const bool near_fault = q->mark == FAULT_MARK || n->mark == FAULT_MARK;

            if (sweep_angle(pp, a, s) >= WEDGE_LIMIT) continue;
            Cell* sn = node_of(network, s);
            if (ring_find(sn, a)) continue;
            Cell* an = node_of(network, a);

            Link* l1 = insbyang(sn, a);
            if (near_fault) {
                check_node(network, sn);
                if (ring_find(sn, a)) insbyang(an, s);
                check_node(network, an);
            } else if (!check_edge(network, sn, l1)) {
                Link* l2 = insbyang(an, s);
                check_edge(network, an, l2);
            }
        }
    }
    set_status(PASS4_LINE, "DONE.");
}
