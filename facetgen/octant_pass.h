// Pass 1 of the triangulation: every point joined to its nearest neighbour
// in each of eight 45 degree sectors (octants).
//
// During the pass every ring holds exactly eight links, slot o standing for
// the directions from o * pi/4 up to (o + 1) * pi/4 counter-clockwise from
// +x; an empty slot has no data, a slot of mark 16 is a locked fault edge
// that the search never replaces. Neighbours are sought only in the 9
// candidate cells of the point's quad cell.
#pragma once
#include <array>

#include "list.h"
#include "octants.h"
#include "run.h"
#include "types.h"

// A fresh ring of eight empty slots for node. 1, or 0 when memory runs out.
int in_clpnt(Cell* node);

// Pass 1: the network of run.work_count nodes, node i carrying point i,
// each ring its eight octant slots (fault edges locked with mark 16).
// Consumes and frees the quad table. Status line 3.
CellTable* octant_pass(RunState& run, CellTable* quad);

// Frees a network (a crt_lol table): every node's point record and ring
// links, the node block and the table header. Cannot fail.
void free_network(CellTable* network);

// The network of n nodes (1 to MAX_CELLS) in one zeroed block, chained,
// rings empty. Ends through fatal_err when n is out of range or memory runs
// out.
CellTable* new_network(int n);

// The 9 quad cells whose points are offered to the points of the cell at
// 1-based row r0 and column c0 of a rows x cols grid, in search order;
// entries the search does not fill are 0. Cannot fail.
std::array<int, 9> cand_cells(int r0, int c0, const CellTable* quad, int rows, int cols);

// Offers every point of cell (except p itself) to node's octant slots: the
// nearest point of an octant wins, of two at the same distance the first,
// and a locked slot is kept. best holds the slots' distances (-1: none yet).
// Cannot fail.
void octant_search(const PointRecord* p, const Cell* cell, Cell* node, double best[8]);
