// gridgen: the project's elevation grid from its surface.
//
//   gridgen <project id> [spacing]
//   reads  \qorv\data\<id>srf.bin (the surface)
//   writes \qorv\data\<id>grd.bin (the grid, as project reads it)
//
// Nodes at whole multiples of the spacing (chosen from the point density
// when none is given), each with the height of the surface's triangle that
// holds it, or the grid's no-data elevation outside the surface. Ends
// through end_prog (err.log "1", exit 0), or through fatal_err on a bad
// command line, a missing or damaged surface, a spacing that needs more
// nodes than the grid file can count, or a failed write.
#pragma once

[[noreturn]] void gridgen_main(int argc, char** argv);
