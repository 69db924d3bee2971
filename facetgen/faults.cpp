// Fault lines in the triangulation (see faults.h).
#include "faults.h"

#include "cross.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "fatal.h"
#include "geom.h"
#include "nsort.h"
#include "octant_pass.h"
#include "pfile.h"
#include "numtext.h"
#include "polyfile.h"
#include "runlog.h"

#include <string>
#include <vector>

namespace {

constexpr double MATCH_TOL = 0.001;
constexpr double SAME_END_TOL = 0.0001;

std::string lf_text(double v)
{
    char t[LF_TEXT_MAX];
    return std::string(t, put_lf(t, v));
}

// Names, for the run log, the fault file line a sub-file vertex came from:
// the sub-file holds the vertex as "%lf" text of the fault file's value.
void name_unmatched(const PointRecord* v)
{
    const std::string flt = get_fname(proj_id, fname_table[F_FLT]);
    std::string where = "the fault file";
    std::vector<Polyline> lines;
    if (read_poly_file(flt, POLY_FAULT, lines, false)) {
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

PointRecord* find_quad_pt(const PointRecord* v, const CellTable* quad, int c)
{
    if (c >= 0 && c < quad->count) {
        const Cell* cell = &quad->first[c];
        int k = 0;
        for (const Link* l = cell->first; l && k < cell->count; l = l->next, ++k) {
            auto* p = static_cast<PointRecord*>(l->data);
            if (pt_near(p, v, MATCH_TOL)) return p;
        }
    }
    name_unmatched(v);
    fatal_err("Unable to find duplicate point in quad");
}

void force_fault_edge(Cell* node, PointRecord* pt)
{
    auto* own = static_cast<const PointRecord*>(node->payload);
    if (pt_near(own, pt, SAME_END_TOL)) return;
    Link* slot = nth_link(node->first, octant_of(pt_angle(own, pt)));
    slot->data = pt;
    slot->mark = FAULT_MARK;
}

void read_faults(const RunState& run, CellTable* network, CellTable* quad)
{
    std::string name = get_subfname(data_dir, proj_id, "f", run.strip, "txt");
    // chk_for_faults writes no sub-file for a strip that no fault reaches.
    if (!dos_exists(name)) return;
    PolyReader in;
    {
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
        PointRecord* q = find_quad_pt(&at, quad, quad_of(run.grid, &at, quad));
        if (!v.starts) {
            force_fault_edge(cell_at(network, p->num), q);
            force_fault_edge(cell_at(network, q->num), p);
        }
        p = q;
    }
}
