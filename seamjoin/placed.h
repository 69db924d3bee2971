// Vertices placed on a breakline where it crosses the seam, taken out again.
//
// facetgen cuts a breakline segment whose ends lie in different strips at a
// vertex on every strip edge it crosses; the vertex is a point of both
// strips (the same x and y in each), so the seam joins it and the segment
// is a chain of edges. No double lies exactly on a general segment, so the
// edges that reach such a vertex from one side cross the segment's exact
// line by a hair. Where the pieces at a vertex on this seam end at points
// of the two strips being joined, the segment (or what the boundary left of
// it) can be one edge across the seam: the vertex is taken out of both
// strips before the zipper runs (each copy keeps its record, with an empty
// ring, so no point is renumbered) and the seam fill forces the segment;
// where the fill finds that it cannot, it puts the vertex back (merge_seam.h).
//
// What is decided here depends only on what a later run reads back from the
// strip files: a copy that is emptied already is found the same way and its
// segment forced again, so a second run, or one after an interruption,
// closes the seam as the first did. A vertex stays where something needs
// it: it lies on a boundary segment or on more than one breakline segment,
// at a segment's end, outside a closed boundary, or a piece at it ends at a
// vertex placed on the next strip edge (a segment over three strips, whose
// middle pieces the strip file cannot hold as one edge between
// neighbouring strips).
#pragma once
#include <vector>

#include "list.h"

struct SeamLines;

// A breakline segment to force across the seam: point number a of T1 and
// b of T2, and the place of the vertex taken out between them: its copies
// p1 in T1 and p2 in T2 and what their rings held (point numbers of their
// own strips; empty where an earlier run took the vertex out), so that a
// vertex whose segment the seam fill cannot force is put back.
struct PlacedCut {
    int a;
    int b;
    double x, y;
    int p1, p2;
    std::vector<int> ring1, ring2;
};

struct PlacedCount {
    int freed = 0;   // vertices taken out (a pair of copies counts once)
    int kept = 0;    // vertices on a breakline on this seam that stay
};

// Takes the vertices out of T1 (strip n) and T2 (strip n + 1) and returns
// the segments to force, in T1's point order. Cannot fail.
std::vector<PlacedCut> free_placed(DCellTable* t1, DCellTable* t2, const SeamLines& lines, PlacedCount* count);
