// Reading the polylines of a fault sub-file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults.h"

namespace {

using Vertex = std::vector<double>;
using Polyline = std::vector<Vertex>;

// Calls read_fault_line on one TextScan until it returns null, so the scan has to live outside the
// loop to carry the position on. The vertices are copied out before free_fault_line takes the list
// back, which lets the result be compared with ==.
std::vector<Polyline> read_all(const std::string& text)
{
    TextScan in;
    in.text = text;
    std::vector<Polyline> lines;
    while (List* l = read_fault_line(in)) {
        Polyline pl;
        int k = 0;
        // Stops at the end of the links or at count, whichever comes first, so a list where the
        // two disagree shows up as a wrong polyline.
        for (Link* v = l->first; v && k < l->count; v = v->next, ++k) {
            auto* p = static_cast<PointRecord*>(v->data);
            pl.push_back({p->x, p->y, p->z});
        }
        lines.push_back(pl);
        free_fault_line(l);
    }
    return lines;
}

struct FaultText {
    const char* what;
    const char* text;
    std::vector<Polyline> expect;
};

TEST(ReadFaultLine, Table)
{
    // In "S1 2\nS3 4 5" the search for z must leave the next S alone: the result is two polylines,
    // (1, 2, 0) and (3, 4, 5).
    const FaultText cases[] = {
        {"two polylines", "S1 2 3\n 4 5 6\nS7 8 9\n", {{{1, 2, 3}, {4, 5, 6}}, {{7, 8, 9}}}},
        {"CR LF line ends and a last line without one", "S1 2 3\r\n 4 5 6", {{{1, 2, 3}, {4, 5, 6}}}},
        {"another capital continues the polyline", "S1 2 3 L4 5 6\n", {{{1, 2, 3}, {4, 5, 6}}}},
        {"a missing z reads as 0", "S1 2\nS3 4 5\n", {{{1, 2, 0}}, {{3, 4, 5}}}},
        {"number forms", "S.5 5. -1e2\n", {{{0.5, 5, -100}}}},
        {"a vertex before the first S starts a polyline", " 1 2 3\nS4 5 6\n", {{{1, 2, 3}}, {{4, 5, 6}}}},
        {"a vertex whose numbers cannot be read is dropped", "S1 2 3\n 4 5 6\n Sx\n", {{{1, 2, 3}, {4, 5, 6}}}},
        {"a digit where a code is expected ends the text", "1 2 3\nS4 5 6\n", {}},
        {"a lower-case code ends the polyline", "S1 2 3\ns4 5 6\n", {{{1, 2, 3}}}},
        {"empty", "", {}},
    };
    for (const FaultText& c : cases) EXPECT_EQ(read_all(c.text), c.expect) << c.what;
}

} // namespace
