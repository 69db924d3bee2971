// The geometry and ring kernel that the zipper and the seam fill share.
//
// Rings are DLists in angle order; a link's data is the neighbour's point
// record, and cell i of a network is point i, so the node of a same-network
// neighbour is cell_at (its number). A marked link names a point of another
// network and is never looked up in this one.
//
// Side and crossing tests here treat a point off a line by rounding only
// (within a billionth of the segment's length) as on it: points laid out
// along a straight line are not exactly on it in binary, and an edge over
// them is no edge. The empty-circle and orientation tests used to decide
// flips are exact (predicates.h). Nothing here can fail.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "list.h"
#include "types.h"

inline const PointRecord* pt(const DLink* l) { return static_cast<const PointRecord*>(l->data); }
inline const PointRecord* pt(const DCell* c) { return static_cast<const PointRecord*>(c->payload); }
inline PointRecord* mpt(DCell* c) { return static_cast<PointRecord*>(c->payload); }

inline DLink* ring_next(DCell* ring, DLink* l) { return l->next ? l->next : ring->first; }
inline DLink* ring_prev(DCell* ring, DLink* l) { return l->prev ? l->prev : ring->last; }

inline DCell* node_of(DCellTable* net, const PointRecord* p) { return cell_at(net, p->num); }

// The link of c's ring that points at record p, or nullptr.
DLink* find_link(DCell* c, const void* p);

// True when the link names a point of net itself (its own record), not a
// copy of another strip's or a record of the partner network.
bool names_own(DCellTable* net, const DLink* l);

inline bool same_place(const PointRecord* a, const PointRecord* b) { return a->x == b->x && a->y == b->y; }

// Exact sign of the turn a, b, c: 1 left (counter-clockwise), -1 right, 0
// in line.
int turn(const PointRecord* a, const PointRecord* b, const PointRecord* c);
// Side of c against the line a-b: 1 left, -1 right, 0 on it within
// rounding. Inline: the crossing tests call it four times a pair.
inline int line_side(const PointRecord* a, const PointRecord* b, const PointRecord* c)
{
    double o = (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
    double len2 = (b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y);
    if (std::fabs(o) <= 1e-9 * len2) return 0;
    return o > 0.0 ? 1 : -1;
}
// Exact: d strictly inside the circle through a, b, c (either orientation).
bool in_circum(const PointRecord* a, const PointRecord* b, const PointRecord* c, const PointRecord* d);

// Whether a node's flat ring (node i's links are data[start[i]] up to
// data[start[i + 1] - 1]) holds a link to a record, asked for the links of
// the nodes in node order. holds (i, k, j, p) is the plain scan of j's ring
// for p, where k is a link of i's ring that points at j's record and p is
// i's record (each node's record its own). A link from i to j > i found in
// j's ring is noted there, so that when j asks for that link's way back to
// i the answer is known without the scan: a note proves a link back, and a
// link without one is scanned for as before.
class RingBacks {
public:
    RingBacks(const std::uint32_t* start, const void* const* data, std::size_t links)
        : start_(start), data_(data), noted_(new std::uint8_t[links]())
    {
    }
    bool holds(std::size_t i, std::size_t k, std::size_t j, const void* p)
    {
        if (j < i && noted_[k]) return true;
        for (std::uint32_t m = start_[j]; m < start_[j + 1]; ++m)
            if (data_[m] == p) {
                if (j > i) noted_[m] = 1;
                return true;
            }
        return false;
    }
    // The notes go; nothing is asked after.
    void release() { noted_.reset(); }

private:
    const std::uint32_t* start_;
    const void* const* data_;
    std::unique_ptr<std::uint8_t[]> noted_;
};
