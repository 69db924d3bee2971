// Edge crossings: the segment test, the rule that decides which of two
// crossing edges goes, the edge and node checks of the triangulation passes,
// and the removal of an edge from both rings.
//
// An edge is a node (a network Cell) and one Link of its ring; the link's
// data is the far end's PointRecord, its mark 16 flags a fault edge. The
// node of a point is network cell point->num.
//
// A network under edit is a NetEdit: the network, the strip's fault index
// while the passes run, and the ring walks in progress on it. A check may
// remove links from rings that some caller is walking (a neighbour's edge
// goes, or the walk's own next link). Every walk over a ring that a removal
// can reach holds its pending link in a RingWalk of the edit; ring_unlink
// moves each such pending link on to the link that followed the removed
// one, so that no walk ever reads a freed link. An edit belongs to one
// thread and one network.
//
// Nothing here fails: the geometry answers degenerate segments instead of
// refusing them, and removals only free memory.
#pragma once
#include <vector>

#include "list.h"
#include "types.h"

inline constexpr uint8_t FAULT_MARK = 16;

struct FaultIndex;
struct RingWalk;

// One network under edit (see above). faults, when set, holds every
// ordinary edge that check_edge tests against the strip's fault edges too.
struct NetEdit {
    CellTable* network;
    const FaultIndex* faults = nullptr;
    RingWalk* walks = nullptr;   // the innermost walk in progress, NULL when none
    explicit NetEdit(CellTable* net, const FaultIndex* idx = nullptr) : network(net), faults(idx) {}
    NetEdit(const NetEdit&) = delete;
    NetEdit& operator=(const NetEdit&) = delete;
};

// A ring walk in progress on an edit: next is the link the walk goes on
// with. Walks nest (a pass walks a ring while a check walks others) and
// register with their edit for their lifetime.
struct RingWalk {
    Link* next;
    NetEdit& edit;
    RingWalk* outer;   // the walk in progress when this one began
    // In line: a check begins a walk for every ring it looks at.
    RingWalk(NetEdit& e, Link* first) : next(first), edit(e), outer(e.walks) { register_walk(e); }
    ~RingWalk() { edit.walks = outer; }
    RingWalk(const RingWalk&) = delete;
    RingWalk& operator=(const RingWalk&) = delete;
    // The edit holds the walk's address only for the walk's lifetime (the
    // destructor hands the edit back the outer walk), which GCC's dangling
    // pointer check cannot see where the constructor is inlined.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    void register_walk(NetEdit& e) { e.walks = this; }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
    // The link to handle now, and the walk moved past it; NULL at the end.
    Link* take()
    {
        Link* l = next;
        if (l) next = l->next;
        return l;
    }
};

// Unlinks and frees link (prev is the link before it, NULL for the first),
// moving every walk of the edit that was about to reach it on to its
// follower.
void ring_unlink(NetEdit& e, Cell* node, Link* prev, Link* link);
// Removes and frees the first link of node's ring whose data is pt; 1 when
// there was one, else 0.
int ring_remove(NetEdit& e, Cell* node, const PointRecord* pt);
// The first link of node's ring whose point has pt's number, or NULL.
Link* ring_find(const Cell* node, const PointRecord* pt);

// 1 when segment p1p2 crosses segment p3p4 in its interior, else 0.
// Coincident ends (within 1e-20) make a segment cross everything; collinear
// segments cross when the shorter lies within the longer's bounding box.
int seg_cross(const PointRecord* p1, const PointRecord* p2, const PointRecord* p3,
              const PointRecord* p4);

// The first segment of seg_cross with what depends on it alone worked out
// once, for a caller that holds one segment against many.
struct SegLine {
    const PointRecord* p1;
    const PointRecord* p2;
    bool point;                       // p1 and p2 within 1e-20: crosses everything
    double m, b;                      // slope and intercept as seg_cross takes them
    double xmin, ymin, xmax, ymax;    // the box
};
SegLine seg_line(const PointRecord* p1, const PointRecord* p2);
// seg_cross(s.p1, s.p2, p3, p4), the same answer by the same arithmetic.
int seg_cross(const SegLine& s, const PointRecord* p3, const PointRecord* p4);

// Edge A-B (node a, link ab) against edge Q-R (node q, link qr), passed over
// when Q and R lie beyond one side of A-B's bounding box: when they cross,
// the loser by the fault marks and the crossing rule (option O) is removed.
// 1 when A-B was removed, else 0.
int resolve_cross(NetEdit& e, Cell* a, Cell* q, Link* ab, Link* qr, int rule);

// The strip's fault edges with their boxes. A long fault edge passes far
// from the ends that check_edge's walk over A's neighbours reaches, so an
// ordinary edge under test is also held against every fault edge here.
struct FaultIndex {
    struct Edge {
        const PointRecord* a;
        const PointRecord* b;
        double xmin, ymin, xmax, ymax;
    };
    std::vector<Edge> edges;
};
// Adds the fault edge a-b to the index. Cannot fail (std::bad_alloc aside).
void index_fault(FaultIndex& idx, const PointRecord* a, const PointRecord* b);
// The first fault edge of the index that the segment p-q crosses, overlaps
// or touches (exact test; a fault edge sharing an end with p-q meets it only
// by overlapping), or NULL. Cannot fail.
const FaultIndex::Edge* fault_crossed(const FaultIndex& idx, const PointRecord* p, const PointRecord* q);

// Tests edge A-B against the edges that start at A's neighbours and resolves
// every crossing; an ordinary A-B that meets a fault edge of the edit's
// index is removed. Nonzero when A-B itself was removed.
int check_edge(NetEdit& e, Cell* a, Link* ab, int rule);
// check_edge for every edge of a.
void check_node(NetEdit& e, Cell* a, int rule);
// The last word on crossings, after the passes: every pair of edges of the
// network that cross, overlap or touch (an end of one inside the other) is
// found by the exact test over a grid of the edges' boxes, and of each pair
// an ordinary edge goes: the one that meets a fault edge, else the longer
// (of two as long, the one visited later). Such an edge lies over the
// triangles of the shorter ones, so nothing is left open. Returns the
// number of edges removed. Cannot fail (std::bad_alloc aside).
int drop_crossings(NetEdit& e);
// orient2d(a, b, c) != 0: c off the line through a and b. orient2d answers
// from its first two products and their difference when the difference
// exceeds (3 + 16u)u (u = 2^-53) times the sum of the products' sizes; this
// works out the same products in the same order and answers where the
// difference exceeds 1e-15 times that sum (so orient2d's answer is not 0),
// and asks orient2d only below it. Cannot fail.
bool off_line(const PointRecord* a, const PointRecord* b, const PointRecord* c);
// Removes edge A-B from both rings (B's link back to A only if present).
void del_edge(NetEdit& e, Cell* a, Link* ab);
