#include "strips.h"

#include "dos_file.h"
#include "dos_mem.h"
#include "fatal.h"
#include "tin.h"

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

DCellTable* load_strip(const ProjectContext& ctx, int k, int count)
{
    if (k >= count) return nullptr;
    DosFilePtr f(dos_fopen(strip_file(ctx, k), "rb"));
    if (!f) return nullptr;
    // A strip joined by an earlier run names points of its neighbours; read
    // as points of its own they would be out of bounds or, worse, wrong
    // edges. Those seams are made anew, so their entries are dropped. A
    // strip as facetgen left it has none and reads as readmesh reads it.
    DCellTable* net = rhull(ctx, f.get(), k);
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

namespace {

// Releases net: the copies its marked links own (those that name no record
// of partner), the rings, the node records and the table.
void release(DCellTable* net, DCellTable* partner)
{
    std::vector<void*> copies;
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k)
            if (l->mark && !node_of_link(partner, l)) copies.push_back(l->data);
    }
    for (void* d : copies) dos_free(d);
    c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        clear_dlist(c);
        dos_free(c->payload);
    }
    free_dlol(net);
}

} // namespace

bool keep_next(DCellTable* p, DCellTable* q)
{
    // What rhull makes of each entry: flag 0 (16 is gone again) names a
    // point of the file, 2 or 8 a point of the strip before, read from its
    // file, which holds p's records as they are.
    DCell* c = q->first;
    for (int i = 0; i < q->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (l->mark == NF_SAME && node_of_link(q, l)) continue;
            if ((l->mark == NF_PREV_X || l->mark == NF_PREV_Y) && node_of_link(p, l)) continue;
            return false;
        }
    }
    c = q->first;
    for (int i = 0; i < q->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (!l->mark) continue;
            auto* copy = dos_new<PointRecord>();
            if (!copy) fatal_err("Memory Allocation Error: seamjoin,strip copy");
            *copy = *static_cast<const PointRecord*>(l->data);
            l->data = copy;
        }
    }
    release(p, q);
    return true;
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
