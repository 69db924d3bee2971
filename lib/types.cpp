/*
 * Picks the cut axis from absolute extents, so swapped corners change nothing.
 */
#include "types.h"

#include <cmath>

int cut_axis(double xmin, double ymin, double xmax, double ymax)
{
    return std::fabs(xmax - xmin) > std::fabs(ymax - ymin) ? 0 : 1;
}
