// Draws a network's edges into a DXB drawing: for every node in network
// order and every link of its ring in ring order, a dxb_line from the node
// to the neighbour when the direction to it (pt_angle) is below pi. An edge
// in both rings is so drawn exactly once, from its lower end (for a level
// edge its left end). Used by facetgen (List rings) and seamjoin (DList
// rings). Returns the number of lines drawn. A failed write ends through
// fatal_err (see dxb.h).
#pragma once
#include <cstdint>
#include <vector>

#include "list.h"

struct DosFile;

long draw_strip(DosFile* dxb, CellTable* network);
// The same lines appended to a buffer. Cannot fail.
long draw_strip(std::vector<uint8_t>& out, CellTable* network);
long draw_strip(DosFile* dxb, DCellTable* network);
long draw_strip(std::vector<uint8_t>& out, DCellTable* network);
