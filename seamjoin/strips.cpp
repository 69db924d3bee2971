#include "strips.h"

#include "dos_file.h"
#include "dos_mem.h"
#include "fatal.h"
#include "tin.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const PointRecord* pt(const DLink* l) { return static_cast<const PointRecord*>(l->data); }

// The node of net whose own record l points at, or nullptr (a copy fetched
// by rhull, or a point of a network not given).
DCell* node_of_link(DCellTable* net, const DLink* l)
{
    if (!net) return nullptr;
    int num = pt(l)->num;
    if (num < 0 || num >= net->count) return nullptr;
    DCell* c = cell_at(net, num);
    return c->payload == l->data ? c : nullptr;
}

bool near_value(double z, double v) { return std::fabs(z - v) < 1.0; }

// Marker values of the greater side (the first network of a pair) and of
// the smaller side (the second), in the order they are tested.
void values_of(int axis, bool first, double v[2])
{
    if (first) {
        v[0] = axis == 0 ? 1e40 : 1e50;
        v[1] = axis == 0 ? 1e50 : 1e30;
    } else {
        v[0] = axis == 0 ? 1e20 : 1e40;
        v[1] = axis == 0 ? 1e30 : 1e20;
    }
}

void drop_marked(DCellTable* net, DCellTable* partner, const double v[2])
{
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        double z = static_cast<const PointRecord*>(c->payload)->z;
        if (near_value(z, v[0]) || near_value(z, v[1])) drop_node(c, net, partner);
    }
}

} // namespace

DCellTable* load_strip(const ProjectContext& ctx, int k, int count, bool keep_seams)
{
    if (k >= count) return nullptr;
    DosFilePtr f(dos_fopen(strip_file(ctx, k), "rb"));
    if (!f) return nullptr;
    // A strip joined by an earlier run names points of its neighbours; read
    // as points of its own they would be out of bounds or, worse, wrong
    // edges. Those seams are made anew, so their entries are dropped. A
    // strip as facetgen left it has none and reads as readmesh reads it.
    DCellTable* net = rhull(ctx, f.get(), k);
    if (keep_seams) return net;
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        DLink* l = c->count > 0 ? c->first : nullptr;
        while (l) {
            DLink* next = l->next;
            if (l->mark) {
                dos_free(l->data);
                del_dbly(c, l);
            }
            l = next;
        }
    }
    return net;
}

namespace {

bool to_next(uint8_t mark) { return mark == NF_NEXT_X || mark == NF_NEXT_Y; }
bool to_prev(uint8_t mark) { return mark == NF_PREV_X || mark == NF_PREV_Y; }

// An edge across the seam: point a of the first strip, b of the second, and
// whether it was written as a cut along x (flags 1 and 2) or y (4 and 8).
struct SeamEdge {
    int a, b;
    bool along_x;
    bool operator<(const SeamEdge& o) const
    {
        if (a != o.a) return a < o.a;
        if (b != o.b) return b < o.b;
        return along_x < o.along_x;
    }
    bool operator==(const SeamEdge& o) const { return a == o.a && b == o.b && along_x == o.along_x; }
};

// The seam edges the links of net that pass test name; own_first: net is
// the first strip of the pair.
std::vector<SeamEdge> seam_edges(DCellTable* net, bool (*test)(uint8_t), bool own_first)
{
    std::vector<SeamEdge> out;
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (!test(l->mark)) continue;
            int other = pt(l)->num;
            bool x = l->mark == NF_NEXT_X || l->mark == NF_PREV_X;
            out.push_back(own_first ? SeamEdge{i, other, x} : SeamEdge{other, i, x});
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Which sides net has links to: 1 the next strip (to_next), 2 the one
// before (to_prev).
int seam_sides(DCellTable* net)
{
    int has = 0;
    DCell* c = net->first;
    for (int i = 0; i < net->count && has != 3; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (to_next(l->mark)) has |= 1;
            else if (to_prev(l->mark)) has |= 2;
        }
    }
    return has;
}

// Points the links of net that pass test at partner's own records, or
// drops them; the copies they owned are freed.
void settle_links(DCellTable* net, DCellTable* partner, bool (*test)(uint8_t), bool keep)
{
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        DLink* l = c->count > 0 ? c->first : nullptr;
        while (l) {
            DLink* next = l->next;
            if (test(l->mark) && !node_of_link(partner, l)) {
                int num = pt(l)->num;
                dos_free(l->data);
                if (keep) l->data = cell_at(partner, num)->payload;
                else del_dbly(c, l);
            }
            l = next;
        }
    }
}

// The seam edges name points the partner holds, at the place the copies
// give.
bool named_in(DCellTable* net, DCellTable* partner, bool (*test)(uint8_t))
{
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (!test(l->mark)) continue;
            int num = pt(l)->num;
            if (num < 0 || num >= partner->count) return false;
            const auto* r = static_cast<const PointRecord*>(cell_at(partner, num)->payload);
            if (r->x != pt(l)->x || r->y != pt(l)->y) return false;
        }
    }
    return true;
}

} // namespace

bool join_kept(DCellTable* p, DCellTable* q, bool may_keep, bool fresh_ground)
{
    // The sides each strip has links to at all: a pass that would find no
    // link of its kind (a strip as facetgen left it has none) is not made.
    const int p_has = seam_sides(p), q_has = seam_sides(q);
    bool kept = false;
    if (may_keep && (p_has & 1)) {
        std::vector<SeamEdge> from_p = seam_edges(p, to_next, true);
        kept = !from_p.empty() && from_p == seam_edges(q, to_prev, false) && named_in(p, q, to_next) &&
               named_in(q, p, to_prev);
    }
    if (p_has & 1) settle_links(p, q, to_next, kept);
    if (q_has & 2) settle_links(q, p, to_prev, kept);
    if (!kept && fresh_ground) {
        if (p_has & 2) settle_links(p, nullptr, to_prev, false);
        if (q_has & 1) settle_links(q, nullptr, to_next, false);
    }
    return kept;
}

void drop_node(DCell* node, DCellTable* own, DCellTable* partner)
{
    int k = 0;
    for (DLink* l = node->first; l && k < node->count; l = l->next, ++k) {
        DCell* other = node_of_link(l->mark ? partner : own, l);
        if (!other) {
            // A copy of a point of a strip no longer in memory: it goes
            // with the link; that strip's file keeps its side.
            if (l->mark) dos_free(l->data);
            continue;
        }
        int j = 0;
        for (DLink* b = other->first; b && j < other->count; b = b->next, ++j) {
            if (b->data == node->payload) {
                del_dbly(other, b);
                break;
            }
        }
    }
    clear_dlist(node);
}

void drop_seam_markers(DCellTable* p, DCellTable* q, int axis, DCellTable* next)
{
    double v[2];
    DCellTable* p_partner = q == p ? next : q;
    values_of(axis, true, v);
    drop_marked(p, p_partner, v);
    values_of(axis, false, v);
    drop_marked(q, q == p ? next : p, v);
}

void free_pair(DCellTable* p, DCellTable* q)
{
    // Ownership is settled before anything is freed: a link owns its point
    // only when it is no record of either network.
    std::vector<void*> copies;
    auto collect = [&](DCellTable* net, DCellTable* partner) {
        DCell* c = net->first;
        for (int i = 0; i < net->count; ++i, c = c->next) {
            int k = 0;
            for (DLink* l = c->first; l && k < c->count; l = l->next, ++k)
                if (l->mark && !node_of_link(partner, l)) copies.push_back(l->data);
        }
    };
    collect(p, q);
    if (q) collect(q, p);
    for (void* d : copies) dos_free(d);
    auto release = [](DCellTable* net) {
        DCell* c = net->first;
        for (int i = 0; i < net->count; ++i, c = c->next) {
            clear_dlist(c);
            dos_free(c->payload);
        }
        free_dlol(net);
    };
    release(p);
    if (q) release(q);
}
