// Passes 2 to 4 of the triangulation, on the angle-ordered rings that
// purge_links leaves after Pass 1:
//   Pass 2 (cross_pass)  every crossing among near edges resolved;
//   Pass 3 (mirror_pass) every edge made mutual (in both rings);
//   Pass 4 (close_pass)  every wedge narrower than 0.9 pi between two
//                        consecutive neighbours closed by its third side.
// Edges stay mutual from Pass 3 on: every removal takes both directions and
// Pass 4 adds the second direction only while the first still stands.
// The passes end through the ring insertion's fatal errors when memory runs
// out.
#pragma once
#include "cross.h"
#include "list.h"
#include "run.h"
#include "types.h"

// Each pass works on the network of the edit (its fault index held by
// every check) with the crossing rule of run.
// Pass 2: resolves crossing edges (status line 4).
void cross_pass(RunState& run, NetEdit& edit);
// Pass 3: makes every edge mutual (status line 5).
void mirror_pass(RunState& run, NetEdit& edit);
// Pass 4: closes the wedges narrower than 0.9 pi (status line 6).
void close_pass(RunState& run, NetEdit& edit);

// 0.9 pi, 162 degrees: a wedge this wide or wider stays open.
inline constexpr double WEDGE_LIMIT = 2.827433388230814;

// Counter-clockwise angle in [0, 2 pi) from direction p->a to direction
// p->s; within 1e-10 of 2 pi counts as 0. Cannot fail.
double sweep_angle(const PointRecord* p, const PointRecord* a, const PointRecord* s);
// sweep_angle(p, a, s) >= WEDGE_LIMIT told from the coordinates where they
// make it plain (1 or 0), without the angles; -1 near the limit, a full
// turn or an axis, where only the angles can tell. Cannot fail.
int wide_wedge(const PointRecord* p, const PointRecord* a, const PointRecord* s);
