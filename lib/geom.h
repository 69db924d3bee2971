// Neighbour rings and plane geometry.
//
// A ring is the list of a node's Cell: each link's data is a neighbour's
// PointRecord, the cell's payload the node's own. Invariant kept by the
// insertion routines: a ring lists its neighbours in non-decreasing
// direction angle (pt_angle from the node), equal angles in insertion order.
//
// Only x and y are used here. The tolerances and formulas are part of the
// behaviour: the files must come out the same, so they are not "improved".
#pragma once
#include <cmath>
#include <cstdint>

#include "list.h"
#include "types.h"

inline constexpr double HALF_PI = 1.5707963267948966;
inline constexpr double PI = 3.141592653589793;
inline constexpr double THREE_HALF_PI = 4.71238898038469;
inline constexpr double TWO_PI = 6.283185307179586;
inline constexpr double AXIS_TOL = 1e-10;

// Direction from c to p, counter-clockwise from +x, in [0, 2*pi).
// Coincident points give pi/2.
double pt_angle(const PointRecord* c, const PointRecord* p);
// The octant of pt_angle(c, p), floor(angle * 4 / pi), where the
// coordinates make it plain; -1 within a millionth of an axis or a
// diagonal, where only the angle can tell. Cannot fail.
// Inline: the octant search asks it of every point it offers.
inline int pt_octant(const PointRecord* c, const PointRecord* p)
{
    const double dx = p->x - c->x, dy = p->y - c->y;
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    // Clear of the axes and the diagonals by a millionth of the distance,
    // far more than atan2 and a * 4 / pi can be off, the signs and the
    // larger of |dx| and |dy| name the octant that the angle falls in.
    const double lo = ax < ay ? ax : ay, hi = ax < ay ? ay : ax;
    if (!(lo >= AXIS_TOL && lo > 1e-6 * hi && hi - lo > 1e-6 * hi)) return -1;
    const bool steep = ay > ax;
    if (dy > 0) return dx > 0 ? (steep ? 1 : 0) : (steep ? 2 : 3);
    return dx < 0 ? (steep ? 5 : 4) : (steep ? 6 : 7);
}
// pt_angle(c, p) < pi, mostly without the angle. Cannot fail.
int pt_below_pi(const PointRecord* c, const PointRecord* p);
// Inline, as the clip codes below: the searches and crossing checks ask
// them in their innermost loops.
inline double pt_dist(const PointRecord* p, const PointRecord* q)
{
    double dx = p->x - q->x;
    double dy = p->y - q->y;
    return std::sqrt(dx * dx + dy * dy);
}
// 1 when |dx| < t and |dy| < t.
inline int pt_near(const PointRecord* p, const PointRecord* q, double t)
{
    return std::fabs(p->x - q->x) < t && std::fabs(p->y - q->y) < t ? 1 : 0;
}
// v through "%lf" and back to an integer: truncation toward zero, except
// within half a millionth below the next integer; low 16 bits kept.
int16_t dbl_to_int(double v);

// Inserts data into a List ring at its angle position; returns its link.
// The ring may have any size. Out of memory ends the program (see the .cpp
// for the messages).
Link* insbyang(Cell* cell, PointRecord* data);
// The same for a DList ring; a point already in the ring (same address) is
// not inserted again and its link is returned.
DLink* insbyang_dbly(DCell* cell, PointRecord* data);

// The bounding box of a segment, and the region codes of a point against it:
// 1 x < xmin, 2 y < ymin, 4 x > xmax, 8 y > ymax; 0 inside or on the edge.
struct ClipRect {
    double xmin, ymin, xmax, ymax;
};
// Inline: the crossing checks ask them in their innermost loops.
inline ClipRect clip_box(const PointRecord* p1, const PointRecord* p2)
{
    ClipRect b;
    b.xmin = p1->x < p2->x ? p1->x : p2->x;
    b.xmax = p1->x < p2->x ? p2->x : p1->x;
    b.ymin = p1->y < p2->y ? p1->y : p2->y;
    b.ymax = p1->y < p2->y ? p2->y : p1->y;
    return b;
}
inline int clip_code(const ClipRect& box, const PointRecord* q)
{
    int code = 0;
    if (q->x < box.xmin) code += 1;
    if (q->x > box.xmax) code += 4;
    if (q->y < box.ymin) code += 2;
    if (q->y > box.ymax) code += 8;
    return code;
}
// 1 when q lies in the bounding box of p1 and p2 (or on its edge).
int in_clip(const PointRecord* p1, const PointRecord* p2, const PointRecord* q);

// Side codes of side_of (distinct bits, so two can be ANDed).
enum { SIDE_RIGHT = 1, SIDE_LEFT = 2, SIDE_ON = 4 };

// Side of r against the directed segment p->q: SIDE_ON when collinear (the
// cross product within 1e-10 of 0) and inside the bounding box of p and q,
// else SIDE_LEFT when counter-clockwise, else SIDE_RIGHT. Cannot fail.
int side_of(const PointRecord& p, const PointRecord& q, const PointRecord& r);
