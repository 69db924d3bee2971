// What `surface` reads of the project's own text inputs, to tell the TIN's
// points apart and to know its constraints: the survey points' positions
// ("pnt.txt"), the breaklines ("flt.txt") and the boundary lines ("bnd.dta").
//
// The point file is read for positions only, more leniently than the
// generator reads it (signs, tabs and commas are taken): a position too many
// can only keep a filler, never drop a survey point.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "polyfile.h"

// The x, y of every point line of the point file, as the exact doubles its
// text gives and as they come back from a strip file (six decimals), sorted
// for survey_at. Lines that are no point are passed over: a position that
// is not listed only makes a TIN point a filler. False, s empty, when there
// is no point file (the caller ends the run with "Unable to open file <host
// path>"). Cannot end the program, and makes no call that the failure
// injection counts: it may run on a thread of its own.
struct SurveyIndex {
    std::vector<std::pair<double, double>> xy;
};
bool survey_index(const std::string& dos_name, SurveyIndex& s);
bool survey_at(const SurveyIndex& s, double x, double y);

// The breaklines ("flt.txt") and the boundary lines ("bnd.dta") of a
// project, through the suite's one reader of them; a file that is not
// there gives no lines. What a file passes over goes to the run log.
std::vector<Polyline> read_lines(const std::string& dos_name, PolyKind kind);

// True when the line's last vertex is its first and it has three sides or
// more: a polygon that clips.
bool is_closed(const Polyline& line);
