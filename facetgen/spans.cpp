// Fault segments across strip edges (see spans.h).
#include "spans.h"

#include <algorithm>
#include <cstdio>

#include "bnd_cuts.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "fatal.h"
#include "input.h"
#include "pfile.h"
#include "polyfile.h"

namespace {

double along(const PointRecord& p, int axis) { return axis == 0 ? p.x : p.y; }

int window_at(const RunState& run, const PointRecord& p)
{
    const double step = run.cut_axis == 0 ? run.step_x : run.step_y;
    return window_of(along(p, run.cut_axis), run.plan_lo, step, run.strip_count);
}

// Edge j is the lower edge of window j, so a strip's upper edge is that of window hi_w + 1.
double window_edge(const RunState& run, int j)
{
    const double step = run.cut_axis == 0 ? run.step_x : run.step_y;
    return run.plan_lo + j * step;
}

// Seventeen significant digits read back as the same double.
int put_vertex(DosFile* f, const char* lead, const PointRecord& v)
{
    return dos_fprintf(f, "%s%.17g %.17g %.17g\n", lead, v.x, v.y, v.z);
}

} // namespace

PointRecord cut_vertex(const PointRecord& a, const PointRecord& b, int axis, double edge)
{
    const double ua = along(a, axis), ub = along(b, axis);
    // With a = (2, 0, 10), b = (6, 8, 30) and edge 3 on axis 0, t is 0.25 and the vertex (3, 2,
    // 15). Ends level on the axis take a's values instead of dividing by zero.
    double t = ub != ua ? (edge - ua) / (ub - ua) : 0.0;
    // Rounding can put edge just past an end of the segment; the other coordinates then stay
    // between those of a and b.
    t = std::clamp(t, 0.0, 1.0);
    PointRecord v{};
    if (axis == 0) {
        v.x = edge;
        v.y = a.y + t * (b.y - a.y);
    } else {
        v.x = a.x + t * (b.x - a.x);
        v.y = edge;
    }
    v.z = a.z + t * (b.z - a.z);
    return v;
}

std::vector<SpanPiece> span_pieces(const RunState& run, int lo_w, int hi_w)
{
    std::vector<SpanPiece> out;
    // What the file holds that cannot be read is logged once, by
    // chk_for_faults.
    FaultFile local;
    const FaultFile* file = strip_faults(run, local);
    if (!file) return out;
    std::vector<PointRecord> line, scratch;
    for (std::size_t at = 0; at < file->vertices.size();) {
        // The line with its vertices on the boundary, where the strip's
        // faults are cut there; a line runs up to the next vertex that
        // starts one.
        line.clear();
        std::size_t k = at;
        for (; k < file->vertices.size() && (k == at || !file->vertices[k].starts); ++k) {
            const PolyVertex& pv = file->vertices[k];
            // The cuts go in ahead of vertex k, which keeps the line in order; its first vertex
            // has no segment before it.
            if (k > at && run.cut_at_boundary)
                for (const PointRecord& c : segment_cuts(run, *file, k, scratch)) line.push_back(c);
            line.push_back(PointRecord{pv.x, pv.y, pv.z, 0});
        }
        at = k;
        for (std::size_t k = 1; k < line.size(); ++k) {
            PointRecord a = line[k - 1];
            PointRecord b = line[k];
            int wa = window_at(run, a), wb = window_at(run, b);
            // Neither end leaves the window, so no strip edge is crossed.
            if (wa == wb) continue;
            if (wa > wb) {
                std::swap(a, b);
                std::swap(wa, wb);
            }
            // Wholly on one side of the strip, or inside it.
            if (wb < lo_w || wa > hi_w || (wa >= lo_w && wb <= hi_w)) continue;
            // For windows 2 to 3, a segment from window 1 to window 5 is cut at both ends, at
            // edges 2 and 4.
            SpanPiece piece{a, b, wa < lo_w, wb > hi_w};
            // Both cuts are taken from the whole segment a-b, not from a piece already cut, or the
            // neighbouring strip's copy could differ in its last bits.
            if (piece.cut_a) piece.a = cut_vertex(a, b, run.cut_axis, window_edge(run, lo_w));
            if (piece.cut_b) piece.b = cut_vertex(a, b, run.cut_axis, window_edge(run, hi_w + 1));
            out.push_back(piece);
        }
    }
    return out;
}

void span_faults(RunState& run, int lo_w, int hi_w, DList* points)
{
    const std::vector<SpanPiece> pieces = span_pieces(run, lo_w, hi_w);
    if (pieces.empty()) return;
    // run.strip must still be this strip's number here, as handing the strip over counts it up.
    const std::string name = fault_subfile(run.ctx, run.strip);
    DosFilePtr out(dos_fopen(name, "a"));
    if (!out) fatal_err("error writing to fault file");
    std::vector<PointRecord> added;
    auto add_point = [&](const PointRecord& v) {
        // Pieces meeting at the same x and y on an edge add one point, with the z of the first.
        for (const PointRecord& p : added)
            if (p.x == v.x && p.y == v.y) return;
        added.push_back(v);
        auto* p = dos_new<PointRecord>();
        if (!p) fatal_err("Out of RAM: chk_for_faults");
        *p = v;
        if (!app_dbly(p, points)) fatal_err("Out of RAM: chk_for_faults");
        // The extents must take in the new points too, since the strip is built from them.
        widen(run.ext, v);
    };
    for (const SpanPiece& s : pieces) {
        if (put_vertex(out.get(), "S", s.a) < 0 || put_vertex(out.get(), " ", s.b) < 0)
            fatal_err("error writing to fault file");
        // Only cut ends become new points; the other ends are fault vertices and are just written
        // to the sub-file.
        if (s.cut_a) add_point(s.a);
        if (s.cut_b) add_point(s.b);
    }
    // Closed by hand because buffered output may fail only at the close, which the pointer's own
    // cleanup would not report here.
    if (dos_fclose(out.release()) != 0) fatal_err("error writing to fault file");
    run.have_faults = true;
}
