// Exact plane predicates: a filtered double evaluation, then GMP rationals.
#include "predicates.h"

#include <cmath>
#include <gmpxx.h>

namespace {

// Error bounds of the plain double evaluations (unit roundoff u = 2^-53).
constexpr double U = 1.1102230246251565e-16;
// Multiplied by the sum of the products' magnitudes, not by the determinant, so near-cancelling
// products widen the doubtful range.
constexpr double ORIENT_BOUND = (3.0 + 16.0 * U) * U;
constexpr double INCIRCLE_BOUND = (10.0 + 96.0 * U) * U;

int sign_of(const mpq_class& v) { return sgn(v); }

int orient_exact(double ax, double ay, double bx, double by, double cx, double cy)
{
    // Each coordinate becomes a rational before the subtraction; mpq_class(ax - cx) would round
    // first and lose the exactness. The coordinates must be finite, as a rational holds no
    // infinity or NaN.
    mpq_class acx = mpq_class(ax) - mpq_class(cx), bcx = mpq_class(bx) - mpq_class(cx);
    mpq_class acy = mpq_class(ay) - mpq_class(cy), bcy = mpq_class(by) - mpq_class(cy);
    return sign_of(acx * bcy - acy * bcx);
}

int incircle_exact(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                   double dy)
{
    // Moving d to the origin leaves a 3x3 determinant, expanded term for term as in incircle, so
    // both paths share one sign convention.
    mpq_class adx = mpq_class(ax) - mpq_class(dx), ady = mpq_class(ay) - mpq_class(dy);
    mpq_class bdx = mpq_class(bx) - mpq_class(dx), bdy = mpq_class(by) - mpq_class(dy);
    mpq_class cdx = mpq_class(cx) - mpq_class(dx), cdy = mpq_class(cy) - mpq_class(dy);
    mpq_class alift = adx * adx + ady * ady;
    mpq_class blift = bdx * bdx + bdy * bdy;
    mpq_class clift = cdx * cdx + cdy * cdy;
    mpq_class det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
                    clift * (adx * bdy - bdx * ady);
    return sign_of(det);
}

bool between(double a, double b, double c)  // c within the closed range of a and b
{
    return (a <= c && c <= b) || (b <= c && c <= a);
}

// Tests only the bounding box, so r must already be known to lie on the line pq: for p (0,0), q
// (4,4), the point (1,3) passes too.
bool on_segment(double px, double py, double qx, double qy, double rx, double ry)
{
    return between(px, qx, rx) && between(py, qy, ry);
}

}  // namespace

int orient2d(double ax, double ay, double bx, double by, double cx, double cy)
{
    // With a (0,0), b (4,0), c (1,2): detleft is 2, detright -6, det 8 and detsum 8, so the filter
    // answers +1.
    double detleft = (ax - cx) * (by - cy);
    double detright = (ay - cy) * (bx - cx);
    double det = detleft - detright;
    double detsum = std::fabs(detleft) + std::fabs(detright);
    // An overflow leaves det infinite or NaN, which proves no sign, so it goes on to the exact
    // evaluation.
    if (std::isfinite(det) && std::fabs(det) > ORIENT_BOUND * detsum) return det > 0 ? 1 : -1;
    if (detsum == 0.0 && std::isfinite(det)) return 0;
    return orient_exact(ax, ay, bx, by, cx, cy);
}

int incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
             double dy)
{
    double adx = ax - dx, bdx = bx - dx, cdx = cx - dx;
    double ady = ay - dy, bdy = by - dy, cdy = cy - dy;
    double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    double alift = adx * adx + ady * ady;
    double cdxady = cdx * ady, adxcdy = adx * cdy;
    double blift = bdx * bdx + bdy * bdy;
    double adxbdy = adx * bdy, bdxady = bdx * ady;
    double clift = cdx * cdx + cdy * cdy;
    double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    // The same sum as det with each product taken by magnitude, so it stays large when the terms
    // cancel. For (1,0), (0,1), (-1,0) and d (0,-1), det is 0 and permanent 16, and the exact
    // evaluation returns 0.
    double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                       (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                       (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    if (std::isfinite(det) && std::fabs(det) > INCIRCLE_BOUND * permanent) return det > 0 ? 1 : -1;
    return incircle_exact(ax, ay, bx, by, cx, cy, dx, dy);
}

bool segments_meet(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y,
                   double q2x, double q2y)
{
    auto same = [](double ax, double ay, double bx, double by) { return ax == bx && ay == by; };
    bool shared = same(p1x, p1y, q1x, q1y) || same(p1x, p1y, q2x, q2y) ||
                  same(p2x, p2y, q1x, q1y) || same(p2x, p2y, q2x, q2y);
    int o1 = orient2d(p1x, p1y, p2x, p2y, q1x, q1y);
    int o2 = orient2d(p1x, p1y, p2x, p2y, q2x, q2y);
    int o3 = orient2d(q1x, q1y, q2x, q2y, p1x, p1y);
    int o4 = orient2d(q1x, q1y, q2x, q2y, p2x, p2y);
    // For distinct p1 and p2, two zeros put both ends of q on p's line, where orientation tells
    // nothing more and only ranges decide.
    if (o1 == 0 && o2 == 0) {
        // Collinear: they meet beyond a shared endpoint when their ranges overlap
        // in more than that point.
        bool any = on_segment(p1x, p1y, p2x, p2y, q1x, q1y) || on_segment(p1x, p1y, p2x, p2y, q2x, q2y) ||
                   on_segment(q1x, q1y, q2x, q2y, p1x, p1y) || on_segment(q1x, q1y, q2x, q2y, p2x, p2y);
        if (!any) return false;
        if (!shared) return true;
        // One shared endpoint: they overlap only when the other ends lie on the same side of it.
        double sx = same(p1x, p1y, q1x, q1y) || same(p1x, p1y, q2x, q2y) ? p1x : p2x;
        double sy = same(p1x, p1y, q1x, q1y) || same(p1x, p1y, q2x, q2y) ? p1y : p2y;
        double pox = sx == p1x && sy == p1y ? p2x : p1x, poy = sx == p1x && sy == p1y ? p2y : p1y;
        double qox = sx == q1x && sy == q1y ? q2x : q1x, qoy = sx == q1x && sy == q1y ? q2y : q1y;
        // Collinear rays from the shared end point the same way when each
        // coordinate moves the same way (exact comparisons, no arithmetic).
        auto dir = [](double from, double to) { return (to > from) - (to < from); };
        // (0,0)-(2,2) and (2,2)-(5,5) leave (2,2) in opposite directions, giving false; with
        // (2,2)-(1,1) as q both directions are -1, giving true.
        return dir(sx, pox) == dir(sx, qox) && dir(sy, poy) == dir(sy, qoy);
    }
    // Must come before the sign products: a shared endpoint makes an orientation zero, and zero
    // products would count as meeting.
    if (shared) return false;  // not collinear: a shared endpoint is their only common point
    // Only a strictly positive product separates the segments, so an end of one lying inside the
    // other still counts as a touch.
    if (o1 * o2 > 0 || o3 * o4 > 0) return false;
    return true;
}

bool segments_cross(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y,
                    double q2x, double q2y)
{
    int o1 = orient2d(p1x, p1y, p2x, p2y, q1x, q1y);
    int o2 = orient2d(p1x, p1y, p2x, p2y, q2x, q2y);
    int o3 = orient2d(q1x, q1y, q2x, q2y, p1x, p1y);
    int o4 = orient2d(q1x, q1y, q2x, q2y, p2x, p2y);
    // Strict signs reject a touch: (0,0)-(4,0) against (2,0)-(2,3) has o1 = 0, so this is false
    // while segments_meet is true.
    return o1 * o2 < 0 && o3 * o4 < 0;
}
