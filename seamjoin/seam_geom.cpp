// The shared seam kernel (see seam_geom.h).
#include "seam_geom.h"

#include "predicates.h"

#include <cmath>

DLink* find_link(DCell* c, const void* p)
{
    int k = 0;
    for (DLink* l = c->first; l && k < c->count; l = l->next, ++k)
        if (l->data == p) return l;
    return nullptr;
}

bool names_own(DCellTable* net, const DLink* l)
{
    int num = pt(l)->num;
    // A copy may carry a number that is in range here, so the record's address decides, not the
    // number alone.
    return num >= 0 && num < net->count && cell_at(net, num)->payload == l->data;
}

int turn(const PointRecord* a, const PointRecord* b, const PointRecord* c)
{
    return orient2d(a->x, a->y, b->x, b->y, c->x, c->y);
}


bool in_circum(const PointRecord* a, const PointRecord* b, const PointRecord* c, const PointRecord* d)
{
    int o = turn(a, b, c);
    if (o == 0) return false;
    // The sign of incircle follows the orientation of a, b, c; multiplying by o makes inside
    // positive for both.
    return o * incircle(a->x, a->y, b->x, b->y, c->x, c->y, d->x, d->y) > 0;
}
