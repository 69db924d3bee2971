// Reading the seam's lines and flagging breakline edges (see seam_lines.h).
#include "seam_lines.h"

#include "pfile.h"
#include "polyfile.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>

namespace {

// The polylines of one project file as segments; none when it is missing.
// Those of closed lines go to rings as well, when it is given.
std::vector<LineSeg> read_lines(const ProjectContext& ctx, int index, PolyKind kind,
                                std::vector<LineSeg>* rings = nullptr)
{
    std::vector<Polyline> polys;
    std::vector<LineSeg> out;
    if (!read_poly_file(get_fname(ctx, fname_table[index]), kind, polys, false)) return out;
    for (const Polyline& pl : polys) {
        // The smallest closed line is a triangle with its first vertex repeated, hence four
        // points; the ends must match exactly.
        bool closed = pl.size() >= 4 && pl.front().x == pl.back().x && pl.front().y == pl.back().y;
        for (std::size_t k = 1; k < pl.size(); ++k)
            if (pl[k].x != pl[k - 1].x || pl[k].y != pl[k - 1].y) {
                // Repeated vertices give no segment: with zero length, both tests in on_break
                // would pass for every point.
                out.push_back({pl[k - 1].x, pl[k - 1].y, pl[k].x, pl[k].y});
                if (closed && rings) rings->push_back(out.back());
            }
    }
    return out;
}

} // namespace

SeamLines read_seam_lines(const ProjectContext& ctx)
{
    SeamLines s;
    s.boundary = read_lines(ctx, F_BND, POLY_BOUNDARY, &s.rings);
    s.breaks = read_lines(ctx, F_FLT, POLY_FAULT);
    return s;
}

int on_break(const LineSeg& s, const PointRecord* p)
{
    double dx = s.bx - s.ax, dy = s.by - s.ay;
    double px = p->x - s.ax, py = p->y - s.ay;
    double len2 = dx * dx + dy * dy;
    double o = dx * py - dy * px;
    // The cross product is distance times length, so a segment 1000 long accepts points up to
    // 0.000001 off its line.
    if (std::fabs(o) > 1e-9 * len2) return 0;
    // The projection is also scaled by the length: 0 at the first end, len2 at the second.
    double t = dx * px + dy * py;
    return t >= -1e-9 * len2 && t <= len2 * (1 + 1e-9) ? 1 : 0;
}

std::vector<std::vector<int>> breaks_through(const std::vector<const PointRecord*>& pts, const SeamLines& lines)
{
    std::vector<std::vector<int>> on(pts.size());
    for (std::size_t k = 0; k < lines.breaks.size(); ++k) {
        const LineSeg& s = lines.breaks[k];
        double x0 = std::fmin(s.ax, s.bx), x1 = std::fmax(s.ax, s.bx);
        double y0 = std::fmin(s.ay, s.by), y1 = std::fmax(s.ay, s.by);
        // Wide enough for the slack on_break allows both along and across the segment, so this
        // quick box test drops nothing it would accept.
        double pad = 1e-9 * (std::fabs(s.bx - s.ax) + std::fabs(s.by - s.ay));
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const PointRecord* p = pts[i];
            if (!p || p->x < x0 - pad || p->x > x1 + pad || p->y < y0 - pad || p->y > y1 + pad) continue;
            if (on_break(s, p)) on[i].push_back(static_cast<int>(k));
        }
    }
    return on;
}

void flag_breaklines(DCellTable* net, const SeamLines& lines)
{
    if (lines.breaks.empty() || net->count == 0) return;
    std::vector<const PointRecord*> pts;
    DCell* c = net->first;
    // A node with an empty ring still takes a slot, so that index i stays the node's number.
    for (int i = 0; i < net->count; ++i, c = c->next)
        pts.push_back(c->count > 0 ? static_cast<const PointRecord*>(c->payload) : nullptr);
    std::vector<std::vector<int>> on = breaks_through(pts, lines);
    c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        const auto& mine = on[static_cast<std::size_t>(i)];
        if (mine.empty()) continue;
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            // Other marks are cross links, whose numbers belong to another network.
            if (l->mark != 0 && l->mark != 16) continue;
            int j = static_cast<const PointRecord*>(l->data)->num;
            if (j < 0 || j >= net->count || cell_at(net, j)->payload != l->data) continue;
            // One segment must hold both ends: with node i on segments 2 and 5 and its neighbour
            // on 5 and 7, segment 5 flags the edge. Ends on two different segments of the same
            // breakline do not count. The link back gets its mark when the outer loop reaches node
            // j, as the test is symmetric.
            for (int s : on[static_cast<std::size_t>(j)])
                if (std::find(mine.begin(), mine.end(), s) != mine.end()) {
                    l->mark = 16;
                    break;
                }
        }
    }
}

void unflag_breaklines(DCellTable* net)
{
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k)
            if (l->mark == 16) l->mark = 0;
    }
}
