// Neighbour rings and plane geometry (see geom.h).
#include "geom.h"

#include "dos_sys.h"
#include "fatal.h"
#include "numtext.h"

#include <cmath>
#include <cstdio>
#include <vector>


double pt_angle(const PointRecord* c, const PointRecord* p)
{
    double dx = p->x - c->x;
    double dy = p->y - c->y;
    if (std::fabs(dx) < AXIS_TOL) return p->y >= c->y ? HALF_PI : THREE_HALF_PI;
    if (std::fabs(dy) < AXIS_TOL) return p->x >= c->x ? 0.0 : PI;
    double a = std::atan2(dy, dx);
    if (a < 0.0) a += TWO_PI;
    return a;
}

int pt_below_pi(const PointRecord* c, const PointRecord* p)
{
    const double dx = p->x - c->x, dy = p->y - c->y;
    // pt_angle's own cases first: on an axis the angle is one of its four.
    if (std::fabs(dx) < AXIS_TOL) return p->y >= c->y ? 1 : 0;
    if (std::fabs(dy) < AXIS_TOL) return p->x >= c->x ? 1 : 0;
    // Below the x axis atan2 is negative and the angle at least pi; above
    // it the angle is below pi unless atan2 rounds up to pi itself, which
    // only a direction within a millionth of the -x axis can do.
    if (dy < 0) return 0;
    if (dx > 0 || dy > 1e-6 * -dx) return 1;
    return pt_angle(c, p) < PI ? 1 : 0;
}

int16_t dbl_to_int(double v)
{
    // A whole number (the floored cell and window indices) reads back from
    // its text as itself, modulo 2^16.
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0)
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(v)));
    // Anything else goes through its "%lf" text so that it rounds exactly as
    // the printed coordinates do; the integer part is read back modulo 2^16.
    char text[LF_TEXT_MAX + 1];
    *put_lf(text, v) = '\0';
    const char* s = text;
    while (*s == ' ' || *s == '\t') ++s;
    bool neg = false;
    if (*s == '-' || *s == '+') neg = *s++ == '-';
    uint16_t acc = 0;
    for (; *s >= '0' && *s <= '9'; ++s) acc = static_cast<uint16_t>(acc * 10u + static_cast<unsigned>(*s - '0'));
    if (neg) acc = static_cast<uint16_t>(0u - acc);
    return static_cast<int16_t>(acc);
}

namespace {
// Position of a new neighbour in a ring: after every link whose angle is
// not greater than its own. The angles are taken as the ring is walked, so
// no scratch table limits the ring's size; a link in a plainly different
// octant from the new neighbour is placed by the octants alone. With
// same_point set, a link that already carries the point ends the walk and
// is handed back through it.
template <class L> int ring_position(CellOf<L>* cell, const PointRecord* data, L** same_point)
{
    const auto* centre = static_cast<const PointRecord*>(cell->payload);
    const int o_new = pt_octant(centre, data);
    double a_new = 0;
    bool have_new = false;
    int i = 0;
    L* l = cell->count > 0 ? cell->first : nullptr;
    for (int k = 0; k < cell->count && l; ++k, l = l->next) {
        if (same_point && l->data == data) {
            *same_point = l;
            return -1;
        }
        const auto* p = static_cast<const PointRecord*>(l->data);
        const int o = o_new < 0 ? -1 : pt_octant(centre, p);
        if (o >= 0 && o != o_new) {
            if (o < o_new) ++i;
            continue;
        }
        if (!have_new) {
            a_new = pt_angle(centre, data);
            have_new = true;
        }
        if (pt_angle(centre, p) <= a_new) ++i;
    }
    return i;
}
} // namespace

Link* insbyang(Cell* cell, PointRecord* data)
{
    const int i = ring_position<Link>(cell, data, nullptr);
    List* ring = cell;
    if (i >= cell->count) {
        if (!app_node(data, ring)) {
            dos_perror("\n FATAL ERROR: memory allocation: app_dbly, insbyang");
            lib_stop("memory allocation: app_dbly, insbyang", 1);
        }
        return cell->last;
    }
    if (i == 0) {
        if (!ins_node(ring, nullptr, data)) fatal_err("FATAL : insufficient memory : ins_node,insbyang");
        return cell->first;
    }
    Link* before = nth_link(cell->first, i - 1);
    if (!ins_node(ring, before, data)) fatal_err("FATAL: insufficient memory : ins_node,insbyang");
    return before->next;
}

// As insbyang; a link that already carries the point is returned before
// anything is inserted.
DLink* insbyang_dbly(DCell* cell, PointRecord* data)
{
    DLink* same = nullptr;
    const int i = ring_position<DLink>(cell, data, &same);
    if (same) return same;
    DList* ring = cell;
    if (i < cell->count) {
        DLink* at = nth_link(cell->first, i);
        if (!ins_dbly(ring, at, data)) fatal_err("memory allocation: ins_dbly,insbyang");
        return at->prev;
    }
    if (!app_dbly(data, ring)) fatal_err("memory allocation: ins_dbly,insbyang");
    return cell->last;
}

int in_clip(const PointRecord* p1, const PointRecord* p2, const PointRecord* q)
{
    return clip_code(clip_box(p1, p2), q) == 0 ? 1 : 0;
}

int side_of(const PointRecord& p, const PointRecord& q, const PointRecord& r)
{
    double cz = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    if (std::fabs(cz) < 1e-10 && in_clip(&p, &q, &r)) return SIDE_ON;
    return cz > 0.0 ? SIDE_LEFT : SIDE_RIGHT;
}
