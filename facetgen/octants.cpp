// Octants of directions (see octants.h).
#include "octants.h"

#include <cmath>

#include "geom.h"

int octant_of(double a)
{
    // An angle of 3.5 gives 3.5 * 4 / pi = 4.46, hence octant 4.
    int o = static_cast<int>(std::floor(a * 4 / PI));
    if (o >= 8) o = 7;
    if (o < 0) o = 0;
    return o;
}

int octant_by_angle(const PointRecord* p, const PointRecord* q) { return octant_of(pt_angle(p, q)); }
