// The eight 45 degree sectors (octants) of the directions from a point:
// octant o holds the directions from o * pi/4 up to (o + 1) * pi/4
// counter-clockwise from +x. Pass 1 keeps one ring slot per octant, and a
// forced fault edge takes the slot of its direction.
#pragma once
#include "geom.h"
#include "types.h"

// The octant of direction angle a (pt_angle): floor(a * 4 / pi), 7 for an
// angle that rounds up to 2 pi. Cannot fail.
int octant_of(double a);
// octant_of(pt_angle(p, q)). Cannot fail.
int octant_by_angle(const PointRecord* p, const PointRecord* q);
// octant_of(pt_angle(p, q)), without the angle where the octant is plain
// from the coordinates. Cannot fail.
inline int octant_toward(const PointRecord* p, const PointRecord* q)
{
    const int o = pt_octant(p, q);
    return o >= 0 ? o : octant_by_angle(p, q);
}
