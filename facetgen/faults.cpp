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

namespace {

constexpr double MATCH_TOL = 0.001;
constexpr double SAME_END_TOL = 0.0001;

} // namespace

List* read_fault_line(TextScan& in)
{
    List* line = nullptr;
    for (;;) {
        int ch = ts_getc(in);
        if (!is_upper(ch) && !is_white(ch)) return line;
        if (ch == 'S' && line) {
            ts_ungetc(in);
            return line;
        }
        auto* v = dos_new<PointRecord>();
        if (!v) fatal_err("Out of RAM: chk_for_faults");
        double xyz[3] = {0, 0, 0};
        int got = 0;
        while (got < 3 && ts_lf(in, xyz[got]) == 1) ++got;
        if (got == 0) {
            dos_free(v);
            continue;
        }
        v->x = xyz[0];
        v->y = xyz[1];
        v->z = xyz[2];
        // A vertex before any "S" has no polyline to join: it starts one.
        if (ch == 'S' || !line) {
            line = new_list();
            if (!line) {
                dos_free(v);
                fatal_err("Out of RAM: chk_for_faults");
            }
        }
        if (!app_node(v, line)) fatal_err("error appending fault");
    }
}

void free_fault_line(List* line)
{
    if (!line) return;
    int k = 0;
    for (Link* l = line->first; l && k < line->count; l = l->next, ++k) dos_free(l->data);
    clear_list(line);
    dos_free(line);
}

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
    TextScan in;
    {
        DosFilePtr f(dos_fopen(name, "r"));
        if (!f) fatal_err("Unable to open fault file");
        in = scan_stream(f.get());
    }
    while (List* line = read_fault_line(in)) {
        Link* l = line->first;
        PointRecord* p = find_quad_pt(static_cast<PointRecord*>(l->data), quad,
                                      quad_of(run.grid, static_cast<PointRecord*>(l->data), quad));
        int k = 1;
        for (l = l->next; l && k < line->count; l = l->next, ++k) {
            auto* v = static_cast<PointRecord*>(l->data);
            PointRecord* q = find_quad_pt(v, quad, quad_of(run.grid, v, quad));
            force_fault_edge(cell_at(network, p->num), q);
            force_fault_edge(cell_at(network, q->num), p);
            p = q;
        }
        free_fault_line(line);
    }
}
