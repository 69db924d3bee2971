// The seam merge: joins two neighbouring strip networks along their seam.
//
// T1 (strip n) lies on the smaller-x side of the seam for cut axis 0, on the
// smaller-y side for axis 1; T2 (strip n + 1) on the other side. The merge
// starts with a cross edge at each end of the stretch where the strips face
// each other and closes the seam like a zipper: four steps from one end,
// then from the other end until the two parts meet. Cross edges are put
// into both rings; in T1 they carry flag 1 (axis 0) or 4 (axis 1), in T2
// flag 2 or 8. They point at the partner network's own point records and
// own nothing. Neither network gains or loses points.
//
// Where the zipper stops short (strip boundaries that are not convex stop
// it with both candidates invalid), what is left open between the end cross
// edges is closed by seam_fill: every part of the gap between the two
// strips is cut into triangles without crossing any edge.
//
// Nothing here reports a failure of its own; an insertion that runs out of
// memory ends the program in insbyang_dbly.
#pragma once
#include <functional>
#include <cstdint>
#include <utility>
#include <vector>

#include "list.h"
#include "placed.h"
#include "types.h"

struct SeamLines;

// A circle; radius < 0 stands for "no circle" (three points in a line, or
// a division by zero), which contains nothing.
struct Circle {
    double x;
    double y;
    double r;
};

// Side of r against the directed segment p->q: 4 on the segment; with
// sense -1, 1 right of the line or on it outside the segment, else 2; with
// sense +1, 1 strictly left, else 2.
int seam_side(const PointRecord* p, const PointRecord* q, const PointRecord* r, int sense);
// The circle through three points (r < 0 when there is none).
Circle circle_through(const PointRecord* p, const PointRecord* a, const PointRecord* b);
// 1 when p lies strictly inside the circle.
int in_circle(const Circle& c, const PointRecord* p);

// 1 when the ring of p1's node holds p2 (a point of the same network).
int is_neighbour(DCellTable* network, const PointRecord* p1, const PointRecord* p2);
// Removes the edge node-link from both of its rings.
void delete_edge(DCellTable* network, DCell* node, DLink* link);
// A ring with a gap: two consecutive unmarked neighbours not joined.
int is_hull_node(DCellTable* network, DCell* node);

struct SeamEnds {
    DCell* t1_low;
    DCell* t1_high;
    DCell* t2_low;
    DCell* t2_high;
};
// corners: R1..R4 (only x and y used).
void find_seam_ends(DCellTable* t1, DCellTable* t2, const PointRecord corners[4], SeamEnds& ends);
// The reference corners of the facing stretch (see the merge).
void seam_corners(DCellTable* t1, DCellTable* t2, int axis, PointRecord corners[4]);

// What a merge did, for the progress line and for tests.
struct MergeStats {
    int phase1_steps = 0;   // always 4
    int steps = 0;          // steps of both phases
    bool early_end = false; // a marked candidate ended it
    bool bound_hit = false; // phase 2 reached its step bound
    int zipper_edges = 0;   // cross edges the zipper put in
    int fill_edges = 0;     // edges seam_fill added (cross and same strip)
    int fill_removed = 0;   // zipper edges taken out because they crossed others
    int fill_flips = 0;     // flips that made the seam Delaunay
    int placed_freed = 0;   // vertices placed on breaklines taken out (placed.h)
    int placed_kept = 0;    // such vertices on the seam that stay
    int placed_lost = 0;    // segments of freed vertices the fill could not force
};

// Where a merge shows its progress: status line 1 or 2 and the text. An
// empty one shows nothing, so a merge runs the same without a panel.
using SeamShow = std::function<void(int line, const char* text)>;

// lines: the project's boundary and breaklines, when it has them; the
// vertices placed on breaklines where they cross the seam are then taken
// out first, where their segments can be one edge (placed.h). The
// zipper's step counter goes to line 2 of show.
void merge_seam(DCellTable* t1, DCellTable* t2, int axis, MergeStats* stats = nullptr,
                const SeamLines* lines = nullptr, const SeamShow& show = {});

// An edge of one network that the zipper deleted: net 1 (T1) or 2 (T2) and
// the point numbers of its ends.
struct DeletedEdge {
    int net;
    int a;
    int b;
};

// The zipper alone, as the merge runs it before seam_fill (tests). bound < 0
// bounds phase 2 by the node count of both networks. The edges it deletes
// are added to deleted when one is given. Line 2 of show is emptied first,
// then shows each step's number.
void zip_seam(DCellTable* t1, DCellTable* t2, int axis, MergeStats* stats = nullptr, int bound = -1,
              std::vector<DeletedEdge>* deleted = nullptr, const SeamShow& show = {});

// Closes what the zipper left open (see above): the seam polygon between
// the facing sides of the two strips, from one bridge of their common hull
// to the other, following shallow notches of the strips' edges and keeping
// inside the boundary, is cut into triangles. Points the two strips share
// pinch it; breakline segments from one side to the other become edges of
// it; the zipper's cross edges that lie in it without crossing anything
// stay, the others go, and the strip edges they had displaced come back.
// Polygon sides that are no edge yet become edges of their strip (flag 0)
// or cross edges. Then the edges the merge made are flipped until they pass
// the empty-circle test wherever no breakline holds them, and none crosses
// the boundary; the strips' own edges are not touched. placed: the segments
// whose placed vertices free_placed took out; each is forced like a
// breakline segment from one side to the other, and the notch the vertex
// leaves in each strip is followed as deep as its segment's end lies.
void seam_fill(DCellTable* t1, DCellTable* t2, int axis, MergeStats* stats = nullptr,
               const std::vector<DeletedEdge>* deleted = nullptr, const SeamLines* lines = nullptr,
               const std::vector<PlacedCut>* placed = nullptr);

// 1 when the segments p1-p2 and q1-q2 cross: they share an inner point and
// no end (collinear overlaps count). Used to keep the joined network free
// of crossings.
int seg_crossing(const PointRecord* p1, const PointRecord* p2, const PointRecord* q1, const PointRecord* q2);
// 1 when seg_crossing (p1, p2, q1, q2) is 0 for certain because the two
// segments' boxes lie apart, so the test need not be made; 0 says nothing.
// The seam fill passes over such segments in its crossing tests.
int seg_apart(const PointRecord* p1, const PointRecord* p2, const PointRecord* q1, const PointRecord* q2);

// What the seam fill's grid of fixed edges answers for each query segment
// in turn against edges: 1 where the query crosses one (seg_crossing; an
// edge k with both[k] set stands for its reverse too; with ends_on the
// edges are boundary segments, which a query only ending on one does not
// cross). The grid files the edges once and fills its cells as the
// queries reach them, as in a seam.
std::vector<int> grid_crossings(const std::vector<std::pair<PointRecord, PointRecord>>& edges,
                                const std::vector<char>& both, bool ends_on,
                                const std::vector<std::pair<PointRecord, PointRecord>>& queries);
