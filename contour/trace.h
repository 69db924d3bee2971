// Contours of the surface's triangles by linear interpolation.
//
// Levels are base + k interval for whole k. A corner whose height equals a
// level counts as above it, everywhere and for every level, as if it lay a
// hair higher; so a level meets a triangle when its lowest corner is below
// the level and its highest at or above, and then crosses exactly two of
// its edges. The crossing on an edge is computed from the edge's lower end
// towards its upper end, so both triangles of an edge give the same point.
//
// A contour is a chain of those crossings through neighbouring triangles,
// as long as the surface lets it run: from the outline (an edge without a
// neighbour, outer or around a hole) to the outline, or round to its start
// (closed). Each runs with the higher ground on its left. Within a triangle
// the pieces of different levels cannot meet, and a chain enters and
// leaves each triangle once per level, so contours neither cross each
// other nor themselves; where a corner lies at the level, chains may touch
// there. Every piece lies inside one triangle, so no contour crosses an
// edge of the surface, breakline edges included, except at its vertices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dos_vector.h"
#include "surface_file.h"

struct Levels {
    double base;
    double interval;
    long first, last;   // the level numbers k that meet the surface (first > last: none)
    double at(long k) const { return base + static_cast<double>(k) * interval; }
};

// The level numbers between the surface's lowest and highest corner. False,
// with why set, when interval is not a positive number or there would be
// more than max_levels levels. Cannot fail otherwise.
bool plan_levels(const Surface& s, double base, double interval, long max_levels, Levels& lv,
                 std::string& why);

struct Contour {
    long k;                  // level number: height lv.at(k)
    bool closed;             // the last vertex joins the first (not repeated)
    DosVec<double> xy;       // 2 per vertex, no two consecutive ones equal
};

// Calls emit for every contour, level by level from the lowest, each level's
// open contours first. Contours of no length (a corner at the level with
// every neighbour below it) are left out. progress(k) is called as each
// level begins. Throws std::bad_alloc when the suite's heap refuses a block.
template <class Emit, class Progress>
void trace_contours(const Surface& s, const Levels& lv, Emit emit, Progress progress);

// --- the tracer's inside ---
namespace trace_detail {

// The triangles each level meets, level by level: tris[start[k - first] ..
// start[k - first + 1]).
struct Buckets {
    DosVec<int64_t> start;
    DosVec<int32_t> tris;
};
void bucket_levels(const Surface& s, const Levels& lv, Buckets& b);

// The contours of one level into out (cleared first); mark is scratch of
// one entry per triangle, all different from serial on entry.
void trace_level(const Surface& s, double z, const int32_t* tris, std::size_t n, DosVec<uint32_t>& mark,
                 uint32_t serial, long k, DosVec<Contour>& out);

} // namespace trace_detail

template <class Emit, class Progress>
void trace_contours(const Surface& s, const Levels& lv, Emit emit, Progress progress)
{
    using namespace trace_detail;
    Buckets b;
    bucket_levels(s, lv, b);
    DosVec<uint32_t> mark(s.triangles(), 0);
    DosVec<Contour> out;
    uint32_t serial = 0;
    for (long k = lv.first; k <= lv.last; ++k) {
        progress(k);
        std::size_t from = static_cast<std::size_t>(b.start[k - lv.first]);
        std::size_t to = static_cast<std::size_t>(b.start[k - lv.first + 1]);
        if (from == to) continue;
        serial += 2;
        trace_level(s, lv.at(k), b.tris.data() + from, to - from, mark, serial, k, out);
        for (const Contour& c : out) emit(c);
    }
}
