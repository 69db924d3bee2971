// Finishing a strip's network after Pass 4: the cut along the project's
// boundary, the removal of orphaned points and the filler elevations.
//
// Boundary file "bnd.dta" (read as polyfile.h describes): "S" starts a
// line at its point, any other record draws a segment from the previous
// point to its own; the first record always starts a line. Every network
// edge that crosses a segment is removed.
//
// Filler points (z = 1e50, from nsort) take the mean elevation of their
// neighbours with a real elevation, in network order. A filler that no real
// elevation reaches through its neighbours gets none: it is disconnected,
// so no marker height enters the model as ground.
#pragma once
#include "list.h"
#include "run.h"
#include "types.h"

struct DosFile;

// Cuts the network along the project's boundary file "bnd.dta", if any.
void chk_boundary(const ProjectContext& ctx, CellTable* network);
// Disconnects every node left with fewer than two neighbours, with the
// warning; then shows "DONE." on status line 7.
void drop_orphans(RunState& run, CellTable* network);
// Gives every filler point the mean elevation of its real neighbours.
void fill_z(CellTable* network);

// The boundary cut on an open boundary file (the project's: what cannot be
// read goes to the run log under its name). Cannot fail: unreadable
// records are passed over, a stray character ends the file.
void clip_boundary(const ProjectContext& ctx, CellTable* network, DosFile* stream);

// A point whose z lies within 1.0 of the marker. Cannot fail.
bool is_filler(const PointRecord* p);

// Removes every edge of node from both rings. Cannot fail.
void disconnect(CellTable* network, Cell* node);
