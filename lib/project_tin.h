// The whole project's TIN as one typed, index-based record.
//
// Built from the mesh header and every strip TIN file, each read once. Point
// g of the model is point number num of strip s with g = base[s] + num; a
// seam entry (flag 1 or 4: strip s + 1, 2 or 8: strip s - 1) names the
// other strip's point by its global id, so the seams are ordinary edges here.
//
// Points at the same x and y (a vertex placed on a breakline where it
// crosses a seam is a point of both strips) are one vertex: same[g] names
// the lowest such id, which holds the links of all the copies (a link
// between two copies falls away, one neighbour of two copies is one link);
// the other copies keep empty rings.
//
// Invariants of a loaded model (the loader checks each and refuses the
// project otherwise): every link is mutual (v in the ring of u exactly when u
// is in the ring of v), no ring of a point without copies names a point
// twice, no ring names its own point, and no two edges cross, overlap or
// meet other than at a shared end. Rings are in counter-clockwise order by
// exact orientation, starting from the +x direction. A triangle is three
// points each two of which are consecutive in the third's ring and joined;
// it is listed once, counter-clockwise, with its smallest id first, and
// triangles across a seam are listed like any other.
//
// The strips are read, the rings ordered and the links, edges and
// triangles found in parts at once (parts.h); the model, and the damage a
// refusal names, are those of one pass in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "context.h"

struct TinPoint {
    double x, y, z;
};

struct ProjectTin {
    std::vector<TinPoint> pts;        // by global id
    std::vector<int32_t> base;        // base[s]: global id of strip s's point 0; base[strips] = pts.size()
    std::vector<int32_t> same;        // the id that stands for g (g itself unless an earlier copy is at its place)
    std::vector<int32_t> ring_start;  // the ring of g is ring[ring_start[g] .. ring_start[g + 1])
    std::vector<int32_t> ring;        // neighbours' global ids, counter-clockwise
    std::vector<uint8_t> fault;       // 1 where the entry is an edge along a fault line (flag 16 at either end)
    std::vector<int32_t> tri;         // corner k of triangle t is tri[3t + k]

    std::size_t triangles() const { return tri.size() / 3; }
    int strip_of(int32_t g) const;    // the strip holding point g
};

// One strip TIN file's bytes, as read.
struct StripBytes {
    std::string name;                  // host path, for messages
    std::vector<unsigned char> bytes;
};

// Builds the model from the strips' bytes (strip s is files[s]). Returns
// true and fills tin when every file is whole and every invariant above
// holds; otherwise false, tin empty, and why naming the file and the byte
// offset, or the points (strip, number and coordinates) where the TIN is
// damaged. Cannot end the program.
bool build_project_tin(const std::vector<StripBytes>& files, ProjectTin& tin, std::string& why);

// Reads ctx.hdr.strips strip files of the project (read_context_header
// first) and builds the model. Ends through fatal_err with "Unable to open
// file <host path>" or "Damaged TIN: <why>".
void load_project_tin(const ProjectContext& ctx, ProjectTin& tin);
// The same without ending the program: false, tin empty and why the
// message load_project_tin ends with. For a caller that has work of its
// own to finish first.
bool read_project_tin(const ProjectContext& ctx, ProjectTin& tin, std::string& why);

// Every edge once, as (smaller id, larger id) pairs in increasing order.
// Cannot fail.
std::vector<std::pair<int32_t, int32_t>> tin_edges(const ProjectTin& tin);
