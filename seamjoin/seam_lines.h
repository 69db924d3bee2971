// The lines a seam must respect: the project's breaklines ("flt.txt") and
// its boundary ("bnd.dta"), both optional, read once per run.
//
// No seam edge crosses a boundary segment; a breakline segment from one
// side of the seam to the other becomes an edge of it, and an edge along a
// breakline is never flipped. An edge along a breakline is kept as such
// (flag 16 in the strip file) where both its ends are points of one strip.
#pragma once
#include <string>
#include <vector>

#include "context.h"
#include "list.h"
#include "types.h"

struct LineSeg {
    double ax, ay;   // first end
    double bx, by;   // second end
};

struct SeamLines {
    std::vector<LineSeg> boundary;   // segments of every boundary line
    std::vector<LineSeg> breaks;     // segments of every breakline
    std::vector<LineSeg> rings;      // the boundary's segments on closed lines (first vertex = last)
    bool empty() const { return boundary.empty() && breaks.empty(); }
};

// The project's lines; a file that is missing gives none of its kind.
// Cannot fail.
SeamLines read_seam_lines(const ProjectContext& ctx);

// 1 when p lies on the breakline segment s: within rounding of its line
// (a vertex placed on a breakline is off it by rounding only) and between
// its ends.
int on_break(const LineSeg& s, const PointRecord* p);

// For each point (nullptr: none), the indices of the breakline segments it
// lies on. Cannot fail.
std::vector<std::vector<int>> breaks_through(const std::vector<const PointRecord*>& pts, const SeamLines& lines);

// The own edges of net whose ends both lie on one breakline segment get
// mark 16 in both rings (cross links keep theirs), for the strip file;
// readers take 16 as an ordinary neighbour. unflag_breaklines gives them
// mark 0 again, which the rest of the merge takes for an own edge. Neither
// can fail.
void flag_breaklines(DCellTable* net, const SeamLines& lines);
void unflag_breaklines(DCellTable* net);
