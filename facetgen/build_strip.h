// One strip, from its point list to its strip TIN file and its DXB lines.
//
// build_strip runs the stages in this order, each with the run record it
// is given: nsort, octant_pass (which forces the strip's faults when
// run.have_faults is set), purge_links, cross_pass, mirror_pass, close_pass
// and drop_crossings (on one edit of the network that holds the strip's
// fault edges), chk_boundary, drop_orphans, fill_z, write_strip_tin (status line 8
// "DONE."), draw_strip on run.dxb, then frees the network. Each stage keeps
// its own status line (progress and "DONE.") in run.status; every stage
// ends through fatal_err on failure and never returns an error.
#pragma once
#include "list.h"
#include "run.h"

// Builds and writes strip run.strip from the list, which it consumes:
// make_strip, then draw_on.
void build_strip(RunState& run, DList* points);

// The stages up to the strip TIN file and status line 8; returns the
// network for draw_on. Touches nothing but run, its own strip's files and
// the records it allocates, so strips can be made on several threads.
CellTable* make_strip(RunState& run, DList* points);
// Draws the network on the open drawing and frees it.
void draw_on(DosFile* dxb, CellTable* network);
