// Exact plane predicates for the suite's new geometry (surface, flips,
// constrained seams, contours).
//
// Each answers with a sign, never a tolerance: a floating-point evaluation
// with a forward error bound answers when the bound proves the sign, and the
// exact rational value of the same expression (GMP) answers otherwise. The
// inputs are taken as the exact doubles they are. None of these can fail.
#pragma once

// +1 when c lies to the left of the directed line a->b (a, b, c counter-
// clockwise), -1 to the right, 0 on the line.
int orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// +1 when d lies strictly inside the circle through a, b, c (taken counter-
// clockwise), -1 outside, 0 on it. For a clockwise a, b, c the sign flips.
int incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
             double dy);

// True when the closed segments p1-p2 and q1-q2 share a point other than a
// shared endpoint: they cross, touch, or overlap (exact).
bool segments_meet(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y,
                   double q2x, double q2y);

// True when the open segments cross at one point inside both (a proper
// crossing: no endpoint of one lies on the other). Exact.
bool segments_cross(double p1x, double p1y, double p2x, double p2y, double q1x, double q1y,
                    double q2x, double q2y);
