// Reading the polyline files: the fault file rules, old and new, and the
// boundary file's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "polyfile.h"

namespace {

using Vertex = std::vector<double>;
using Lines = std::vector<std::vector<Vertex>>;

// Reads the text to its end and groups the vertices into polylines, so that a whole result can be
// compared with a table entry.
Lines read_all(const std::string& text, PolyKind kind)
{
    PolyReader r = poly_text(text, kind);
    Lines lines;
    PolyVertex v;
    while (poly_next(r, v)) {
        // The test for empty keeps back() valid even if the first vertex does not come marked as a
        // start.
        if (v.starts || lines.empty()) lines.emplace_back();
        // Boundary records have no height, so z is left out of the comparison.
        lines.back().push_back(kind == POLY_FAULT ? Vertex{v.x, v.y, v.z} : Vertex{v.x, v.y});
    }
    return lines;
}

struct PolyCase {
    const char* what;
    const char* text;
    Lines expect;
};

// A line end can itself serve as the record code, which is why 4 5 6 at the start of a later line
// is read, while a digit as the very first character has no code before it and ends the text. In
// S1,,2 3 the second comma stops the vertex after x, so y and z stay 0 and the rest of the line is
// lost.
TEST(PolyFile, FaultTable)
{
    const PolyCase cases[] = {
        {"two polylines", "S1 2 3\n 4 5 6\nS7 8 9\n", {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}}}},
        {"CR LF line ends and a last line without one", "S1 2 3\r\n 4 5 6", {{{1, 2, 3}, {4, 5, 6}}}},
        {"another capital continues the polyline", "S1 2 3 L4 5 6\n", {{{1, 2, 3}, {4, 5, 6}}}},
        {"a missing z reads as 0", "S1 2\nS3 4 5\n", {{{1, 2, 0}}, {{3, 4, 5}}}},
        {"number forms, exponent as %lf reads it", "S.5 5. -1e2\n", {{{0.5, 5, -100}}}},
        {"signs on every field", "S-1 +2 -3\n -4.5 -5 +6\n", {{{-1, 2, -3}, {-4.5, -5, 6}}}},
        {"tabs", "S1\t2\t3\n\t4\t5\t6\n", {{{1, 2, 3}, {4, 5, 6}}}},
        {"commas, with and without spaces", "S1,2,3\n4 , 5 ,6\nS,7,8,9\n", {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}}}},
        {"two commas stop the vertex", "S1,,2 3\n", {{{1, 0, 0}}}},
        {"a vertex before the first S starts a polyline", " 1 2 3\nS4 5 6\n", {{{1, 2, 3}}, {{4, 5, 6}}}},
        {"a vertex whose numbers cannot be read is dropped", "S1 2 3\n 4 5 6\n Sx\n", {{{1, 2, 3}, {4, 5, 6}}}},
        {"a digit where a code is expected ends the text", "1 2 3\nS4 5 6\n", {}},
        {"a lower-case code ends the polyline", "S1 2 3\ns4 5 6\n", {{{1, 2, 3}}}},
        {"column names are passed over", "x y z\nS1 2 3\n4 5 6\n", {{{1, 2, 3}, {4, 5, 6}}}},
        {"column names with commas", "East,North,Height\nS1,2,3\n", {{{1, 2, 3}}}},
        {"an S alone on the first line is a code", "S\n1 2 3\n", {{{1, 2, 3}}}},
        {"empty", "", {}},
    };
    for (const PolyCase& c : cases) EXPECT_EQ(read_all(c.text, POLY_FAULT), c.expect) << c.what;
}

// Numbers are not gathered across a line end: L10 followed by 20,30 drops the lone 10, then reads
// (20, 30) as the next vertex of the same polyline. On the first line, a digit decides between
// record and column names: Sx5 is a broken record and yields nothing, Sx is passed over as a
// heading.
TEST(PolyFile, BoundaryTable)
{
    const PolyCase cases[] = {
        {"the old form", "S0,0\nL10,0\nL10,10\nS20,20\nL30,30\n", {{{0, 0}, {10, 0}, {10, 10}}, {{20, 20}, {30, 30}}}},
        {"records run together", "S0,0L10,0", {{{0, 0}, {10, 0}}}},
        {"signs", "S-5,+5\nL-10.5,-7\n", {{{-5, 5}, {-10.5, -7}}}},
        {"blanks around the comma", "S0 , 0\nL10\t,\t0\n", {{{0, 0}, {10, 0}}}},
        {"blanks alone", "S0 0\nL10\t0\n", {{{0, 0}, {10, 0}}}},
        {"a comma after the code", "S,0,0\nL,10,0\n", {{{0, 0}, {10, 0}}}},
        {"a record with one number is passed over; a line end is a code", "S0,0\nL10\n20,30\nL40,50\n",
         {{{0, 0}, {20, 30}, {40, 50}}}},
        {"a first letter other than S starts the line", "L0,0\nL10,0\n", {{{0, 0}, {10, 0}}}},
        {"a first record without numbers: nothing", "Sx5\nL10,0\n", {}},
        {"a first line of letters is column names", "Sx\nL10,0\n", {{{10, 0}}}},
        {"an S alone on the first line is a code", "S\n10,20\n", {{{10, 20}}}},
        {"a stray character ends the file", "S0,0\nL10,0\nq\nL10,10\n", {{{0, 0}, {10, 0}}}},
        {"column names are passed over", "x,y\nS0,0\nL10,0\n", {{{0, 0}, {10, 0}}}},
        {"empty", "", {}},
    };
    for (const PolyCase& c : cases) EXPECT_EQ(read_all(c.text, POLY_BOUNDARY), c.expect) << c.what;
}

TEST(PolyFile, LinesAndSkips)
{
    // Six lines mix vertices (2, 3 and 5) with skipped ones (1, 4 and 6). The lone Q is passed
    // over and reading goes on to S7, whereas # ends it.
    PolyReader r = poly_text("x y z\nS1 2 3\n 4 5 6\nQ\nS7 8 9\n#\n", POLY_FAULT);
    std::vector<long> lines;
    PolyVertex v;
    while (poly_next(r, v)) lines.push_back(v.line);
    // Line numbers count from 1 and include the skipped lines.
    EXPECT_EQ(lines, (std::vector<long>{2, 3, 5}));
    // The skips are gathered while poly_next runs, so they are looked at after the loop; the size
    // is asserted because the checks below index into them.
    ASSERT_EQ(r.skips.size(), 3u);
    EXPECT_EQ(r.skips[0].reason, "column names");
    EXPECT_EQ(r.skips[0].line, 1);
    EXPECT_EQ(r.skips[1].reason, "record code without a number");
    EXPECT_EQ(r.skips[1].line, 4);
    EXPECT_EQ(r.skips[2].reason, "reading ended: '#' where a record code was expected");
    EXPECT_EQ(r.skips[2].line, 6);
}

} // namespace
