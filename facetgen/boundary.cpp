// Boundary check, orphaned points and filler elevations (see boundary.h).
#include "boundary.h"

#include <cmath>
#include <vector>

#include "console.h"
#include "cross.h"
#include "dos_file.h"
#include "geom.h"
#include "pfile.h"
#include "polyfile.h"

namespace {

constexpr int BOUNDARY_LINE = 7;
constexpr char ORPHAN_WARNING[] = "Orphaned Points Found -- Deleted";

const PointRecord* point_of(const Cell* node) { return static_cast<const PointRecord*>(node->payload); }
const PointRecord* point_of(const Link* l) { return static_cast<const PointRecord*>(l->data); }

// The box around all points of the network.
ClipRect net_box(const CellTable* network)
{
    ClipRect b{1e300, 1e300, -1e300, -1e300};
    for (int i = 0; i < network->count; ++i) {
        const PointRecord* p = point_of(&network->first[i]);
        if (p->x < b.xmin) b.xmin = p->x;
        if (p->x > b.xmax) b.xmax = p->x;
        if (p->y < b.ymin) b.ymin = p->y;
        if (p->y > b.ymax) b.ymax = p->y;
    }
    return b;
}

void cut_segment(NetEdit& edit, const ClipRect& all, const PointRecord* from, const PointRecord* to)
{
    CellTable* network = edit.network;
    const ClipRect box = clip_box(from, to);
    const SegLine line = seg_line(from, to);
    // A segment clear of the strip's box has every edge on one side of its
    // own box: the outcodes would pass over them all.
    if (all.xmin > box.xmax || all.xmax < box.xmin || all.ymin > box.ymax || all.ymax < box.ymin) return;
    for (int i = 0; i < network->count; ++i) {
        Cell* node = cell_at(network, i);
        const PointRecord* p = point_of(node);
        const int code_p = clip_code(box, p);
        RingWalk around(edit, node->first);
        while (Link* l = around.take()) {
            if (code_p & clip_code(box, point_of(l))) continue;
            if (seg_cross(line, p, point_of(l)) == 1) del_edge(edit, node, l);
        }
    }
}

bool has_real_z(const PointRecord* p) { return std::fabs(p->z - FILLER_Z) > 1.0; }

// The mean z of node's neighbours with a real elevation; false when none
// has one.
bool real_mean(const Cell* node, double& mean)
{
    double sum = 0;
    int count = 0;
    int k = 0;
    for (const Link* l = node->first; l && k < node->count; l = l->next, ++k) {
        if (has_real_z(point_of(l))) {
            sum += point_of(l)->z;
            ++count;
        }
    }
    if (count == 0) return false;
    mean = sum / count;
    return true;
}

} // namespace

bool is_filler(const PointRecord* p) { return std::fabs(p->z - FILLER_Z) < 1.0; }

void clip_boundary(const ProjectContext& ctx, CellTable* network, DosFile* stream)
{
    PolyReader in = poly_stream(stream, POLY_BOUNDARY);
    const ClipRect all = net_box(network);
    NetEdit edit(network);
    PointRecord prev{}, cur{};
    PolyVertex v;
    while (poly_next(in, v)) {
        cur.x = v.x;
        cur.y = v.y;
        if (!v.starts) cut_segment(edit, all, &prev, &cur);
        prev.x = cur.x;
        prev.y = cur.y;
    }
    log_poly_skips(in, get_fname(ctx, fname_table[F_BND]));
}

void chk_boundary(const ProjectContext& ctx, CellTable* network)
{
    DosFilePtr f(dos_fopen(get_fname(ctx, fname_table[F_BND]), "r"));
    if (!f) return;
    clip_boundary(ctx, network, f.get());
}

void disconnect(CellTable* network, Cell* node)
{
    // No ring of the network is being walked here.
    NetEdit edit(network);
    const PointRecord* own = point_of(node);
    while (node->count > 0) {
        Link* l = node->first;
        ring_remove(edit, cell_at(network, point_of(l)->num), own);
        ring_unlink(edit, node, nullptr, l);
    }
}

void drop_orphans(RunState& run, CellTable* network)
{
    for (int i = 0; i < network->count; ++i) {
        Cell* node = cell_at(network, i);
        if (node->count >= 2) continue;
        status_warning(run.status, ORPHAN_WARNING);
        disconnect(network, node);
    }
    set_status(run.status, BOUNDARY_LINE, "DONE.");
}

void fill_z(CellTable* network)
{
    std::vector<Cell*> unset;
    for (int i = 0; i < network->count; ++i) {
        Cell* node = cell_at(network, i);
        auto* p = static_cast<PointRecord*>(node->payload);
        if (!is_filler(p)) continue;
        double mean;
        if (real_mean(node, mean)) p->z = mean;
        else if (node->count > 0) unset.push_back(node);
    }
    // Fillers whose neighbours were all fillers still unset at their turn:
    // further sweeps in network order reach them from the fillers that have
    // an elevation now. What stays unreached is cut off from every real
    // elevation and leaves the model.
    bool progress = !unset.empty();
    while (progress) {
        progress = false;
        std::vector<Cell*> still;
        for (Cell* node : unset) {
            double mean;
            if (real_mean(node, mean)) {
                static_cast<PointRecord*>(node->payload)->z = mean;
                progress = true;
            } else {
                still.push_back(node);
            }
        }
        unset.swap(still);
    }
    for (Cell* node : unset) disconnect(network, node);
}
