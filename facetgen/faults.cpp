// Fault lines in the triangulation (see faults.h).
#include "faults.h"

#include "cross.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "fatal.h"
#include "geom.h"
#include "input.h"
#include "nsort.h"
#include "octants.h"
#include "pfile.h"
#include "predicates.h"
#include "numtext.h"
#include "polyfile.h"
#include "runlog.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The sub-file holds coordinates as "%lf" text with six decimals, so a vertex rarely equals its
// survey point bit for bit. This tolerance is far wider than that rounding.
constexpr double MATCH_TOL = 0.001;
// Ends closer than this count as one point, so no edge is made between them.
constexpr double SAME_END_TOL = 0.0001;

std::string lf_text(double v)
{
    char t[LF_TEXT_MAX];
    return std::string(t, put_lf(t, v));
}

// Names, for the run log, the fault file line a sub-file vertex came from:
// the sub-file holds the vertex as "%lf" text of the fault file's value.
void name_unmatched(const ProjectContext& ctx, const PointRecord* v)
{
    const std::string flt = get_fname(ctx, fname_table[F_FLT]);
    std::string where = "the fault file";
    std::vector<Polyline> lines;
    if (read_poly_file(flt, POLY_FAULT, lines, false)) {
        // The first match stands, since a line is taken only while where still holds its starting
        // text.
        for (const Polyline& pl : lines)
            for (const PolyVertex& u : pl)
                if (where == "the fault file" && lf_text(u.x) == lf_text(v->x) && lf_text(u.y) == lf_text(v->y))
                    where = "line " + std::to_string(u.line) + " of " + log_host(flt);
    }
    log_failure_file(flt);
    log_note("breakline vertex (" + lf_text(v->x) + ", " + lf_text(v->y) + ") at " + where +
             " matches no survey point within 0.001");
}

} // namespace

int quad_of(const QuadGrid& grid, const PointRecord* v, const CellTable* quad)
{
    int c = quad_cell(grid, v->x, v->y);
    return c < quad->count ? c : -1;
}

PointRecord* find_quad_pt(const ProjectContext& ctx, const PointRecord* v, const CellTable* quad, int c)
{
    if (c >= 0 && c < quad->count) {
        const Cell* cell = &quad->first[c];
        int k = 0;
        // The count bounds the walk as well as the null test, so it ends even if the last link
        // leads back to the first.
        for (const Link* l = cell->first; l && k < cell->count; l = l->next, ++k) {
            auto* p = static_cast<PointRecord*>(l->data);
            if (pt_near(p, v, MATCH_TOL)) return p;
        }
    }
    name_unmatched(ctx, v);
    fatal_err("Unable to find duplicate point in quad");
}

void force_fault_edge(Cell* node, PointRecord* pt)
{
    auto* own = static_cast<const PointRecord*>(node->payload);
    if (pt_near(own, pt, SAME_END_TOL)) return;
    // The octant number serves as a position in the ring, so this needs the Pass 1 ring with a
    // link for every octant; nth_link's result is not tested.
    Link* slot = nth_link(node->first, octant_of(pt_angle(own, pt)));
    // A second fault segment in the same octant overwrites the first here. The pieces from
    // read_faults still list both, which lets hold_faults restore the lost one.
    slot->data = pt;
    slot->mark = FAULT_MARK;
}

std::vector<FaultPiece> read_faults(const RunState& run, CellTable* network, CellTable* quad)
{
    std::vector<FaultPiece> pieces;
    std::string name = fault_subfile(run.ctx, run.strip);
    // chk_for_faults writes no sub-file for a strip that no fault reaches.
    if (!dos_exists(name)) return pieces;
    PolyReader in;
    {
        // The file closes at the end of this block, so poly_next works from what poly_stream has
        // already taken in.
        DosFilePtr f(dos_fopen(name, "r"));
        if (!f) fatal_err("Unable to open fault file");
        in = poly_stream(f.get(), POLY_FAULT);
    }
    PolyVertex v;
    PointRecord* p = nullptr;
    while (poly_next(in, v)) {
        PointRecord at{};
        at.x = v.x;
        at.y = v.y;
        at.z = v.z;
        // From here on the survey point stands in for the vertex, because its num is the index of
        // its network cell.
        PointRecord* q = find_quad_pt(run.ctx, &at, quad, quad_of(run.grid, &at, quad));
        // A starting vertex has no segment behind it. This test also keeps p from being used while
        // it is still null.
        if (!v.starts) {
            // Each node has its own ring, so the edge is locked from both ends.
            force_fault_edge(cell_at(network, p->num), q);
            force_fault_edge(cell_at(network, q->num), p);
            if (!pt_near(p, q, SAME_END_TOL)) pieces.push_back({p->num, q->num});
        }
        p = q;
    }
    return pieces;
}

namespace {

const PointRecord* point_at(CellTable* network, int i)
{
    return static_cast<const PointRecord*>(cell_at(network, i)->payload);
}

// The link from node to pt locked, inserted by angle when missing.
void lock_link(Cell* node, PointRecord* pt)
{
    // An existing link is reused, so locking an edge twice adds no second link.
    Link* l = ring_find(node, pt);
    if (!l) l = insbyang(node, pt);
    l->mark = FAULT_MARK;
}

// The points of the network that lie exactly on the open segment a-b, in
// their order from a.
std::vector<int> points_on(CellTable* network, int a, int b)
{
    const PointRecord* pa = point_at(network, a);
    const PointRecord* pb = point_at(network, b);
    const double xmin = std::min(pa->x, pb->x), xmax = std::max(pa->x, pb->x);
    const double ymin = std::min(pa->y, pb->y), ymax = std::max(pa->y, pb->y);
    std::vector<std::pair<double, int>> on;
    for (int i = 0; i < network->count; ++i) {
        if (i == a || i == b) continue;
        const PointRecord* p = point_at(network, i);
        // Collinearity alone would also accept points on the line beyond a or b; the box limits
        // them to the segment.
        if (p->x < xmin || p->x > xmax || p->y < ymin || p->y > ymax) continue;
        // Another point with the same coordinates as an end is not between the ends.
        if ((p->x == pa->x && p->y == pa->y) || (p->x == pb->x && p->y == pb->y)) continue;
        if (orient2d(pa->x, pa->y, pb->x, pb->y, p->x, p->y) != 0) continue;
        // Along a straight segment the sum of the x and y distances grows steadily from a, so it
        // sorts like the true distance without a root. From (0, 0) to (4, 2), the point (1, 0.5)
        // gets 1.5 and (2, 1) gets 3.
        on.push_back({std::fabs(p->x - pa->x) + std::fabs(p->y - pa->y), i});
    }
    std::sort(on.begin(), on.end());
    std::vector<int> out;
    for (const auto& o : on) out.push_back(o.second);
    return out;
}

} // namespace

FaultIndex hold_faults(CellTable* network, const std::vector<FaultPiece>& pieces)
{
    FaultIndex idx;
    for (const FaultPiece& piece : pieces) {
        // A piece from 3 to 9 with point 5 on it becomes the chain 3, 5, 9, locked as edges 3-5
        // and 5-9.
        std::vector<int> chain{piece.a};
        for (int i : points_on(network, piece.a, piece.b)) chain.push_back(i);
        chain.push_back(piece.b);
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            Cell* u = cell_at(network, chain[k]);
            Cell* v = cell_at(network, chain[k + 1]);
            auto* pu = static_cast<PointRecord*>(u->payload);
            auto* pv = static_cast<PointRecord*>(v->payload);
            if (pt_near(pu, pv, SAME_END_TOL)) continue;
            lock_link(u, pv);
            lock_link(v, pu);
            index_fault(idx, pu, pv);
        }
    }
    return idx;
}
