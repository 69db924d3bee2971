// Edge crossings: the segment test, the rule that decides which of two
// crossing edges goes, the edge and node checks of the triangulation passes,
// and the removal of an edge from both rings.
//
// An edge is a node (a network Cell) and one Link of its ring; the link's
// data is the far end's PointRecord, its mark 16 flags a fault edge. The
// node of a point is network cell point->num.
//
// Ring walks and removals: a check may remove links from rings that some
// caller is walking (a neighbour's edge goes, or the walk's own next link).
// Every walk over a ring that a removal can reach holds its pending link in
// a RingWalk; ring_unlink moves each such pending link on to the link that
// followed the removed one, so that no walk ever reads a freed link.
//
// Nothing here fails: the geometry answers degenerate segments instead of
// refusing them, and removals only free memory.
#pragma once
#include "list.h"
#include "types.h"

inline constexpr uint8_t FAULT_MARK = 16;

// A ring walk in progress: next is the link the walk goes on with. Walks
// nest (a pass walks a ring while a check walks others) and register
// themselves for their lifetime.
struct RingWalk {
    Link* next;
    RingWalk* outer;
    explicit RingWalk(Link* first);
    ~RingWalk();
    RingWalk(const RingWalk&) = delete;
    RingWalk& operator=(const RingWalk&) = delete;
    // The link to handle now, and the walk moved past it; NULL at the end.
    Link* take();
};

// Unlinks and frees link (prev is the link before it, NULL for the first),
// moving every walk that was about to reach it on to its follower.
void ring_unlink(Cell* node, Link* prev, Link* link);
// Removes and frees the first link of node's ring whose data is pt; 1 when
// there was one, else 0.
int ring_remove(Cell* node, const PointRecord* pt);
// The first link of node's ring whose point has pt's number, or NULL.
Link* ring_find(const Cell* node, const PointRecord* pt);

// 1 when segment p1p2 crosses segment p3p4 in its interior, else 0.
// Coincident ends (within 1e-20) make a segment cross everything; collinear
// segments cross when the shorter lies within the longer's bounding box.
// Uses the clip box for the collinear case and restores the caller's.
int seg_cross(const PointRecord* p1, const PointRecord* p2, const PointRecord* p3,
              const PointRecord* p4);

// Edge A-B (node a, link ab) against edge Q-R (node q, link qr), the clip
// box being A-B's bounding box: when they cross, the loser by the fault
// marks and the crossing rule (option O) is removed. 1 when A-B was removed,
// else 0.
int resolve_cross(CellTable* network, Cell* a, Cell* q, Link* ab, Link* qr, int rule);

// Tests edge A-B against the edges that start at A's neighbours and resolves
// every crossing. Nonzero when A-B itself was removed.
int check_edge(CellTable* network, Cell* a, Link* ab, int rule);
// check_edge for every edge of a.
void check_node(CellTable* network, Cell* a, int rule);
// Removes edge A-B from both rings (B's link back to A only if present).
void del_edge(CellTable* network, Cell* a, Link* ab);
