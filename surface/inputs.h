// What `surface` reads of the project's own text inputs, to tell the TIN's
// points apart and to know its constraints: the survey points' positions
// ("pnt.txt"), the breaklines ("flt.txt") and the boundary lines ("bnd.dta").
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Vertex2 {
    double x, y;
};
using Polyline = std::vector<Vertex2>;

// The x, y of every point line of the point file, as the exact doubles its
// text gives and as they come back from a strip file (six decimals), sorted
// for survey_at. Lines that are no point are passed over: a position that
// is not listed only makes a TIN point a filler. Ends through fatal_err
// with "Unable to open file <host path>" when there is no point file.
struct SurveyIndex {
    std::vector<std::pair<double, double>> xy;
};
SurveyIndex read_survey_index(const std::string& dos_name);
bool survey_at(const SurveyIndex& s, double x, double y);

// The breaklines of the fault file: "S" starts a line, any other upper-case
// letter or white space continues it, each vertex "x y z" (commas may stand
// between the numbers); anything else ends the file. No file: no lines.
std::vector<Polyline> read_breaklines(const std::string& dos_name);

// The boundary lines: records of a character and "x,y"; "S" (and the first
// record) starts a line. No file: no lines.
std::vector<Polyline> read_boundary(const std::string& dos_name);

// True when the line's last vertex is its first and it has three sides or
// more: a polygon that clips.
bool is_closed(const Polyline& line);
