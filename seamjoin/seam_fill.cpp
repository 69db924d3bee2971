// Closing the seam where the zipper stopped short (see merge_seam.h).
//
// facetgen's strips are not convex: their edges have notches, and a
// boundary cut leaves channels and separate pieces. The zipper walks rings
// and stops where an edge turns back (both candidates invalid), so long
// stretches of a seam stay open. What closes them here does not depend on
// the rings' shape. The two strips lie on either side of the cut, so their
// hulls are apart; the seam polygon runs along the facing side of each
// strip's hull, from one bridge of their common hull to the other. Where a
// hull side is no edge of the strip it spans a notch, and the polygon
// follows the strip's own boundary into it as long as the notch is
// shallow and empty (a channel or a cut-off piece is left as it is, behind
// the hull side). Where a strip is narrow the polygon is trimmed to what
// crosses no edge, so that it keeps off the ground the seam before filled.
//
// A vertex placed on a breakline where it crosses the seam that the merge
// took out (placed.h) leaves a notch in each strip, as deep as the
// segment's ends lie; each side follows the notch to the end, and where
// it cannot, or the segment cannot run through the polygon, the vertex is
// put back before anything is filled.
//
// The polygon holds no point. It is cut first where the two strips share a
// point (a vertex placed on a breakline where it leaves a strip is a point
// of both), then along the breakline segments that join its two sides
// (those of vertices taken out among them),
// then along the zipper's cross edges that cross nothing and no boundary
// segment; each piece is cut into triangles. Then the seam's edges are
// flipped while the empty-circle test fails, or while one crosses the
// boundary and its flip does not. Only what this merge made is flipped, and
// never an edge along a breakline: the strips' own edges stay as they are,
// so that a merge run again over strips it has written finds the same
// ground to triangulate and comes out the same. Last, a seam edge that
// still crosses the boundary is taken out: the ground outside is no part
// of the site.
#include "merge_seam.h"

#include "geom.h"
#include "predicates.h"
#include "seam_geom.h"
#include "seam_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A notch is followed as deep as this many median strip edges.
constexpr double notch_depth_edges = 2.5;
// Points a walk along a strip's boundary may pass.
constexpr std::size_t walk_limit = 400;
// Jumps tried between the two pieces of a notch whose first piece reaches
// the far corner from its first point at most.
constexpr int jump_tries = 64;
// Pairs of side points tried for each bridge of the polygon.
constexpr int bridge_tries = 4000;
// Flips allowed: so many for each edge first looked at, and a few more.
constexpr std::size_t flips_per_edge = 20;
constexpr std::size_t flips_extra = 100;

using Seg = std::pair<const PointRecord*, const PointRecord*>;
using IdEdge = std::pair<int, int>;

struct Vert {
    PointRecord* p;
    DCell* cell;
    int net;   // 1 or 2
};

int sgn(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

double cross_z(const PointRecord* a, const PointRecord* b, const PointRecord* c)
{
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

// A segment with its box, for apart.
struct SegBox {
    const PointRecord *a, *b;
    double x0, x1, y0, y1, dx, dy, l;
    SegBox(const PointRecord* p, const PointRecord* q)
        : a(p), b(q), x0(std::min(p->x, q->x)), x1(std::max(p->x, q->x)), y0(std::min(p->y, q->y)),
          y1(std::max(p->y, q->y)), dx(q->x - p->x), dy(q->y - p->y), l(std::max(std::fabs(dx), std::fabs(dy)))
    {
    }
};

// True when seg_crossing (p.a, p.b, q.a, q.b) is 0 for certain, their
// boxes being apart; false says nothing. A crossing of two segments whose
// box together is at most 1e6 times either one's length cannot come from
// rounding (a side found within its tolerance is the exact side), so it
// lies in both boxes; an end on the other segment lies in both boxes; a
// collinear overlap needs the x ranges to overlap (or, both upright, the y
// ranges), and q's ends within a billionth of p's length of p's line, which
// keeps q, level with p, within 2e-9 len2 / |dx| of p in y.
inline bool apart(const SegBox& p, const SegBox& q)
{
    bool gap_x = p.x1 < q.x0 || q.x1 < p.x0;
    bool gap_y = p.y1 < q.y0 || q.y1 < p.y0;
    if (!gap_x && !gap_y) return false;
    double ext = std::max(std::max(p.x1, q.x1) - std::min(p.x0, q.x0), std::max(p.y1, q.y1) - std::min(p.y0, q.y0));
    if (!(ext <= 1e6 * std::min(p.l, q.l))) return false;
    if (gap_x && !(p.a->x == p.b->x && q.a->x == q.b->x)) return true;
    if (gap_y) {
        if (p.a->x == p.b->x) return true;
        double gy = p.y1 < q.y0 ? q.y0 - p.y1 : p.y0 - q.y1;
        if (gy * std::fabs(p.dx) > 4e-9 * (p.dx * p.dx + p.dy * p.dy)) return true;
    }
    return false;
}

// seg_crossing for an edge p1-p2 against a boundary segment q1-q2, where
// an end of the edge lying on the segment does not count: the strips hold
// vertices placed on the boundary (where a breakline runs over it), and
// their edges run from the boundary on both sides. A boundary vertex on the
// edge's inside still counts, as does an overlap.
int bound_crossing(const PointRecord* p1, const PointRecord* p2, const PointRecord* q1, const PointRecord* q2)
{
    if (same_place(p1, q1) || same_place(p1, q2) || same_place(p2, q1) || same_place(p2, q2)) return 0;
    // With one end on the segment's line the edge meets that line there
    // only: it neither crosses the segment nor runs through its ends.
    if ((line_side(q1, q2, p1) == 0) != (line_side(q1, q2, p2) == 0)) return 0;
    return seg_crossing(p1, p2, q1, q2);
}

// seg_crossing (a, b, p, q) || seg_crossing (a, b, q, p), with the sides of
// p and q against a-b worked out once. The common case, where no side is
// in line, is settled here; any other goes to the two tests themselves.
int crosses_either_way(const PointRecord* a, const PointRecord* b, const PointRecord* p, const PointRecord* q)
{
    if (same_place(a, p) || same_place(a, q) || same_place(b, p) || same_place(b, q)) return 0;
    int d1 = line_side(a, b, p), d2 = line_side(a, b, q);
    int d3 = line_side(p, q, a), d4 = line_side(p, q, b);
    int r3 = line_side(q, p, a), r4 = line_side(q, p, b);
    if (d1 * d2 < 0 && (d3 * d4 < 0 || r3 * r4 < 0)) return 1;
    if (d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0 && r3 != 0 && r4 != 0) return 0;
    return seg_crossing(a, b, p, q) || seg_crossing(a, b, q, p) ? 1 : 0;
}

// The edges that stay as they are, filed by the cells of a uniform grid
// that their boxes cover. Two segments that cross have boxes that meet, and
// the cell of the corner of the overlap is in both cell ranges, so a query
// has only to test the edges of the cells its own box covers. An edge
// marked in both stands for itself and its reverse (the same box, so the
// same cells): a query tests both, as if each were filed on its own.
//
// The cells are grouped in blocks of 4 x 4. Filing sorts the edges by block
// only; a block's cells are filled the first time a query reaches one of
// them. A seam's queries keep to the ground along the seam, a fifth of the
// blocks of the two strips or less, so most blocks are never filled. A cell
// holds the same edges, in the same order, as if every cell were filled.
class EdgeGrid {
public:
    EdgeGrid() = default;
    // ends_on: an edge that only ends on one of the segments (a vertex
    // placed where a breakline meets the boundary) does not cross it.
    explicit EdgeGrid(const std::vector<Seg>& list, const std::vector<char>& both = {}, bool ends_on = false)
        : ends_on_(ends_on)
    {
        set_edges(list, both);
    }

    void set_ends_on(bool ends_on) { ends_on_ = ends_on; }

    // The grid of the given edges; both, when not empty, tells for each
    // whether it stands for both directions.
    void set_edges(const std::vector<Seg>& list, const std::vector<char>& both = {})
    {
        make_room(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            edges_[i] = {list[i].first, list[i].second};
            both_[i] = both.empty() ? 0 : both[i];
        }
        n_ = list.size();
        has_both_ = !both.empty();
        place();
    }

    // Room for n edges written in place (left as it is: every edge used is
    // written), each with whether it stands for both directions; then
    // index_written (the number written).
    void make_room(std::size_t n)
    {
        if (room_ < n) {
            edges_.reset(new Ends[n]);
            both_.reset(new char[n]);
            room_ = n;
        }
    }
    // Room for n edges, the first kept of those written kept.
    void grow_room(std::size_t n, std::size_t kept)
    {
        if (room_ >= n) return;
        std::unique_ptr<Ends[]> edges(new Ends[n]);
        std::unique_ptr<char[]> both(new char[n]);
        if (kept) {
            std::memcpy(edges.get(), edges_.get(), kept * sizeof(Ends));
            std::memcpy(both.get(), both_.get(), kept);
        }
        edges_.swap(edges);
        both_.swap(both);
        room_ = n;
    }
    std::size_t room() const { return room_; }
    struct Ends {
        const PointRecord* first;
        const PointRecord* second;
    };
    Ends* edge_room() { return edges_.get(); }
    char* both_room() { return both_.get(); }
    // The box of the edges' ends, as place works it out (x0, x1, y0, y1:
    // from the first end of the first edge on, both ends of each in turn).
    struct Box {
        double x0, x1, y0, y1;
        void start(const PointRecord* p)
        {
            x0 = x1 = p->x;
            y0 = y1 = p->y;
        }
        void take(const PointRecord* p)
        {
            x0 = std::min(x0, p->x);
            x1 = std::max(x1, p->x);
            y0 = std::min(y0, p->y);
            y1 = std::max(y1, p->y);
        }
    };
    // box, when given, is the Box of the n edges written (taken as it is).
    void index_written(std::size_t n, const Box* box = nullptr)
    {
        n_ = n;
        has_both_ = true;
        place(box);
    }

    bool empty() const { return n_ == 0; }

    // True when a-b crosses one of the edges (seg_crossing).
    bool crosses(const PointRecord* a, const PointRecord* b) const
    {
        if (n_ == 0) return false;
        if (std::max(a->x, b->x) < x0_ || std::min(a->x, b->x) > x1_ || std::max(a->y, b->y) < y0_ ||
            std::min(a->y, b->y) > y1_)
            return false;
        int cx0, cx1, cy0, cy1;
        range(a, b, cx0, cx1, cy0, cy1);
        SegBox ab(a, b);
        const Range* rg = ranges_.get();
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                std::size_t bk = static_cast<std::size_t>((cy >> block_shift) * bnx_ + (cx >> block_shift));
                if (!filled_[bk]) fill_block(bk);
                std::size_t c = static_cast<std::size_t>(cy * nx_ + cx);
                for (std::uint32_t k = cell_begin_[c], end = cell_end_[c]; k < end; ++k) {
                    std::size_t e = static_cast<std::size_t>(cell_[k]);
                    // An edge is in every cell of its range, so the first
                    // cell that its range shares with the query's is one this
                    // walk passes: it is tested there alone (the answer is
                    // whether any edge crosses, the same however often each
                    // is asked).
                    const Range& r = rg[e];
                    if (std::max<int>(r.cx0, cx0) != cx || std::max<int>(r.cy0, cy0) != cy) continue;
                    const auto& f = edges_[e];
                    // Either way round, and as bound_crossing asks it.
                    if (apart(ab, SegBox(f.first, f.second))) continue;
                    if (ends_on_) {
                        if (bound_crossing(a, b, f.first, f.second)) return true;
                        continue;
                    }
                    if (has_both_ && both_[e]) {
                        if (crosses_either_way(a, b, f.first, f.second)) return true;
                    } else if (seg_crossing(a, b, f.first, f.second)) {
                        return true;
                    }
                }
            }
        return false;
    }

private:
    static constexpr int block_shift = 2;   // blocks of 4 x 4 cells
    // An edge's cell range (at most 2048 cells a side).
    struct Range {
        std::uint16_t cx0, cx1, cy0, cy1;
    };

    void place(const Box* given = nullptr)
    {
        x0_ = y0_ = x1_ = y1_ = 0;
        cw_ = ch_ = 1;
        nx_ = ny_ = 1;
        bnx_ = bny_ = 1;
        if (n_ == 0) return;
        const std::size_t count = n_;
        Box box;
        if (given) {
            box = *given;
        } else {
            box.start(edges_[0].first);
            for (std::size_t i = 0; i < count; ++i) {
                box.take(edges_[i].first);
                box.take(edges_[i].second);
            }
        }
        x0_ = box.x0;
        x1_ = box.x1;
        y0_ = box.y0;
        y1_ = box.y1;
        // About one edge per cell, cells roughly square.
        double w = x1_ - x0_, h = y1_ - y0_;
        double side = std::sqrt(std::max(w * h, 1e-300) / static_cast<double>(count));
        if (!(side > 0.0) || !std::isfinite(side)) side = std::max(w, h);
        nx_ = cells_along(w, side);
        ny_ = cells_along(h, side);
        cw_ = w > 0.0 ? w / nx_ : 1.0;
        ch_ = h > 0.0 ? h / ny_ : 1.0;
        bnx_ = ((nx_ - 1) >> block_shift) + 1;
        bny_ = ((ny_ - 1) >> block_shift) + 1;
        const std::size_t blocks = static_cast<std::size_t>(bnx_ * bny_);
        block_start_.assign(blocks + 1, 0);
        // Two passes: count per block, then fill one flat table.
        if (range_room_ < count) {
            ranges_.reset(new Range[count]);
            range_room_ = count;
        }
        Range* rg = ranges_.get();
        for (std::size_t i = 0; i < count; ++i) {
            int cx0, cx1, cy0, cy1;
            range(edges_[i].first, edges_[i].second, cx0, cx1, cy0, cy1);
            rg[i] = {static_cast<std::uint16_t>(cx0), static_cast<std::uint16_t>(cx1), static_cast<std::uint16_t>(cy0),
                     static_cast<std::uint16_t>(cy1)};
            const int bx0 = cx0 >> block_shift, bx1 = cx1 >> block_shift;
            const int by0 = cy0 >> block_shift, by1 = cy1 >> block_shift;
            if (bx0 == bx1 && by0 == by1) {   // most edges lie in one block
                ++block_start_[static_cast<std::size_t>(by0 * bnx_ + bx0) + 1];
                continue;
            }
            for (int by = by0; by <= by1; ++by)
                for (int bx = bx0; bx <= bx1; ++bx) ++block_start_[static_cast<std::size_t>(by * bnx_ + bx) + 1];
        }
        for (std::size_t c = 1; c < block_start_.size(); ++c) block_start_[c] += block_start_[c - 1];
        if (block_room_ < block_start_.back()) {
            block_edge_.reset(new int[block_start_.back()]);
            block_room_ = block_start_.back();
        }
        std::vector<std::uint32_t> fill(block_start_.begin(), block_start_.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const Range& r = rg[i];
            const int bx0 = r.cx0 >> block_shift, bx1 = r.cx1 >> block_shift;
            const int by0 = r.cy0 >> block_shift, by1 = r.cy1 >> block_shift;
            if (bx0 == bx1 && by0 == by1) {
                block_edge_[fill[static_cast<std::size_t>(by0 * bnx_ + bx0)]++] = static_cast<int>(i);
                continue;
            }
            for (int by = by0; by <= by1; ++by)
                for (int bx = bx0; bx <= bx1; ++bx)
                    block_edge_[fill[static_cast<std::size_t>(by * bnx_ + bx)]++] = static_cast<int>(i);
        }
        filled_.assign(blocks, 0);
        const std::size_t cells = static_cast<std::size_t>(nx_ * ny_);
        if (cell_room_ < cells) {
            cell_begin_.reset(new std::uint32_t[cells]);
            cell_end_.reset(new std::uint32_t[cells]);
            cell_room_ = cells;
        }
        cell_used_ = 0;
        // Room for the cells of about a quarter of the blocks to start with.
        if (cell_room_edges_ < count / 4) {
            cell_.reset(new int[count / 4]);
            cell_room_edges_ = count / 4;
        }
    }
    // Files the edges of block bk by its cells, in edge order.
    void fill_block(std::size_t bk) const
    {
        filled_[bk] = 1;
        const int bx = static_cast<int>(bk % static_cast<std::size_t>(bnx_));
        const int by = static_cast<int>(bk / static_cast<std::size_t>(bnx_));
        const int x0 = bx << block_shift, x1 = std::min(nx_, (bx + 1) << block_shift) - 1;
        const int y0 = by << block_shift, y1 = std::min(ny_, (by + 1) << block_shift) - 1;
        const int side = 1 << block_shift;
        std::uint32_t count[side * side] = {};
        const Range* rg = ranges_.get();
        const std::uint32_t b0 = block_start_[bk], b1 = block_start_[bk + 1];
        for (std::uint32_t k = b0; k < b1; ++k) {
            const Range& r = rg[block_edge_[k]];
            for (int cy = std::max<int>(r.cy0, y0); cy <= std::min<int>(r.cy1, y1); ++cy)
                for (int cx = std::max<int>(r.cx0, x0); cx <= std::min<int>(r.cx1, x1); ++cx)
                    ++count[(cy - y0) * side + (cx - x0)];
        }
        std::uint32_t at = static_cast<std::uint32_t>(cell_used_);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx) {
                std::size_t c = static_cast<std::size_t>(cy * nx_ + cx);
                cell_begin_[c] = cell_end_[c] = at;
                at += count[(cy - y0) * side + (cx - x0)];
            }
        if (cell_room_edges_ < at) {
            std::size_t room = std::max<std::size_t>(at, 2 * cell_room_edges_);
            std::unique_ptr<int[]> grown(new int[room]);
            if (cell_used_) std::memcpy(grown.get(), cell_.get(), cell_used_ * sizeof(int));
            cell_.swap(grown);
            cell_room_edges_ = room;
        }
        cell_used_ = at;
        for (std::uint32_t k = b0; k < b1; ++k) {
            const int e = block_edge_[k];
            const Range& r = rg[e];
            for (int cy = std::max<int>(r.cy0, y0); cy <= std::min<int>(r.cy1, y1); ++cy)
                for (int cx = std::max<int>(r.cx0, x0); cx <= std::min<int>(r.cx1, x1); ++cx)
                    cell_[cell_end_[static_cast<std::size_t>(cy * nx_ + cx)]++] = e;
        }
    }
    static int cells_along(double extent, double side)
    {
        double n = extent > 0.0 ? std::ceil(extent / side) : 1.0;
        return static_cast<int>(std::clamp(n, 1.0, 2048.0));
    }
    // Cell index of a coordinate; monotone, clamped to the grid.
    static int cell_of(double v, double origin, double size, int n)
    {
        double t = (v - origin) / size;
        if (!(t > 0.0)) return 0;
        if (t >= n) return n - 1;
        return std::min(static_cast<int>(t), n - 1);
    }
    void range(const PointRecord* a, const PointRecord* b, int& cx0, int& cx1, int& cy0, int& cy1) const
    {
        cx0 = cell_of(std::min(a->x, b->x), x0_, cw_, nx_);
        cx1 = cell_of(std::max(a->x, b->x), x0_, cw_, nx_);
        cy0 = cell_of(std::min(a->y, b->y), y0_, ch_, ny_);
        cy1 = cell_of(std::max(a->y, b->y), y0_, ch_, ny_);
    }

    std::unique_ptr<Ends[]> edges_;
    std::unique_ptr<char[]> both_;
    std::unique_ptr<Range[]> ranges_;
    std::size_t room_ = 0, range_room_ = 0;
    bool ends_on_ = false;
    double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, cw_ = 1, ch_ = 1;
    int nx_ = 1, ny_ = 1;
    int bnx_ = 1, bny_ = 1;                    // blocks along x and y
    std::vector<std::uint32_t> block_start_;   // each block's edges in block_edge_
    std::unique_ptr<int[]> block_edge_;
    std::size_t block_room_ = 0;
    // What the queries have filled so far: the blocks, each filled cell's
    // edges (cell_[begin, end)). A cell of a block not filled holds
    // nothing that is read.
    mutable std::vector<char> filled_;
    mutable std::unique_ptr<std::uint32_t[]> cell_begin_, cell_end_;
    std::size_t cell_room_ = 0;
    mutable std::unique_ptr<int[]> cell_;
    mutable std::size_t cell_room_edges_ = 0, cell_used_ = 0;
    std::size_t n_ = 0;        // edges in use (the tables may hold more room)
    bool has_both_ = false;
};


// Per-seam sets of ids that are emptied in one step: an id is in the set
// when its stamp is the current generation.
class Marks {
public:
    void clear(std::size_t n)
    {
        if (stamp_.size() < n) {
            stamp_.assign(n, 0);
            gen_ = 0;
        }
        if (++gen_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0u);
            gen_ = 1;
        }
    }
    bool has(int id) const { return stamp_[static_cast<std::size_t>(id)] == gen_; }
    void put(int id) { stamp_[static_cast<std::size_t>(id)] = gen_; }

private:
    std::vector<unsigned> stamp_;
    unsigned gen_ = 0;
};

// A set of edges, each by its ends lower first (key), in open addressing:
// what a seam's edge sets are asked most is whether they hold an edge.
class EdgeSet {
public:
    void insert(const IdEdge& e)
    {
        if (2 * (used_ + 1) > slot_.size()) grow();
        std::uint64_t k = code(e);
        std::size_t i = at(k);
        if (slot_[i] == k) return;
        slot_[i] = k;
        ++used_;
    }
    std::size_t count(const IdEdge& e) const
    {
        if (slot_.empty()) return 0;
        std::uint64_t k = code(e);
        return slot_[at(k)] == k ? 1 : 0;
    }

private:
    static constexpr std::uint64_t none = ~std::uint64_t{0};
    static std::uint64_t code(const IdEdge& e)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.first)) << 32) |
               static_cast<std::uint32_t>(e.second);
    }
    // The slot that holds k, or the empty one where it would go.
    std::size_t at(std::uint64_t k) const
    {
        std::size_t mask = slot_.size() - 1;
        std::size_t i = static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (slot_[i] != none && slot_[i] != k) i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        std::vector<std::uint64_t> old;
        old.swap(slot_);
        slot_.assign(old.empty() ? 64 : 2 * old.size(), none);
        for (std::uint64_t k : old)
            if (k != none) slot_[at(k)] = k;
    }
    std::vector<std::uint64_t> slot_;
    std::size_t used_ = 0;
};

// What one seam fill works in: the grids over both strips, whose room a
// second filing of the fixed edges (put_back) takes again. It lives as long
// as the fill, on the fill's thread.
struct Scratch {
    EdgeGrid fixed, bounds;
    std::vector<double> bucket;
};

thread_local Scratch* fill_work = nullptr;

Scratch& scratch() { return *fill_work; }

// The breakline segments each point lies on, kept only for the points on
// one: most of a seam's points lie on none.
class OnLines {
public:
    void assign(std::vector<std::vector<int>>&& all)
    {
        at_.assign(all.size(), 0);
        lists_.clear();
        for (std::size_t i = 0; i < all.size(); ++i) set(static_cast<int>(i), std::move(all[i]));
    }
    void none(std::size_t n)
    {
        at_.assign(n, 0);
        lists_.clear();
    }
    const std::vector<int>& operator[](std::size_t id) const
    {
        static const std::vector<int> empty;
        const std::uint32_t a = at_[id];
        return a ? lists_[a - 1] : empty;
    }
    void set(int id, std::vector<int>&& list)
    {
        std::uint32_t& a = at_[static_cast<std::size_t>(id)];
        if (a) {
            lists_[a - 1] = std::move(list);
        } else if (!list.empty()) {
            lists_.push_back(std::move(list));
            a = static_cast<std::uint32_t>(lists_.size());
        }
    }

private:
    std::vector<std::uint32_t> at_;   // 1 + the place in lists_, 0 for none
    std::vector<std::vector<int>> lists_;
};

struct Seam {
    DCellTable* t1;
    DCellTable* t2;
    uint8_t f1, f2;                     // cross flags in T1's and T2's rings
    int axis;
    MergeStats* stats;
    std::vector<Vert> v;                // T1's nodes, then T2's
    OnLines on;                         // breakline segments each point lies on
    EdgeGrid* fixed = nullptr;          // edges that stay
    EdgeGrid* bounds = nullptr;         // the boundary's segments
    EdgeSet held;                       // breakline pieces forced across the seam
    EdgeSet fresh;                      // edges this merge made
    bool making = false;                // add_edge files what it makes as fresh
    std::vector<int> twin;              // the other strip's point at the same place, or -1
    std::vector<IdEdge> forced;         // segments of placed vertices taken out (T1's end first)
    std::vector<std::pair<int, PointRecord>> reach;   // their ends, with the place of the vertex
    std::vector<const PlacedCut*> cut_of;             // what free_placed took out, for each forced
    double depth = 0.0;                 // how deep a notch may be
    std::vector<int> cross_ends;        // T1's ends of the zipper's cross edges and of those added since
    mutable Marks seen, mine, used;     // scratch sets of the notch walks
    mutable std::unordered_map<std::uint64_t, bool> crossed;   // crosses_fixed of long segments
    int id1(int num) const { return num; }
    int id2(int num) const { return t1->count + num; }
    const PointRecord* P(int id) const { return v[static_cast<std::size_t>(id)].p; }
    DCell* C(int id) const { return v[static_cast<std::size_t>(id)].cell; }
    int net(int id) const { return v[static_cast<std::size_t>(id)].net; }
    // The id of a link's point when it is a point of the pair, else -1 (a
    // link to the strip before T1).
    int id_of(const DLink* l) const
    {
        if (names_own(t1, l)) return id1(pt(l)->num);
        if (names_own(t2, l)) return id2(pt(l)->num);
        return -1;
    }
};

IdEdge key(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

void add_edge(Seam& s, int a, int b)
{
    if (s.making) s.fresh.insert(key(a, b));
    if (s.net(a) != s.net(b)) s.cross_ends.push_back(s.net(a) == 1 ? a : b);
    DLink* l = insbyang_dbly(s.C(a), s.v[static_cast<std::size_t>(b)].p);
    l->mark = s.net(a) == s.net(b) ? 0 : (s.net(a) == 1 ? s.f1 : s.f2);
    l = insbyang_dbly(s.C(b), s.v[static_cast<std::size_t>(a)].p);
    l->mark = s.net(a) == s.net(b) ? 0 : (s.net(b) == 1 ? s.f1 : s.f2);
}

void remove_edge(Seam& s, int a, int b)
{
    if (DLink* l = find_link(s.C(a), s.P(b))) del_dbly(s.C(a), l);
    if (DLink* l = find_link(s.C(b), s.P(a))) del_dbly(s.C(b), l);
}

bool has_edge(const Seam& s, int a, int b) { return find_link(s.C(a), s.P(b)) != nullptr; }

bool own_edge(const Seam& s, int a, int b)
{
    DLink* l = find_link(s.C(a), s.P(b));
    return l && !l->mark;
}

// An edge along a breakline: both ends on one of its segments, or a piece
// forced across the seam.
bool is_break_edge(const Seam& s, int a, int b)
{
    if (s.held.count(key(a, b))) return true;
    for (int k : s.on[static_cast<std::size_t>(a)])
        for (int m : s.on[static_cast<std::size_t>(b)])
            if (k == m) return true;
    return false;
}

// A point of a hull's set with its place, so that the sort compares the
// places themselves.
struct Key {
    double x, y;
    int id;
    const PointRecord* p;
};

// The points of ids that may matter to their hull, into kept: those deep
// inside it go. The polygon of the set's extreme points in eight directions
// lies in the hull, and every hull side's line has the hull on one side, so
// a point inside that polygon and farther from each of its sides than a
// ten-thousandth of the set's extent is no hull corner and lies off every
// hull side's line by far more than the billionth of the side's length that
// the side test takes for in line (the polygon's sides are kept at least a
// thousandth of the extent long, and the extent at least a millionth of the
// coordinates, so that rounding stays far below the margin). False when
// nothing is left out that way: few points, a flat set, or a small one far
// from the origin.
bool deep_inside_out(const std::vector<Key>& ids, std::vector<Key>& kept)
{
    if (ids.size() < 256) return false;
    // Extreme points in the directions 0, 45, ..., 315 degrees, in that
    // (counter-clockwise) order.
    std::size_t ext[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    auto scores = [](const Key& k, double v[8]) {
        v[0] = k.x;
        v[1] = k.x + k.y;
        v[2] = k.y;
        v[3] = k.y - k.x;
        v[4] = -k.x;
        v[5] = -k.x - k.y;
        v[6] = -k.y;
        v[7] = k.x - k.y;
    };
    double best[8];
    scores(ids[0], best);
    double x0 = ids[0].x, x1 = x0, y0 = ids[0].y, y1 = y0, big = 0.0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Key& k = ids[i];
        if (!std::isfinite(k.x) || !std::isfinite(k.y)) return false;
        double v[8];
        scores(k, v);
        for (int d = 0; d < 8; ++d)
            if (v[d] > best[d]) {
                best[d] = v[d];
                ext[d] = i;
            }
        x0 = std::min(x0, k.x);
        x1 = std::max(x1, k.x);
        y0 = std::min(y0, k.y);
        y1 = std::max(y1, k.y);
        big = std::max(big, std::max(std::fabs(k.x), std::fabs(k.y)));
    }
    const double extent = (x1 - x0) + (y1 - y0);
    if (!(extent > 0.0) || !std::isfinite(extent) || !(extent * 1e6 >= big)) return false;
    // The polygon's corners, none within a thousandth of the extent of the
    // corner before it (a polygon of some of the corners lies in the hull
    // as well).
    const double near = 1e-3 * extent;
    std::vector<const Key*> poly;
    for (int d = 0; d < 8; ++d) {
        const Key* k = &ids[ext[d]];
        if (!poly.empty() && std::fabs(k->x - poly.back()->x) + std::fabs(k->y - poly.back()->y) < near) continue;
        poly.push_back(k);
    }
    while (poly.size() > 1 &&
           std::fabs(poly.back()->x - poly[0]->x) + std::fabs(poly.back()->y - poly[0]->y) < near)
        poly.pop_back();
    if (poly.size() < 3) return false;
    const double margin = 1e-4 * extent;
    struct Side {
        double ax, ay, dx, dy, need;
    };
    std::vector<Side> sides;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Key* a = poly[i];
        const Key* b = poly[(i + 1) % poly.size()];
        double dx = b->x - a->x, dy = b->y - a->y;
        // The cross product over the side's length (at most its |dx| + |dy|).
        sides.push_back({a->x, a->y, dx, dy, margin * (std::fabs(dx) + std::fabs(dy))});
    }
    kept.clear();
    for (const Key& k : ids) {
        bool deep = true;
        for (const Side& e : sides)
            if (!(e.dx * (k.y - e.ay) - e.dy * (k.x - e.ax) > e.need)) {
                deep = false;
                break;
            }
        if (!deep) kept.push_back(k);
    }
    return kept.size() < ids.size();
}

// hull_of_keys's work on ids; with distinct, false (and out untouched) when
// two of ids share a place.
bool hull_sorted(std::vector<Key>& ids, std::vector<int>& out, bool distinct)
{
    std::sort(ids.begin(), ids.end(),
              [](const Key& p, const Key& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    auto same = [](const Key& a, const Key& b) { return a.x == b.x && a.y == b.y; };
    if (distinct && std::adjacent_find(ids.begin(), ids.end(), same) != ids.end()) return false;
    ids.erase(std::unique(ids.begin(), ids.end(), same), ids.end());
    if (ids.size() < 3) {
        for (const Key& k : ids) out.push_back(k.id);
        return true;
    }
    std::vector<const Key*> h(2 * ids.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        while (k >= 2 && turn(h[k - 2]->p, h[k - 1]->p, ids[i].p) <= 0) --k;
        h[k++] = &ids[i];
    }
    for (std::size_t i = ids.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(h[k - 2]->p, h[k - 1]->p, ids[i - 1].p) <= 0) --k;
        h[k++] = &ids[i - 1];
    }
    h.resize(k - 1);
    if (h.size() < 3) {
        for (const Key* c : h) out.push_back(c->id);
        return true;
    }
    std::vector<std::pair<double, int>> on;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const PointRecord* a = h[i]->p;
        const PointRecord* b = h[(i + 1) % h.size()]->p;
        out.push_back(h[i]->id);
        on.clear();
        double len2 = (b->x - a->x) * (b->x - a->x) + (b->y - a->y) * (b->y - a->y);
        // A point in line with the side (within a billionth of its length)
        // and between its ends lies in the side's box widened by far less
        // than this; the points outside it are passed over unasked, those
        // short of it in x found by halving (the keys are in x order).
        double pad = 1e-6 * (std::fabs(b->x - a->x) + std::fabs(b->y - a->y));
        double bx0 = std::min(a->x, b->x) - pad, bx1 = std::max(a->x, b->x) + pad;
        double by0 = std::min(a->y, b->y) - pad, by1 = std::max(a->y, b->y) + pad;
        auto it = std::lower_bound(ids.begin(), ids.end(), bx0, [](const Key& c, double x) { return c.x < x; });
        for (; it != ids.end() && !(it->x > bx1); ++it) {
            const PointRecord* c = it->p;
            if (c->y < by0 || c->y > by1) continue;
            if (same_place(c, a) || same_place(c, b) || line_side(a, b, c) != 0) continue;
            double t = (c->x - a->x) * (b->x - a->x) + (c->y - a->y) * (b->y - a->y);
            if (t > 0.0 && t < len2) on.push_back({t, it->id});
        }
        std::sort(on.begin(), on.end());
        for (auto& [t, id] : on) out.push_back(id);
    }
    return true;
}

// The strict hull (counter-clockwise) of the given points, then every point
// of the set that lies on a hull side put in along it, so that no hull side
// passes through a point. Where two points share a place only one of them
// counts. ids is left in any order.
std::vector<int> hull_of_keys(std::vector<Key>& ids)
{
    std::vector<int> out;
    // Without the points deep inside, the same hull and the same points on
    // its sides, in the same order: the order of the set's places is the same
    // when no two share one. Where two do, which of them counts depends on
    // the order of the others: the whole set is taken.
    std::vector<Key> kept;
    if (deep_inside_out(ids, kept) && hull_sorted(kept, out, true)) return out;
    hull_sorted(ids, out, false);
    return out;
}

std::vector<int> hull_of(const Seam& s, const std::vector<int>& ids)
{
    std::vector<Key> keys;
    keys.reserve(ids.size());
    for (int id : ids) keys.push_back({s.P(id)->x, s.P(id)->y, id, s.P(id)});
    return hull_of_keys(keys);
}

// Ear of the polygon at position t: convex there and no other corner of the
// polygon inside the triangle or on it.
bool is_ear(const Seam& s, const std::vector<int>& q, std::size_t t, int orientation)
{
    std::size_t n = q.size();
    const PointRecord* a = s.P(q[(t + n - 1) % n]);
    const PointRecord* b = s.P(q[t]);
    const PointRecord* c = s.P(q[(t + 1) % n]);
    // A corner in line with its neighbours is no ear: the diagonal would
    // run over it.
    if (-line_side(a, c, b) != orientation) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == t || i == (t + n - 1) % n || i == (t + 1) % n) continue;
        const PointRecord* d = s.P(q[i]);
        if (same_place(d, a) || same_place(d, b) || same_place(d, c)) return false;
        int o1 = line_side(a, b, d) * orientation;
        int o2 = line_side(b, c, d) * orientation;
        int o3 = line_side(c, a, d) * orientation;
        if (o1 >= 0 && o2 >= 0 && o3 >= 0) return false;
    }
    return true;
}

// Cuts one piece into triangles. q runs along T1's side, then back along
// T2's; its first and last corners are the base cross edge. Returns the
// edges added.
int fill_piece(Seam& s, std::vector<int> q, std::vector<std::pair<int, int>>& diagonals)
{
    int added = 0;
    double area = 0.0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const PointRecord* a = s.P(q[i]);
        const PointRecord* b = s.P(q[(i + 1) % q.size()]);
        area += a->x * b->y - b->x * a->y;
    }
    int orientation = sgn(area);
    if (orientation == 0) return 0;
    while (q.size() > 3) {
        std::size_t n = q.size();
        // The front of the zipper first: the base's two ends, chosen by the
        // empty-circle test; anywhere else only when neither is an ear.
        // Ears whose diagonal crosses the boundary come last: that edge
        // goes again, and the triangles on both sides of it with it.
        std::size_t tip = n;
        for (int pass = 0; pass < 2 && tip == n; ++pass) {
            auto ear = [&](std::size_t t) {
                if (!is_ear(s, q, t, orientation)) return false;
                return pass == 1 || !s.bounds->crosses(s.P(q[(t + n - 1) % n]), s.P(q[(t + 1) % n]));
            };
            bool ear_a = ear(0);
            bool ear_b = ear(n - 1);
            if (ear_a && ear_b)
                tip = in_circum(s.P(q[n - 1]), s.P(q[0]), s.P(q[1]), s.P(q[n - 2])) ? n - 1 : 0;
            else if (ear_a)
                tip = 0;
            else if (ear_b)
                tip = n - 1;
            else
                for (std::size_t t = 1; t + 1 < n && tip == n; ++t)
                    if (ear(t)) tip = t;
        }
        if (tip == n) break;   // not a simple polygon: leave the rest open
        add_edge(s, q[(tip + n - 1) % n], q[(tip + 1) % n]);
        diagonals.push_back({q[(tip + n - 1) % n], q[(tip + 1) % n]});
        ++added;
        q.erase(q.begin() + static_cast<long>(tip));
    }
    return added;
}

// The strip's own neighbours of a node, in ring order.
std::vector<int> own_ring(const Seam& s, int id)
{
    std::vector<int> out;
    DCell* c = s.v[static_cast<std::size_t>(id)].cell;
    int net = s.v[static_cast<std::size_t>(id)].net;
    int k = 0;
    for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
        if (l->mark) continue;
        int num = static_cast<const PointRecord*>(l->data)->num;
        out.push_back(net == 1 ? s.id1(num) : s.id2(num));
    }
    return out;
}

// The neighbour after (forward) or before prev in cur's own ring, going
// round; -1 when prev is no neighbour of cur.
int ring_step(const Seam& s, int cur, int prev, bool forward)
{
    // One pass along the ring: its first and last own neighbours, and those
    // either side of prev's first place in it.
    DCell* c = s.v[static_cast<std::size_t>(cur)].cell;
    int net = s.v[static_cast<std::size_t>(cur)].net;
    int first = -1, last = -1, before = -1, after = -1;
    bool found = false;
    int k = 0;
    for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
        if (l->mark) continue;
        int num = static_cast<const PointRecord*>(l->data)->num;
        int id = net == 1 ? s.id1(num) : s.id2(num);
        if (first < 0) first = id;
        if (found && after < 0) after = id;
        if (!found && id == prev) {
            found = true;
            before = last;
        }
        last = id;
    }
    if (!found) return -1;
    if (forward) return after >= 0 ? after : first;
    return before >= 0 ? before : last;
}

double angle_of(const PointRecord* c, const PointRecord* p) { return pt_angle(c, p); }

// Outward direction at hull corner h[k]: the middle of the angle outside
// the hull there.
double outward(const Seam& s, const std::vector<int>& h, std::size_t k)
{
    std::size_t n = h.size();
    const PointRecord* c = s.P(h[k]);
    double a_next = angle_of(c, s.P(h[(k + 1) % n]));
    double a_prev = angle_of(c, s.P(h[(k + n - 1) % n]));
    double ext = a_next - a_prev;
    if (ext <= 0.0) ext += TWO_PI;
    double out = a_prev + ext / 2;
    return out >= TWO_PI ? out - TWO_PI : out;
}

// The strip's own boundary from hull corner h[k], walked with the outside
// on the right (forward: towards h[k + 1]) or on the left (backward:
// towards h[k - 1]). The walk stops at the first point that is a corner of
// the hull, or that it has seen before, or after walk_limit points; the points
// passed are returned, and stop tells where it stopped (-1: no corner).
// It stops as well before a point farther than depth from the hull side's
// line: a notch is a dent in the strip's edge, not a channel through it.
std::vector<int> boundary_walk(const Seam& s, const std::vector<int>& h, const std::vector<char>& corner,
                               std::size_t k, bool forward, double depth, int& stop)
{
    const PointRecord* la = s.P(h[forward ? k : (k + h.size() - 1) % h.size()]);
    const PointRecord* lb = s.P(h[forward ? (k + 1) % h.size() : k]);
    double span = pt_dist(la, lb);
    std::vector<int> path;
    stop = -1;
    int from = h[k];
    const PointRecord* c = s.P(from);
    double out = outward(s, h, k);
    std::vector<int> ring = own_ring(s, from);
    if (ring.empty()) return path;
    // Leave along the first edge from the outward direction: counter-
    // clockwise going forward, clockwise going backward.
    int cur = forward ? ring.front() : ring.back();
    if (forward) {
        for (int id : ring)
            if (angle_of(c, s.P(id)) > out) {
                cur = id;
                break;
            }
    } else {
        for (auto it = ring.rbegin(); it != ring.rend(); ++it)
            if (angle_of(c, s.P(*it)) < out) {
                cur = *it;
                break;
            }
    }
    int prev = from;
    Marks& seen = s.seen;
    seen.clear(s.v.size());
    seen.put(from);
    for (;;) {
        if (corner[static_cast<std::size_t>(cur)]) {
            stop = cur;
            return path;
        }
        if (seen.has(cur) || path.size() > walk_limit) return path;
        if (span > 0.0 && std::fabs(cross_z(la, lb, s.P(cur))) / span > depth) return path;
        seen.put(cur);
        path.push_back(cur);
        const int next = ring_step(s, cur, prev, forward);
        if (next < 0) return path;
        prev = cur;
        cur = next;
    }
}

// --- the seam polygon ---

// The pair's nodes and what the breaklines say of them.
void collect_nodes(Seam& s, const SeamLines* lines)
{
    s.v.reserve(static_cast<std::size_t>(s.t1->count + s.t2->count));
    DCell* c = s.t1->first;
    for (int i = 0; i < s.t1->count; ++i, c = c->next) s.v.push_back({static_cast<PointRecord*>(c->payload), c, 1});
    c = s.t2->first;
    for (int i = 0; i < s.t2->count; ++i, c = c->next) s.v.push_back({static_cast<PointRecord*>(c->payload), c, 2});
    if (!lines) {
        s.on.none(s.v.size());
        return;
    }
    std::vector<const PointRecord*> pts;
    pts.reserve(s.v.size());
    for (const Vert& x : s.v) pts.push_back(x.cell->count > 0 ? x.p : nullptr);
    s.on.assign(breaks_through(pts, *lines));
}

// The strip edges the zipper deleted lie inside their strip's hull, so
// they cross nothing that the seam keeps or gains.
void restore_deleted(Seam& s, const std::vector<DeletedEdge>* deleted)
{
    if (!deleted) return;
    for (const DeletedEdge& d : *deleted) {
        int a = d.net == 1 ? s.id1(d.a) : s.id2(d.a);
        int b = d.net == 1 ? s.id1(d.b) : s.id2(d.b);
        add_edge(s, a, b);
    }
}

// The boundary's segments, which no seam edge may cross; ends holds their
// end points.
std::vector<Seg> boundary_segments(const SeamLines* lines, std::vector<PointRecord>& ends)
{
    std::vector<Seg> out;
    if (!lines) return out;
    ends.clear();
    ends.reserve(2 * lines->boundary.size());
    for (const LineSeg& g : lines->boundary) {
        ends.push_back(PointRecord{g.ax, g.ay, 0, 0});
        ends.push_back(PointRecord{g.bx, g.by, 0, 0});
    }
    for (std::size_t i = 0; i + 1 < ends.size(); i += 2) out.push_back({&ends[i], &ends[i + 1]});
    return out;
}

// The square of the length of the edge p-q.
inline double dist2(const PointRecord* p, const void* q)
{
    const PointRecord* r = static_cast<const PointRecord*>(q);
    double dx = p->x - r->x;
    double dy = p->y - r->y;
    return dx * dx + dy * dy;
}

inline bool names_own_rec(DCellTable* net, const void* data)
{
    int num = static_cast<const PointRecord*>(data)->num;
    return num >= 0 && num < net->count && cell_at(net, num)->payload == data;
}

// The length that sorting would put at position size / 2. Lengths are
// finite numbers >= 0, whose bit patterns sort as the numbers do: they are
// counted by their top 16 bits, and only those of the bucket that holds the
// middle one are gathered and ranked. Any other: all are ranked.
double middle_length(double* v, std::size_t n, std::vector<double>& bucket)
{
    std::size_t m = n / 2;
    // Few lengths are ranked at once, for less than counting them costs.
    if (n < (1u << 15)) {
        std::nth_element(v, v + m, v + n);
        return v[m];
    }
    std::vector<std::uint32_t> count(1u << 16, 0);
    auto top = [](double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        return static_cast<std::uint32_t>(u >> 48);
    };
    bool plain = true;
    for (std::size_t i = 0; i < n; ++i) {
        double d = v[i];
        std::uint32_t t = top(d);
        plain = plain && t < 0x7ff0;   // not negative, not infinite or NaN
        ++count[t];
    }
    if (!plain) {
        std::nth_element(v, v + m, v + n);
        return v[m];
    }
    std::size_t below = 0;
    std::uint32_t b = 0;
    while (below + count[b] <= m) below += count[b++];
    bucket.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (top(v[i]) == b) bucket.push_back(v[i]);
    std::size_t r = m - below;
    std::nth_element(bucket.begin(), bucket.begin() + static_cast<long>(r), bucket.end());
    return bucket[r];
}

// Edges that stay as they are: the strips' own, T1's links to the strip
// before. Also fixes how deep a notch may be. zipper, when given, gets the
// zipper's cross edges from T1's side (they are in both rings), in T1's
// node and ring order. The rings are read once into
// flat tables, where the test for an edge's link back is a short scan.
void fix_edges(Seam& s, const std::vector<Seg>& bounds, std::vector<IdEdge>* zipper = nullptr)
{
    Scratch& w = scratch();
    // Written in place, without a check for room at each link.
    std::vector<std::uint32_t> start(s.v.size() + 1);
    std::size_t links = 0;
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        start[i] = static_cast<std::uint32_t>(links);
        links += static_cast<std::size_t>(std::max<int>(s.v[i].cell->count, 0));
    }
    start[s.v.size()] = static_cast<std::uint32_t>(links);
    // Every node's ring, flat: what its links point at and their marks (all
    // written before they are read).
    std::unique_ptr<const void*[]> ring_data(new const void*[links]);
    std::unique_ptr<uint8_t[]> ring_mark(new uint8_t[links]);
    std::unique_ptr<double[]> length_of(new double[links]);
    const void** data = ring_data.get();
    uint8_t* mark = ring_mark.get();
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        DCell* n = s.v[i].cell;
        std::uint32_t at = start[i];
        int k = 0;
        for (DLink* l = n->first; l && k < n->count; l = l->next, ++k, ++at) {
            data[at] = l->data;
            mark[at] = l->mark;
        }
        // A ring shorter than its count (no such ring is made) ends early.
        for (; at < start[i + 1]; ++at) {
            data[at] = nullptr;
            mark[at] = 0;
        }
    }
    RingBacks backs(start.data(), data, links);
    // An edge of a strip is filed once for its two links, so room for a
    // little over half the links serves: it grows, node by node, where it
    // would not.
    w.fixed.make_room(links / 2 + links / 16 + 64);
    EdgeGrid::Ends* fixed = w.fixed.edge_room();
    char* both = w.fixed.both_room();
    double* lengths = length_of.get();
    std::size_t n_fixed = 0, n_len = 0;
    bool numbers = true;   // no square is NaN
    EdgeGrid::Box box{};
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        if (n_fixed + (start[i + 1] - start[i]) > w.fixed.room()) {
            w.fixed.grow_room(std::max(2 * w.fixed.room(), n_fixed + (start[i + 1] - start[i])), n_fixed);
            fixed = w.fixed.edge_room();
            both = w.fixed.both_room();
        }
        const PointRecord* p = s.v[i].p;
        DCellTable* own = s.v[i].net == 1 ? s.t1 : s.t2;
        DCellTable* other = s.v[i].net == 1 ? s.t2 : s.t1;
        for (std::uint32_t k = start[i]; k < start[i + 1]; ++k) {
            const void* d = data[k];
            if (!d) continue;
            if (mark[k] && names_own_rec(other, d)) {   // a zipper edge
                if (zipper && s.v[i].net == 1) {
                    zipper->push_back({static_cast<int>(i), s.id2(static_cast<const PointRecord*>(d)->num)});
                    s.cross_ends.push_back(static_cast<int>(i));
                }
                continue;
            }
            const double len2 = dist2(p, d);
            lengths[n_len++] = len2;
            numbers = numbers && !std::isnan(len2);
            // An edge of the strip is in both its rings: it is filed once,
            // from its lower end, for both directions.
            bool pair = false;
            if (names_own_rec(own, d)) {
                int num = static_cast<const PointRecord*>(d)->num;
                int j = s.v[i].net == 1 ? s.id1(num) : s.id2(num);
                bool back = backs.holds(i, k, static_cast<std::size_t>(j), p);
                if (back && j < static_cast<int>(i)) continue;
                pair = back && j > static_cast<int>(i);
            }
            const PointRecord* q = static_cast<const PointRecord*>(d);
            if (n_fixed == 0) box.start(p);
            box.take(p);
            box.take(q);
            fixed[n_fixed] = {p, q};
            both[n_fixed] = pair ? 1 : 0;
            ++n_fixed;
        }
    }
    // The rings' flat copies are done with, and the lengths once their
    // middle is found: they go before the grids take their room, so that a
    // seam holds less at once.
    ring_data.reset();
    ring_mark.reset();
    backs.release();
    std::vector<std::uint32_t>().swap(start);
    if (n_len > 0) {
        // The square root is monotone, so the middle length is the root of
        // the middle square; a square that is no number (NaN) has no place
        // in that order, and then the lengths themselves are ranked.
        if (numbers) {
            s.depth = notch_depth_edges * std::sqrt(middle_length(lengths, n_len, w.bucket));
        } else {
            for (std::size_t i = 0; i < n_len; ++i) lengths[i] = std::sqrt(lengths[i]);
            s.depth = notch_depth_edges * middle_length(lengths, n_len, w.bucket);
        }
    }
    length_of.reset();
    std::vector<double>().swap(w.bucket);
    w.fixed.set_ends_on(false);
    w.fixed.index_written(n_fixed, &box);
    s.fixed = &w.fixed;
    w.bounds.set_ends_on(true);
    w.bounds.set_edges(bounds);
    s.bounds = &w.bounds;
}

// The seam's edges that cross the boundary go: the ground outside is no
// part of the site. The strips' own edges cross none. Returns how many.
int cut_at_boundary(Seam& s)
{
    // Without a boundary nothing crosses one.
    if (s.bounds->empty()) return 0;
    std::vector<IdEdge> out;
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        DCell* c = s.v[i].cell;
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            int j = s.id_of(l);
            if (j > static_cast<int>(i) && s.bounds->crosses(s.v[i].p, pt(l))) out.push_back({static_cast<int>(i), j});
        }
    }
    for (const IdEdge& e : out) remove_edge(s, e.first, e.second);
    return static_cast<int>(out.size());
}

// The fixed edges do not change while a seam is closed, so the answer for
// a segment holds for the whole seam; long segments (hull sides, the
// mouths of notches) are asked more than once and cost the most, so their
// answers are kept.
bool crosses_fixed(const Seam& s, int a, int b)
{
    if (pt_dist(s.P(a), s.P(b)) <= 2.0 * s.depth) return s.fixed->crosses(s.P(a), s.P(b));
    std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    auto it = s.crossed.find(key);
    if (it != s.crossed.end()) return it->second;
    bool c = s.fixed->crosses(s.P(a), s.P(b));
    s.crossed.emplace(key, c);
    return c;
}

// The points of a network that have an edge, in id order.
void live_keys(const Seam& s, int net, std::vector<Key>& out)
{
    out.clear();
    int n = net == 1 ? s.t1->count : s.t2->count;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int id = net == 1 ? s.id1(i) : s.id2(i);
        if (s.C(id)->count > 0) out.push_back({s.P(id)->x, s.P(id)->y, id, s.P(id)});
    }
}

// The live nodes of both strips filed in buckets along the strips' length
// (y for cut axis 0, x for 1), so that a notch's test looks only at the
// nodes level with it. Bucket numbers grow with the coordinate.
struct NodeIndex {
    bool by_y = true;
    double lo = 0.0, scale = 0.0;
    int n = 1;
    std::vector<std::uint32_t> start, fill;
    std::vector<int> ids;
    struct At {
        double x, y;
        int id;
        int net;
    };
    std::vector<At> at;   // ids' places, in bucket order
    int bucket(double c) const
    {
        double t = (c - lo) * scale;
        if (!(t > 0.0)) return 0;
        if (t >= n) return n - 1;
        return std::min(static_cast<int>(t), n - 1);
    }
};

// The seam polygon's tables, made anew with each polygon; they live as
// long as the fill, like Scratch.
struct PolyScratch {
    NodeIndex nodes;
    std::vector<Key> keys;
    std::vector<int> node_order;
};

thread_local PolyScratch* polygon_work = nullptr;

PolyScratch& poly_scratch() { return *polygon_work; }

void index_nodes(const Seam& s, NodeIndex& ix)
{
    ix.by_y = s.axis == 0;
    ix.ids.clear();
    ix.ids.reserve(s.v.size());
    double lo = 0.0, hi = 0.0;
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        if (s.v[i].cell->count == 0) continue;
        double c = ix.by_y ? s.v[i].p->y : s.v[i].p->x;
        if (ix.ids.empty() || c < lo) lo = c;
        if (ix.ids.empty() || c > hi) hi = c;
        ix.ids.push_back(static_cast<int>(i));
    }
    ix.n = std::max<int>(1, static_cast<int>(ix.ids.size() / 4));
    ix.lo = lo;
    ix.scale = hi > lo ? ix.n / (hi - lo) : 0.0;
    ix.start.assign(static_cast<std::size_t>(ix.n) + 1, 0);
    for (int id : ix.ids) ++ix.start[static_cast<std::size_t>(ix.bucket(ix.by_y ? s.P(id)->y : s.P(id)->x)) + 1];
    for (std::size_t b = 1; b < ix.start.size(); ++b) ix.start[b] += ix.start[b - 1];
    ix.fill.assign(ix.start.begin(), ix.start.end() - 1);
    std::vector<int>& sorted = poly_scratch().node_order;
    sorted.resize(ix.ids.size());
    for (int id : ix.ids) sorted[ix.fill[static_cast<std::size_t>(ix.bucket(ix.by_y ? s.P(id)->y : s.P(id)->x))]++] = id;
    ix.ids.swap(sorted);
    ix.at.clear();
    ix.at.reserve(ix.ids.size());
    for (int id : ix.ids) ix.at.push_back({s.P(id)->x, s.P(id)->y, id, s.net(id)});
}


struct Bridges {
    int a_lo, b_lo;   // T1 to T2, counter-clockwise on the common hull
    int a_hi, b_hi;   // back from T2 to T1
};

// The two bridges of the common hull u. Strips that are not apart have no
// such pair: false.
bool common_bridges(const Seam& s, const std::vector<int>& u, Bridges& br)
{
    int lo = -1, hi = -1;
    for (std::size_t i = 0; i < u.size(); ++i) {
        int a = u[i], b = u[(i + 1) % u.size()];
        if (s.net(a) == 1 && s.net(b) == 2) {
            if (lo >= 0) return false;
            lo = static_cast<int>(i);
        } else if (s.net(a) == 2 && s.net(b) == 1) {
            if (hi >= 0) return false;
            hi = static_cast<int>(i);
        }
    }
    if (lo < 0 || hi < 0) return false;
    br.a_lo = u[static_cast<std::size_t>(lo)];
    br.b_lo = u[(static_cast<std::size_t>(lo) + 1) % u.size()];
    br.b_hi = u[static_cast<std::size_t>(hi)];
    br.a_hi = u[(static_cast<std::size_t>(hi) + 1) % u.size()];
    return true;
}

// The sides of a long ring filed by bands of y, for the test whether a
// point lies in it: the sides that a level line at the point's y meets
// (one end at or below it, the other above) are all in the point's band,
// and those are the only ones that change the answer. Side a runs from
// ring[a - 1] (the last corner for a = 0) to ring[a].
struct RingBands {
    bool ready = false;
    int n = 1;
    double lo = 0.0, scale = 0.0;
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> side;
    int at(double y) const
    {
        double t = (y - lo) * scale;
        if (!(t > 0.0)) return 0;
        if (t >= n) return n - 1;
        return static_cast<int>(t);
    }
    void file(const std::vector<const PointRecord*>& ring, double y0, double y1)
    {
        ready = true;
        n = static_cast<int>(std::min<std::size_t>(ring.size() / 4, 1024));
        lo = y0;
        scale = y1 > y0 ? n / (y1 - y0) : 0.0;
        start.assign(static_cast<std::size_t>(n) + 1, 0);
        auto span = [&](std::size_t a, int& k0, int& k1) {
            std::size_t b = a == 0 ? ring.size() - 1 : a - 1;
            k0 = at(std::min(ring[a]->y, ring[b]->y));
            k1 = at(std::max(ring[a]->y, ring[b]->y));
        };
        for (std::size_t a = 0; a < ring.size(); ++a) {
            int k0, k1;
            span(a, k0, k1);
            for (int k = k0; k <= k1; ++k) ++start[static_cast<std::size_t>(k) + 1];
        }
        for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        side.resize(start.back());
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t a = 0; a < ring.size(); ++a) {
            int k0, k1;
            span(a, k0, k1);
            for (int k = k0; k <= k1; ++k) side[fill[static_cast<std::size_t>(k)]++] = static_cast<std::uint32_t>(a);
        }
    }
};

// A notch is followed only when nothing lies in it: no point of either
// strip (a piece of the strip cut off by a boundary may sit there) and no
// edge or line across its mouth. The caller has found the mouth clear.
// net: only that strip's points are looked at (a notch whose ring lies in
// the strip's window meets the other strip's points on the window's edge
// at most, where a vertex placed on a breakline has its other copy).
bool empty_notch(const Seam& s, int from, int to, const std::vector<int>& path, int net = 0)
{
    std::vector<const PointRecord*> ring;
    ring.push_back(s.P(from));
    for (int id : path) ring.push_back(s.P(id));
    ring.push_back(s.P(to));
    double x0 = ring[0]->x, x1 = x0, y0 = ring[0]->y, y1 = y0;
    for (const PointRecord* p : ring) {
        x0 = std::min(x0, p->x);
        x1 = std::max(x1, p->x);
        y0 = std::min(y0, p->y);
        y1 = std::max(y1, p->y);
    }
    Marks& mine = s.mine;
    mine.clear(s.v.size());
    mine.put(from);
    mine.put(to);
    for (int id : path) mine.put(id);
    // Only the live nodes level with the ring's box can lie in it.
    const NodeIndex& ix = poly_scratch().nodes;
    RingBands bands;
    int b0 = ix.bucket(ix.by_y ? y0 : x0), b1 = ix.bucket(ix.by_y ? y1 : x1);
    for (std::uint32_t k = ix.start[static_cast<std::size_t>(b0)]; k < ix.start[static_cast<std::size_t>(b1) + 1]; ++k) {
        const NodeIndex::At& n = ix.at[k];
        if (n.x < x0 || n.x > x1 || n.y < y0 || n.y > y1) continue;
        std::size_t i = static_cast<std::size_t>(n.id);
        if (mine.has(n.id) || s.v[i].cell->count == 0 || (net && n.net != net)) continue;
        const PointRecord* p = s.v[i].p;
        bool inside = false;
        auto cross = [&](std::size_t a) {
            std::size_t b = a == 0 ? ring.size() - 1 : a - 1;
            const PointRecord *pa = ring[a], *pb = ring[b];
            if ((pa->y > p->y) != (pb->y > p->y) && p->x < (pb->x - pa->x) * (p->y - pa->y) / (pb->y - pa->y) + pa->x)
                inside = !inside;
        };
        if (ring.size() < 32) {
            for (std::size_t a = 0; a < ring.size(); ++a) cross(a);
        } else {
            if (!bands.ready) bands.file(ring, y0, y1);
            const int k = bands.at(p->y);
            for (std::uint32_t e = bands.start[static_cast<std::size_t>(k)]; e < bands.start[static_cast<std::size_t>(k) + 1];
                 ++e)
                cross(bands.side[e]);
        }
        if (!inside) continue;
        // The other strip's copy of a corner of the ring (a vertex placed on
        // a breakline at the window's edge) lies on the ring, not in it.
        bool on_ring = false;
        for (const PointRecord* q : ring) on_ring = on_ring || same_place(p, q);
        if (!on_ring) return false;
    }
    return true;
}

// The notch behind hull side h[k] - h[k + 1]: the strip's boundary from
// one corner to the other. Where the corners lie on different pieces of
// the strip (a boundary cut parts them), each piece's boundary is followed
// as far as a straight jump across to the other still leaves the notch
// empty.
std::vector<int> notch_of(const Seam& s, const std::vector<int>& h, std::size_t k, const std::vector<char>& corner)
{
    int from = h[k], to = h[(k + 1) % h.size()];
    // An edge across the mouth fills every notch behind it: none is
    // followed.
    if (crosses_fixed(s, from, to)) return {};
    int stop;
    std::vector<int> fw = boundary_walk(s, h, corner, k, true, s.depth, stop);
    if (stop == to && empty_notch(s, from, to, fw)) return fw;
    std::vector<int> bw = boundary_walk(s, h, corner, (k + 1) % h.size(), false, s.depth, stop);
    // Longest stretch of the first piece, then of the second.
    std::size_t j = fw.size();
    std::vector<int> path;
    for (; j > 0; --j) {
        path.assign(fw.begin(), fw.begin() + static_cast<long>(j));
        if (!crosses_fixed(s, fw[j - 1], to) && empty_notch(s, from, to, path)) break;
    }
    Marks& used = s.used;
    // The first piece may go on past the last point that jumps to the far
    // corner (the strip's ground beyond a boundary cut that parts the
    // pieces is in the way, or no more than the first point jumps at all):
    // a jump from farther along the first piece to one along the second,
    // so that the notch is followed on both sides of the cut.
    int tries = 0;
    for (std::size_t jf = fw.size(); jf > std::max<std::size_t>(j, 1); --jf)
        for (std::size_t m = bw.size(); m > 0 && tries < jump_tries; --m, ++tries) {
            used.clear(s.v.size());
            for (std::size_t t = 0; t < jf; ++t) used.put(fw[t]);
            bool clean = true;
            for (std::size_t t = 0; t < m && clean; ++t) clean = !used.has(bw[t]);
            if (!clean || crosses_fixed(s, fw[jf - 1], bw[m - 1])) continue;
            std::vector<int> trial(fw.begin(), fw.begin() + static_cast<long>(jf));
            for (std::size_t t = m; t > 0; --t) trial.push_back(bw[t - 1]);
            if (empty_notch(s, from, to, trial)) return trial;
        }
    path.assign(fw.begin(), fw.begin() + static_cast<long>(j));
    int jump = j > 0 ? fw[j - 1] : from;
    used.clear(s.v.size());
    for (int id : path) used.put(id);
    for (std::size_t m = bw.size(); m > 0; --m) {
        if (used.has(bw[m - 1])) continue;
        std::vector<int> trial(path);
        for (std::size_t t = m; t > 0; --t) trial.push_back(bw[t - 1]);
        bool clean = true;
        for (std::size_t t = 0; t < m && clean; ++t) clean = !used.has(bw[t]);
        if (clean && !crosses_fixed(s, jump, bw[m - 1]) && empty_notch(s, from, to, trial)) return trial;
    }
    return path;
}

// The facing side of hull h from corner from to corner to (counter-
// clockwise). Each hull side that is no edge of the strip spans a notch
// of its boundary: the side follows the notch, so that the seam is closed
// up to the strip's own triangles. Empty when from or to is no corner.
std::vector<int> facing_side(const Seam& s, const std::vector<int>& h, int from, int to, std::vector<char>& on_side)
{
    std::vector<int> out;
    auto it = std::find(h.begin(), h.end(), from);
    if (it == h.end() || std::find(h.begin(), h.end(), to) == h.end()) return out;
    // The corners of h, where a walk along the strip's boundary stops.
    std::vector<char> corner(s.v.size(), 0);
    for (int id : h) corner[static_cast<std::size_t>(id)] = 1;
    std::size_t i = static_cast<std::size_t>(it - h.begin());
    for (std::size_t n = 0; n < h.size(); ++n, i = (i + 1) % h.size()) {
        out.push_back(h[i]);
        on_side[static_cast<std::size_t>(h[i])] = 1;
        if (h[i] == to) break;
        int next = h[(i + 1) % h.size()];
        if (own_edge(s, h[i], next)) continue;
        std::vector<int> notch = notch_of(s, h, i, corner);
        bool fresh = true;
        for (int id : notch) fresh = fresh && !on_side[static_cast<std::size_t>(id)];
        if (!fresh) continue;
        for (int id : notch) {
            out.push_back(id);
            on_side[static_cast<std::size_t>(id)] = 1;
        }
    }
    if (out.back() != to) out.clear();
    return out;
}

struct Run {
    std::size_t from = 0, to = 0;   // positions of the run's first and last point
};

// The longest stretch of a side whose steps cross no fixed edge.
Run free_run(const Seam& s, const std::vector<int>& chain)
{
    Run best;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (crosses_fixed(s, chain[i], chain[i + 1])) {
            start = i + 1;
            continue;
        }
        if (i + 1 - start > best.to - best.from) {
            best.from = start;
            best.to = i + 1;
        }
    }
    return best;
}

inline bool crossing(const SegBox& p, const PointRecord* q1, const PointRecord* q2)
{
    return !apart(p, SegBox(q1, q2)) && seg_crossing(p.a, p.b, q1, q2);
}

bool bridge_ok(const Seam& s, const std::vector<int>& A, const std::vector<int>& B, const Run& ra, const Run& rb,
               std::size_t i, std::size_t j)
{
    if (crosses_fixed(s, A[i], B[j])) return false;
    SegBox pq(s.P(A[i]), s.P(B[j]));
    for (std::size_t k = ra.from; k < ra.to; ++k)
        if (crossing(pq, s.P(A[k]), s.P(A[k + 1]))) return false;
    for (std::size_t k = rb.from; k < rb.to; ++k)
        if (crossing(pq, s.P(B[k]), s.P(B[k + 1]))) return false;
    return true;
}

// The first pair from one end, by distance in steps, that crosses nothing.
bool find_bridge(const Seam& s, const std::vector<int>& A, const std::vector<int>& B, const Run& ra, const Run& rb,
                 bool from_lo, std::size_t& bi, std::size_t& bj)
{
    std::size_t na = ra.to - ra.from, nb = rb.to - rb.from;
    int tried = 0;
    for (std::size_t d = 0; d <= na + nb; ++d)
        for (std::size_t da = 0; da <= d && da <= na; ++da) {
            std::size_t db = d - da;
            if (db > nb) continue;
            std::size_t i = from_lo ? ra.from + da : ra.to - da;
            std::size_t j = from_lo ? rb.from + db : rb.to - db;
            if (bridge_ok(s, A, B, ra, rb, i, j)) {
                bi = i;
                bj = j;
                return true;
            }
            if (++tried > bridge_tries) return false;
        }
    return false;
}

// Where a strip is narrow the common hull reaches round its end, over
// ground that the seam before has filled already (T1's links to the strip
// before it), past another strip edge, or outside the boundary. The
// polygon keeps to the longest stretch of each side that crosses nothing,
// and its bridges are the first pairs from either end that cross nothing.
// Both sides run from the lo bridge; false when nothing is left.
bool trim_sides(const Seam& s, std::vector<int>& A, std::vector<int>& B)
{
    Run ra = free_run(s, A), rb = free_run(s, B);
    std::size_t ilo, jlo, ihi, jhi;
    if (!find_bridge(s, A, B, ra, rb, true, ilo, jlo) || !find_bridge(s, A, B, ra, rb, false, ihi, jhi)) return false;
    if (ilo > ihi || jlo > jhi) return false;
    A = std::vector<int>(A.begin() + static_cast<long>(ilo), A.begin() + static_cast<long>(ihi) + 1);
    B = std::vector<int>(B.begin() + static_cast<long>(jlo), B.begin() + static_cast<long>(jhi) + 1);
    return true;
}

// Attempts at one notch's jumps (see reach_end).
constexpr int reach_tries = 64;

// The strip's boundary walked from e, with the outside on the right
// (forward) or on the left, leaving e along first. The walk ends before
// target (reached set), before a point of the polygon (on) or a point
// passed already, or after walk_limit points; the points passed.
std::vector<int> walk_from(const Seam& s, int e, int first, bool forward, int target, const std::vector<char>& on,
                           bool& reached)
{
    std::vector<int> path;
    reached = false;
    Marks& seen = s.seen;
    seen.clear(s.v.size());
    seen.put(e);
    int prev = e, cur = first;
    for (;;) {
        if (cur == target) {
            reached = true;
            return path;
        }
        if (seen.has(cur) || on[static_cast<std::size_t>(cur)] || path.size() > walk_limit) return path;
        seen.put(cur);
        path.push_back(cur);
        const int next = ring_step(s, cur, prev, forward);
        if (next < 0) return path;
        prev = cur;
        cur = next;
    }
}

// The gap of e's own ring that the direction to place runs out through:
// from x counter-clockwise to y. False when there is none.
bool gap_towards(const Seam& s, int e, const PointRecord& place, int& x, int& y)
{
    std::vector<int> ring = own_ring(s, e);
    if (ring.size() < 2) return false;
    const PointRecord* pe = s.P(e);
    for (std::size_t k = 0; k < ring.size(); ++k) {
        int p = ring[k], q = ring[(k + 1) % ring.size()];
        int tp = turn(pe, s.P(p), &place), tq = turn(pe, &place, s.P(q));
        bool wide = turn(pe, s.P(p), s.P(q)) <= 0;   // half a turn or more
        if (wide ? (tp > 0 || tq > 0) : (tp > 0 && tq > 0)) {
            x = p;
            y = q;
            return true;
        }
    }
    return false;
}

// The end e of a forced segment, when it is not on the side yet, is taken
// into it. The vertex taken out left a notch in e's strip, which the side's
// step u-w that the piece from e to the vertex's place runs through spans
// (the notch may be deeper than notch_of follows). e lies on the strip's
// boundary, the piece leaving it through the outside; the boundary is
// walked from e towards u and towards w, and the side follows it from u
// round e to w, jumping straight to u or w from as far along each walk as
// the jump crosses no edge that stays, where nothing lies in the notch so
// cut off. left: the strip lies left of the side's steps (T1's side; T2's
// runs the other way round).
void reach_end(const Seam& s, std::vector<int>& side, bool left, int e, const PointRecord& place,
               std::vector<char>& on)
{
    if (on[static_cast<std::size_t>(e)]) return;
    const PointRecord* pe = s.P(e);
    std::size_t i = 0;
    int u = -1, w = -1;
    for (; i + 1 < side.size(); ++i) {
        u = side[i];
        w = side[i + 1];
        if (!left) std::swap(u, w);
        const PointRecord *pu = s.P(u), *pw = s.P(w);
        if (turn(pu, pw, pe) == 1 && turn(pu, pw, &place) != 1 && turn(pe, &place, pu) * turn(pe, &place, pw) <= 0)
            break;
    }
    int x, y;
    if (i + 1 >= side.size() || !gap_towards(s, e, place, x, y)) return;
    bool to_w, to_u;
    std::vector<int> fw = walk_from(s, e, y, true, w, on, to_w);
    std::vector<int> bw = walk_from(s, e, x, false, u, on, to_u);
    int tries = 0;
    for (std::size_t jb = bw.size() + 1; jb-- > 0;) {
        int from_u = jb > 0 ? bw[jb - 1] : e;
        if (!(to_u && jb == bw.size()) && crosses_fixed(s, from_u, u)) continue;
        for (std::size_t jf = fw.size() + 1; jf-- > 0;) {
            int to_end = jf > 0 ? fw[jf - 1] : e;
            if (!(to_w && jf == fw.size()) && crosses_fixed(s, to_end, w)) continue;
            std::vector<int> path(bw.rend() - static_cast<long>(jb), bw.rend());
            path.push_back(e);
            path.insert(path.end(), fw.begin(), fw.begin() + static_cast<long>(jf));
            if (empty_notch(s, u, w, path, s.net(e))) {
                if (!left) std::reverse(path.begin(), path.end());
                for (int id : path) on[static_cast<std::size_t>(id)] = 1;
                side.insert(side.begin() + static_cast<long>(i) + 1, path.begin(), path.end());
                return;
            }
            if (++tries >= reach_tries) return;
        }
    }
}

// The seam polygon's two sides, T1's and T2's, both from the lo bridge to
// the hi bridge; false when the strips leave none.
bool seam_polygon(const Seam& s, std::vector<int>& A, std::vector<int>& B)
{
    PolyScratch& w = poly_scratch();
    index_nodes(s, w.nodes);
    live_keys(s, 1, w.keys);
    std::vector<int> h1 = hull_of_keys(w.keys);
    live_keys(s, 2, w.keys);
    std::vector<int> h2 = hull_of_keys(w.keys);
    if (h1.empty() || h2.empty()) return false;
    std::vector<int> both(h1);
    both.insert(both.end(), h2.begin(), h2.end());
    Bridges br;
    if (!common_bridges(s, hull_of(s, both), br)) return false;
    // T1's hull counter-clockwise from a_lo to a_hi, T2's from b_hi to b_lo,
    // turned round so that both run from the lo bridge.
    std::vector<char> on_side(s.v.size(), 0);
    A = facing_side(s, h1, br.a_lo, br.a_hi, on_side);
    B = facing_side(s, h2, br.b_hi, br.b_lo, on_side);
    if (A.empty() || B.empty()) return false;
    std::reverse(B.begin(), B.end());
    if (!trim_sides(s, A, B)) return false;
    if (s.reach.empty()) return true;
    std::vector<char> on(s.v.size(), 0);
    for (int id : A) on[static_cast<std::size_t>(id)] = 1;
    for (int id : B) on[static_cast<std::size_t>(id)] = 1;
    for (const auto& [e, place] : s.reach) reach_end(s, s.net(e) == 1 ? A : B, s.net(e) == 1, e, place, on);
    return true;
}

// --- cutting the polygon ---

// A cut of the polygon from side point A[i] to side point B[j]; a pinch is
// a place both strips share, which cuts without an edge.
struct Cut {
    int i, j;
    bool pinch;
};

struct Polygon {
    std::vector<int> A, B;
    std::vector<int> pos;      // position of an id on its side, or -1
    std::vector<IdEdge> sides;
    std::unique_ptr<EdgeGrid> side_grid;   // the sides, for crossing tests
};

Polygon make_polygon(const Seam& s, std::vector<int> A, std::vector<int> B)
{
    Polygon g{std::move(A), std::move(B), std::vector<int>(s.v.size(), -1), {}, nullptr};
    for (std::size_t i = 0; i < g.A.size(); ++i) g.pos[static_cast<std::size_t>(g.A[i])] = static_cast<int>(i);
    for (std::size_t i = 0; i < g.B.size(); ++i) g.pos[static_cast<std::size_t>(g.B[i])] = static_cast<int>(i);
    for (std::size_t i = 0; i + 1 < g.A.size(); ++i) g.sides.push_back({g.A[i], g.A[i + 1]});
    for (std::size_t i = 0; i + 1 < g.B.size(); ++i) g.sides.push_back({g.B[i], g.B[i + 1]});
    g.sides.push_back({g.A.front(), g.B.front()});
    g.sides.push_back({g.A.back(), g.B.back()});
    std::vector<Seg> segs;
    segs.reserve(g.sides.size());
    for (const IdEdge& e : g.sides) segs.push_back({s.P(e.first), s.P(e.second)});
    g.side_grid = std::make_unique<EdgeGrid>(std::move(segs));
    return g;
}

// The cuts made so far, and which a new one may join: cuts that cross in
// order along the two sides cross in the plane. Each cut goes in only when
// it crosses none in order, so that, sorted by their place on A (then on
// B), the cuts never go back along B: the first one past a new cut's place
// on A has the least place on B of all past it, the last one short of it
// the greatest of all short of it.
class CutChain {
public:
    void add(const Cut& c)
    {
        cuts_.push_back(c);
        auto at = std::upper_bound(sorted_.begin(), sorted_.end(), c,
                                   [](const Cut& x, const Cut& y) { return x.i < y.i || (x.i == y.i && x.j < y.j); });
        sorted_.insert(at, c);
    }
    // True when c crosses no cut in order.
    bool in_order(const Cut& c) const
    {
        auto past = std::upper_bound(sorted_.begin(), sorted_.end(), c.i, [](int i, const Cut& k) { return i < k.i; });
        if (past != sorted_.end() && c.j > past->j) return false;
        auto shy = std::lower_bound(sorted_.begin(), sorted_.end(), c.i, [](const Cut& k, int i) { return k.i < i; });
        if (shy != sorted_.begin() && c.j < std::prev(shy)->j) return false;
        return true;
    }
    const Cut& back() const { return cuts_.back(); }
    // The cuts in the order they were made.
    std::vector<Cut> take() { return std::move(cuts_); }

private:
    std::vector<Cut> cuts_;
    std::vector<Cut> sorted_;
};

// The cuts that are edges, for clean_cut's test that a new cut crosses
// none: filed in buckets along the seam (y for cut axis 0, x for 1), where
// they lie side by side. A filed cut whose buckets the new cut's box (along
// y widened by a millionth of the polygon's extent) does not reach lies
// apart from it along that axis, so that apart says so for certain, and the
// pair is not looked at: both boxes are no more than the polygon's extent
// across, and both cuts are longer than two millionths of it (a shorter
// cut is looked at with every new one, as is an upright one filed along x,
// which apart may not pass over when the new cut is upright too). Along y
// apart asks as well that the gap be wide against the new cut's slope; a
// new cut too steep for the widened box to ensure that, or too short, is
// tested against every cut.
class CutBoxes {
public:
    CutBoxes(const Seam& s, const Polygon& g) : along_y_(s.axis == 0)
    {
        bool first = true;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0, big = 0;
        for (const std::vector<int>* side : {&g.A, &g.B})
            for (int id : *side) {
                const PointRecord* p = s.P(id);
                if (first) {
                    x0 = x1 = p->x;
                    y0 = y1 = p->y;
                    first = false;
                }
                x0 = std::min(x0, p->x);
                x1 = std::max(x1, p->x);
                y0 = std::min(y0, p->y);
                y1 = std::max(y1, p->y);
                big = std::max(big, std::max(std::fabs(p->x), std::fabs(p->y)));
            }
        extent_ = std::max(x1 - x0, y1 - y0);
        filing_ = !first && extent_ > 0.0 && std::isfinite(extent_) && std::isfinite(big) && extent_ * 1e6 >= big;
        if (!filing_) return;
        widen_ = 1e-6 * extent_;
        lo_ = along_y_ ? y0 : x0;
        double hi = along_y_ ? y1 : x1;
        n_ = static_cast<int>(std::clamp<std::size_t>((g.A.size() + g.B.size()) / 2, 1, 1u << 16));
        scale_ = hi > lo_ ? n_ / (hi - lo_) : 0.0;
        bucket_.resize(static_cast<std::size_t>(n_));
    }

    void add(const SegBox& b)
    {
        const int k = static_cast<int>(all_.size());
        all_.push_back(b);
        if (!filing_) return;
        if (!long_enough(b) || (!along_y_ && b.a->x == b.b->x)) {
            always_.push_back(k);
            return;
        }
        int b0 = along_y_ ? at(b.y0) : at(b.x0), b1 = along_y_ ? at(b.y1) : at(b.x1);
        for (int i = b0; i <= b1; ++i) bucket_[static_cast<std::size_t>(i)].push_back(k);
    }

    // True when ab crosses one of the cuts: apart says nothing for the pair
    // and seg_crossing finds the crossing.
    bool crosses(const SegBox& ab) const
    {
        auto hit = [&](const SegBox& k) { return !apart(ab, k) && seg_crossing(ab.a, ab.b, k.a, k.b); };
        bool by_bucket = filing_ && long_enough(ab);
        double w = 0.0;
        if (by_bucket && along_y_ && ab.a->x != ab.b->x) {
            w = widen_;
            by_bucket = 8e-9 * (ab.dx * ab.dx + ab.dy * ab.dy) < w * std::fabs(ab.dx);
        }
        if (!by_bucket) {
            for (const SegBox& k : all_)
                if (hit(k)) return true;
            return false;
        }
        for (int k : always_)
            if (hit(all_[static_cast<std::size_t>(k)])) return true;
        int b0 = along_y_ ? at(ab.y0 - w) : at(ab.x0), b1 = along_y_ ? at(ab.y1 + w) : at(ab.x1);
        for (int i = b0; i <= b1; ++i)
            for (int k : bucket_[static_cast<std::size_t>(i)])
                if (hit(all_[static_cast<std::size_t>(k)])) return true;
        return false;
    }

private:
    bool long_enough(const SegBox& b) const { return b.l >= 2e-6 * extent_; }
    // The bucket of a coordinate; monotone, clamped to the buckets.
    int at(double v) const
    {
        double t = (v - lo_) * scale_;
        if (!(t > 0.0)) return 0;
        if (t >= n_) return n_ - 1;
        return std::min(static_cast<int>(t), n_ - 1);
    }

    bool along_y_;
    bool filing_ = false;
    double extent_ = 0.0, widen_ = 0.0, lo_ = 0.0, scale_ = 0.0;
    int n_ = 1;
    std::vector<SegBox> all_;                 // every cut, as added
    std::vector<int> always_;                 // those tested with every new cut
    std::vector<std::vector<int>> bucket_;    // the others, by bucket
};

// A cut by an edge a-b (a on A, b on B) that crosses no side, no edge that
// stays and no cut before it.
// boxes: the cuts that are edges (no pinch).
bool clean_cut(const Seam& s, const Polygon& g, const CutChain& cuts, const CutBoxes& boxes, int a,
               int b)
{
    if (g.pos[static_cast<std::size_t>(a)] < 0 || g.pos[static_cast<std::size_t>(b)] < 0) return false;
    if (same_place(s.P(a), s.P(b)) || crosses_fixed(s, a, b) || s.bounds->crosses(s.P(a), s.P(b))) return false;
    // The same ground edge from the other copy of a shared point.
    int ta = s.twin[static_cast<std::size_t>(a)], tb = s.twin[static_cast<std::size_t>(b)];
    if ((ta >= 0 && has_edge(s, ta, b)) || (tb >= 0 && has_edge(s, a, tb))) return false;
    Cut c{g.pos[static_cast<std::size_t>(a)], g.pos[static_cast<std::size_t>(b)], false};
    if (!cuts.in_order(c)) return false;
    if (g.side_grid->crosses(s.P(a), s.P(b))) return false;
    return !boxes.crosses(SegBox(s.P(a), s.P(b)));
}

// The cuts, in this order of precedence: the places the strips share, the
// breakline segments from one side to the other, then the zipper's cross
// edges, shortest first. A zipper edge that makes no clean cut goes.
std::vector<Cut> choose_cuts(Seam& s, const Polygon& g, std::vector<IdEdge> zipper, const SeamLines* lines)
{
    CutChain cuts;
    CutBoxes boxes(s, g);   // the cuts that are edges
    auto edge_cut = [&](int a, int b) {
        cuts.add({g.pos[static_cast<std::size_t>(a)], g.pos[static_cast<std::size_t>(b)], false});
        boxes.add(SegBox(s.P(g.A[static_cast<std::size_t>(cuts.back().i)]),
                         s.P(g.B[static_cast<std::size_t>(cuts.back().j)])));
    };
    std::map<std::pair<double, double>, std::size_t> on_b;
    for (std::size_t j = 0; j < g.B.size(); ++j) on_b[{s.P(g.B[j])->x, s.P(g.B[j])->y}] = j;
    for (std::size_t i = 0; i < g.A.size(); ++i) {
        auto it = on_b.find({s.P(g.A[i])->x, s.P(g.A[i])->y});
        if (it == on_b.end()) continue;
        Cut c{static_cast<int>(i), static_cast<int>(it->second), true};
        if (!cuts.in_order(c)) continue;
        cuts.add(c);
        s.twin[static_cast<std::size_t>(g.A[i])] = g.B[it->second];
        s.twin[static_cast<std::size_t>(g.B[it->second])] = g.A[i];
    }
    if (lines) {
        std::map<std::pair<double, double>, int> on_a;
        for (int id : g.A) on_a[{s.P(id)->x, s.P(id)->y}] = id;
        for (const LineSeg& k : lines->breaks) {
            for (int turn_round = 0; turn_round < 2; ++turn_round) {
                auto ia = on_a.find(turn_round ? std::make_pair(k.bx, k.by) : std::make_pair(k.ax, k.ay));
                auto ib = on_b.find(turn_round ? std::make_pair(k.ax, k.ay) : std::make_pair(k.bx, k.by));
                if (ia == on_a.end() || ib == on_b.end()) continue;
                int a = ia->second, b = g.B[ib->second];
                if (!clean_cut(s, g, cuts, boxes, a, b)) continue;
                edge_cut(a, b);
                s.held.insert(key(a, b));
                if (!has_edge(s, a, b)) add_edge(s, a, b);
            }
        }
    }
    // The segments whose placed vertices were taken out, from T1's end to
    // T2's.
    for (const auto& [a, b] : s.forced) {
        if (s.held.count(key(a, b)) || !clean_cut(s, g, cuts, boxes, a, b)) continue;
        edge_cut(a, b);
        s.held.insert(key(a, b));
        if (!has_edge(s, a, b)) add_edge(s, a, b);
    }
    // Each edge's length worked out once: the sort compares the lengths
    // alone, as it would working them out at every comparison.
    struct Measured {
        double len;
        IdEdge e;
    };
    std::vector<Measured> by_length;
    by_length.reserve(zipper.size());
    for (const IdEdge& e : zipper) by_length.push_back({pt_dist(s.P(e.first), s.P(e.second)), e});
    std::sort(by_length.begin(), by_length.end(), [](const Measured& x, const Measured& y) { return x.len < y.len; });
    for (std::size_t k = 0; k < zipper.size(); ++k) zipper[k] = by_length[k].e;
    for (const IdEdge& e : zipper) {
        if (s.held.count(key(e.first, e.second))) continue;
        if (clean_cut(s, g, cuts, boxes, e.first, e.second)) {
            edge_cut(e.first, e.second);
        } else {
            remove_edge(s, e.first, e.second);
            if (s.stats) ++s.stats->fill_removed;
        }
    }
    return cuts.take();
}

// Polygon sides that are no edge yet become edges (a notch's mouth, the
// bridges). Returns the edges added.
int add_sides(Seam& s, const Polygon& g)
{
    int added = 0;
    for (const IdEdge& e : g.sides) {
        if (same_place(s.P(e.first), s.P(e.second)) || has_edge(s, e.first, e.second)) continue;
        add_edge(s, e.first, e.second);
        ++added;
    }
    return added;
}

// The pieces between consecutive cuts, each cut into triangles; the
// diagonals made go to diagonals. Returns the edges added.
int fill_pieces(Seam& s, const Polygon& g, std::vector<Cut> cuts, std::vector<IdEdge>& diagonals)
{
    cuts.push_back({0, 0, false});
    cuts.push_back({static_cast<int>(g.A.size()) - 1, static_cast<int>(g.B.size()) - 1, false});
    std::sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.i < y.i || (x.i == y.i && x.j < y.j); });
    int added = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        int i1 = cuts[k].i, k1 = cuts[k].j, i2 = cuts[k + 1].i, k2 = cuts[k + 1].j;
        if (k2 < k1) continue;   // cannot happen for cuts in order
        std::vector<int> q;
        for (int a = i1; a <= i2; ++a) q.push_back(g.A[static_cast<std::size_t>(a)]);
        for (int b = k2; b >= k1; --b) {
            int id = g.B[static_cast<std::size_t>(b)];
            // A place both strips share stands once in the piece.
            if (!q.empty() && same_place(s.P(q.back()), s.P(id))) continue;
            if (b == k1 && same_place(s.P(q.front()), s.P(id))) continue;
            q.push_back(id);
        }
        if (q.size() > 3) added += fill_piece(s, q, diagonals);
    }
    return added;
}

// --- flips ---

// The two triangles on either side of u-v, with corners a (left of u->v)
// and b (right), when both are faces of the pair: each corner's ring holds
// the other two next to each other. False otherwise. uv and vu: the links
// of u-v in u's ring and in v's (set when true).
bool quad_of(const Seam& s, int u, int v, int& a, int& b, DLink*& uv, DLink*& vu)
{
    DCell* cu = s.C(u);
    DLink* l = find_link(cu, s.P(v));
    if (!l || cu->count < 3) return false;
    a = s.id_of(ring_next(cu, l));
    b = s.id_of(ring_prev(cu, l));
    if (a < 0 || b < 0 || a == b) return false;
    if (turn(s.P(u), s.P(v), s.P(a)) <= 0 || turn(s.P(u), s.P(v), s.P(b)) >= 0) return false;
    auto beside = [&](DCell* cc, DLink* lx, int y) {
        return ring_next(cc, lx)->data == s.P(y) || ring_prev(cc, lx)->data == s.P(y);
    };
    auto next_to = [&](int c, int x, int y) {
        DCell* cc = s.C(c);
        DLink* lx = find_link(cc, s.P(x));
        if (!lx || cc->count < 3) return false;
        return beside(cc, lx, y);
    };
    // u's link in v's ring is looked up once for both of v's corners.
    DCell* cv = s.C(v);
    DLink* lu = find_link(cv, s.P(u));
    if (!lu || cv->count < 3) return false;
    if (!(beside(cv, lu, a) && beside(cv, lu, b) && next_to(a, u, v) && next_to(b, u, v))) return false;
    uv = l;
    vu = lu;
    return true;
}

// An edge the flips may touch: one that this merge made or a cross edge,
// and no constraint holds it. The strips' own edges stay as they are, so
// that a merge run again over strips it has written finds the same region
// to triangulate and comes out the same.
bool flippable(const Seam& s, int u, int v)
{
    if (is_break_edge(s, u, v)) return false;
    return s.net(u) != s.net(v) || s.fresh.count(key(u, v)) > 0;
}

// Lawson's flips from the given edges: u-v gives way to a-b where the
// quadrilateral is convex (with room: a corner in line counts as not),
// a-b crosses no boundary segment, and either b lies inside the circle
// through u, v, a or u-v crosses the boundary. Both triangles are faces of
// the pair, so a flip crosses no edge. Returns the flips made.
int flip_to_delaunay(Seam& s, std::vector<IdEdge> todo)
{
    int flips = 0;
    std::size_t budget = flips_per_edge * todo.size() + flips_extra;
    while (!todo.empty() && budget > 0) {
        auto [u, v] = todo.back();
        todo.pop_back();
        int a, b;
        DLink *uv, *vu;
        // Both tests only look: the cheaper one first.
        if (!flippable(s, u, v) || !quad_of(s, u, v, a, b, uv, vu)) continue;
        const PointRecord *pu = s.P(u), *pv = s.P(v), *pa = s.P(a), *pb = s.P(b);
        if (has_edge(s, a, b) || same_place(pa, pb)) continue;
        if (line_side(pa, pb, pu) * line_side(pa, pb, pv) >= 0) continue;
        if (s.bounds->crosses(pa, pb)) continue;
        if (!s.bounds->crosses(pu, pv) && !in_circum(pu, pv, pa, pb)) continue;
        // Nothing has touched the rings since quad_of found u-v's links.
        del_dbly(s.C(u), uv);
        del_dbly(s.C(v), vu);
        add_edge(s, a, b);
        ++flips;
        --budget;
        for (IdEdge e : {IdEdge{u, a}, IdEdge{a, v}, IdEdge{v, b}, IdEdge{b, u}}) todo.push_back(e);
    }
    return flips;
}

// Every edge of the pair's seam triangles: the zipper's and the fill's
// cross edges and the strip edges at their ends. Every cross edge but the
// zipper's is made by add_edge, and the zipper's are those fix_edges found.
std::vector<IdEdge> seam_edges(Seam& s)
{
    std::vector<IdEdge> out;
    // Only T1's nodes that ever had a cross edge can have one, in T1's order.
    std::vector<int>& ends = s.cross_ends;
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    for (int i : ends) {
        DCell* c = s.C(i);
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (!l->mark || !names_own(s.t2, l)) continue;
            int j = s.id2(pt(l)->num);
            out.push_back({i, j});
            for (int end : {i, j}) {
                DCell* ce = s.C(end);
                int m = 0;
                for (DLink* o = ce->first; o && m < ce->count; o = o->next, ++m) {
                    int id = s.id_of(o);
                    if (id >= 0 && s.net(id) == s.net(end)) out.push_back({end, id});
                }
            }
        }
    }
    return out;
}

// The ends of the forced segments, with the place of their vertex.
void set_reach(Seam& s)
{
    s.reach.clear();
    for (std::size_t k = 0; k < s.forced.size(); ++k) {
        PointRecord place{s.cut_of[k]->x, s.cut_of[k]->y, 0, 0};
        s.reach.push_back({s.forced[k].first, place});
        s.reach.push_back({s.forced[k].second, place});
    }
}

// A forced segment that the polygon (sides A and B; none: no polygon)
// cannot take, one of whose ends is not on its side or that crosses an
// edge that stays, a side or the boundary, has its vertex put back where
// this run took it out: the copies get their rings again, as strip edges
// (the vertex lies on one breakline). True when one was put back.
bool put_back(Seam& s, const std::vector<int>* A, const std::vector<int>* B, const SeamLines* lines)
{
    if (s.forced.empty()) return false;
    std::unique_ptr<Polygon> g;
    if (A) g = std::make_unique<Polygon>(make_polygon(s, *A, *B));
    bool any = false;
    std::vector<IdEdge> forced;
    std::vector<const PlacedCut*> cut_of;
    for (std::size_t k = 0; k < s.forced.size(); ++k) {
        auto [a, b] = s.forced[k];
        const PlacedCut& c = *s.cut_of[k];
        bool takes = g && g->pos[static_cast<std::size_t>(a)] >= 0 && g->pos[static_cast<std::size_t>(b)] >= 0 &&
                     !crosses_fixed(s, a, b) && !s.bounds->crosses(s.P(a), s.P(b)) &&
                     !g->side_grid->crosses(s.P(a), s.P(b));
        if (takes || (c.ring1.empty() && c.ring2.empty())) {
            forced.push_back(s.forced[k]);
            cut_of.push_back(s.cut_of[k]);
            continue;
        }
        int p1 = s.id1(c.p1), p2 = s.id2(c.p2);
        bool making = s.making;
        s.making = false;
        for (int n : c.ring1) add_edge(s, p1, s.id1(n));
        for (int n : c.ring2) add_edge(s, p2, s.id2(n));
        s.making = making;
        if (lines) {
            std::vector<std::vector<int>> on = breaks_through({s.P(p1), s.P(p2)}, *lines);
            s.on.set(p1, std::move(on[0]));
            s.on.set(p2, std::move(on[1]));
        }
        if (s.stats) {
            --s.stats->placed_freed;
            ++s.stats->placed_kept;
        }
        any = true;
    }
    s.forced = std::move(forced);
    s.cut_of = std::move(cut_of);
    set_reach(s);
    if (any) s.crossed.clear();
    return any;
}

// The forced segments that are no edge in the end.
void count_lost(const Seam& s)
{
    if (!s.stats) return;
    for (const auto& [a, b] : s.forced)
        if (!has_edge(s, a, b)) ++s.stats->placed_lost;
}

} // namespace

int seg_crossing(const PointRecord* p1, const PointRecord* p2, const PointRecord* q1, const PointRecord* q2)
{
    if (same_place(p1, q1) || same_place(p1, q2) || same_place(p2, q1) || same_place(p2, q2)) return 0;
    int d1 = line_side(p1, p2, q1), d2 = line_side(p1, p2, q2);
    int d3 = line_side(q1, q2, p1), d4 = line_side(q1, q2, p2);
    if (d1 * d2 < 0 && d3 * d4 < 0) return 1;
    if (d1 == 0 && d2 == 0) {
        // Collinear: overlapping when the boxes overlap beyond a point.
        auto lo = [](double a, double b) { return a < b ? a : b; };
        auto hi = [](double a, double b) { return a < b ? b : a; };
        bool ox = lo(hi(p1->x, p2->x), hi(q1->x, q2->x)) > hi(lo(p1->x, p2->x), lo(q1->x, q2->x));
        bool oy = lo(hi(p1->y, p2->y), hi(q1->y, q2->y)) > hi(lo(p1->y, p2->y), lo(q1->y, q2->y));
        bool vertical = p1->x == p2->x && q1->x == q2->x;
        return (vertical ? oy : ox) ? 1 : 0;
    }
    auto on = [](const PointRecord* a, const PointRecord* b, const PointRecord* c) {
        return c->x >= std::min(a->x, b->x) && c->x <= std::max(a->x, b->x) && c->y >= std::min(a->y, b->y) &&
               c->y <= std::max(a->y, b->y);
    };
    // An end lying on the other segment's inside.
    if (d1 == 0 && on(p1, p2, q1)) return 1;
    if (d2 == 0 && on(p1, p2, q2)) return 1;
    if (d3 == 0 && on(q1, q2, p1)) return 1;
    if (d4 == 0 && on(q1, q2, p2)) return 1;
    return 0;
}

int seg_apart(const PointRecord* p1, const PointRecord* p2, const PointRecord* q1, const PointRecord* q2)
{
    return apart(SegBox(p1, p2), SegBox(q1, q2)) ? 1 : 0;
}

std::vector<int> grid_crossings(const std::vector<std::pair<PointRecord, PointRecord>>& edges,
                                const std::vector<char>& both, bool ends_on,
                                const std::vector<std::pair<PointRecord, PointRecord>>& queries)
{
    std::vector<Seg> list;
    list.reserve(edges.size());
    for (const auto& e : edges) list.push_back({&e.first, &e.second});
    EdgeGrid grid(list, both, ends_on);
    std::vector<int> out;
    out.reserve(queries.size());
    for (const auto& q : queries) out.push_back(grid.crosses(&q.first, &q.second) ? 1 : 0);
    return out;
}

void seam_fill(DCellTable* t1, DCellTable* t2, int axis, MergeStats* stats, const std::vector<DeletedEdge>* deleted,
               const SeamLines* lines, const std::vector<PlacedCut>* placed)
{
    if (t1->count == 0 || t2->count == 0) return;
    Scratch work;
    PolyScratch polygon;
    struct Using {
        Using(Scratch* w, PolyScratch* p)
        {
            fill_work = w;
            polygon_work = p;
        }
        ~Using()
        {
            fill_work = nullptr;
            polygon_work = nullptr;
        }
    } using_work(&work, &polygon);
    Seam s{};
    s.t1 = t1;
    s.t2 = t2;
    s.f1 = uint8_t(axis == 0 ? 1 : 4);
    s.f2 = uint8_t(axis == 0 ? 2 : 8);
    s.axis = axis;
    s.stats = stats;
    collect_nodes(s, lines);
    if (placed)
        for (const PlacedCut& c : *placed) {
            s.forced.push_back({s.id1(c.a), s.id2(c.b)});
            s.cut_of.push_back(&c);
        }
    set_reach(s);

    s.twin.assign(s.v.size(), -1);
    restore_deleted(s, deleted);
    s.making = true;
    std::vector<IdEdge> zipper;
    std::vector<PointRecord> bound_ends;
    std::vector<Seg> bounds = boundary_segments(lines, bound_ends);
    fix_edges(s, bounds, &zipper);

    std::vector<int> A, B;
    bool have = seam_polygon(s, A, B);
    // Vertices whose segments the polygon cannot take go back, and the
    // polygon is made again with them, until it takes every segment left.
    while (put_back(s, have ? &A : nullptr, have ? &B : nullptr, lines)) {
        fix_edges(s, bounds);
        have = seam_polygon(s, A, B);
    }
    if (!have) {
        // No polygon: the zipper's edges stay where they cross nothing.
        for (const IdEdge& e : zipper)
            if (crosses_fixed(s, e.first, e.second) || s.bounds->crosses(s.P(e.first), s.P(e.second)) ||
                same_place(s.P(e.first), s.P(e.second))) {
                remove_edge(s, e.first, e.second);
                if (stats) ++stats->fill_removed;
            }
        cut_at_boundary(s);
        count_lost(s);
        return;
    }
    Polygon g = make_polygon(s, std::move(A), std::move(B));
    std::vector<Cut> cuts = choose_cuts(s, g, zipper, lines);
    // Zipper edges away from the polygon go too.
    for (const IdEdge& e : zipper)
        if ((g.pos[static_cast<std::size_t>(e.first)] < 0 || g.pos[static_cast<std::size_t>(e.second)] < 0) &&
            has_edge(s, e.first, e.second))
            remove_edge(s, e.first, e.second);
    int added = add_sides(s, g);
    std::vector<IdEdge> diagonals;
    added += fill_pieces(s, g, cuts, diagonals);
    std::vector<IdEdge> todo = seam_edges(s);
    todo.insert(todo.end(), diagonals.begin(), diagonals.end());
    int flips = flip_to_delaunay(s, todo);
    cut_at_boundary(s);
    count_lost(s);
    if (stats) {
        stats->fill_edges += added;
        stats->fill_flips += flips;
    }
}
