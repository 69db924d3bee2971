#include "build_strip.h"

#include "dos_mem.h"
#include "draw_strip.h"
#include "facetgen.h"
#include "nsort.h"
#include "tin.h"

void free_network(CellTable* network)
{
    if (!network) return;
    for (int i = 0; i < network->count; ++i) {
        Cell* node = cell_at(network, i);
        dos_free(node->payload);
        clear_list(node);
    }
    free_lol(network);
}

void build_strip(DList* points)
{
    run.work_count = points->count;
    run.start_count = points->count;
    CellTable* quad = nsort(points);
    CellTable* network = octant_pass(quad);
    purge_links(network);
    cross_pass(network);
    mirror_pass(network);
    close_pass(network);
    chk_boundary(network);
    drop_orphans(network);
    fill_z(network);
    write_strip_tin(network, run.strip);
    set_status(8, "DONE.");
    draw_strip(run.dxb, network);
    free_network(network);
}
