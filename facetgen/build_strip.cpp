/*
 * Turns one strip's point list into a finished network and its output; make_strip hands the
 * network to draw_on, which draws and frees it.
 */
#include "build_strip.h"

#include "boundary.h"
#include "draw_strip.h"
#include "faults.h"
#include "runlog.h"
#include "nsort.h"
#include "octant_pass.h"
#include "passes.h"
#include "tin.h"

void build_strip(RunState& run, DList* points) { draw_on(run.dxb, make_strip(run, points)); }

void draw_on(DosFile* dxb, CellTable* network)
{
    log_add("edges written", draw_strip(dxb, network));
    free_network(network);
}

CellTable* make_strip(RunState& run, DList* points)
{
    // Both counts are taken before nsort, since the list is consumed from there on.
    run.work_count = points->count;
    run.start_count = points->count;
    CellTable* quad = nsort(run, points);
    CellTable* network = octant_pass(run, quad);
    purge_links(network);
    {
        // The edit points at this index, so the two share a scope; the boundary cut after it edits
        // without the index and removes fault edges too.
        const FaultIndex faults = hold_faults(network, run.pieces);
        NetEdit edit(network, &faults);
        cross_pass(run, edit);
        mirror_pass(run, edit);
        close_pass(run, edit);
        drop_crossings(edit);
    }
    chk_boundary(run.ctx, network);
    drop_orphans(run, network);
    // Follows the edge removals above, so a filler averages only the neighbours it still has.
    fill_z(network);
    write_strip_tin(run.ctx, network, run.strip);
    set_status(run.status, 8, "DONE.");
    return network;
}
