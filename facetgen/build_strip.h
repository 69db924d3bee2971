// One strip, from its point list to its strip TIN file and its DXB lines.
//
// build_strip runs the stages in this order: nsort, octant_pass (which
// forces the strip's faults when run.have_faults is set), purge_links,
// cross_pass, mirror_pass, close_pass, chk_boundary, drop_orphans, fill_z,
// write_strip_tin (status line 8 "DONE."), draw_strip on run.dxb, then frees
// the network. Each stage keeps its own status line (progress and "DONE.");
// every stage ends through fatal_err on failure and never returns an error.
#pragma once
#include "list.h"

// Builds and writes strip run.strip from the list, which it consumes.
void build_strip(DList* points);

// Pass 1: the network of run.work_count nodes, node i carrying point i,
// each ring its eight octant slots (fault edges locked with mark 16).
// Consumes and frees the quad table. Status line 3.
CellTable* octant_pass(CellTable* quad);
// Pass 2: resolves crossing edges (status line 4).
void cross_pass(CellTable* network);
// Pass 3: makes every edge mutual (status line 5).
void mirror_pass(CellTable* network);
// Pass 4: closes the wedges narrower than 0.9 pi (status line 6).
void close_pass(CellTable* network);
// Cuts the network along the project's boundary file "bnd.dta", if any.
void chk_boundary(CellTable* network);
// Disconnects every node left with fewer than two neighbours, with the
// warning; then shows "DONE." on status line 7.
void drop_orphans(CellTable* network);
// Gives every filler point the mean elevation of its real neighbours.
void fill_z(CellTable* network);

// Frees a network (a crt_lol table): every node's point record and ring
// links, the node block and the table header. Cannot fail.
void free_network(CellTable* network);
