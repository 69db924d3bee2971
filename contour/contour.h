// contour: the project's contours from its surface.
//
//   contour <project id> <interval> [base]
//   reads  \qorv\data\<id>srf.bin (the surface)
//   writes \qorv\data\<id>ctr.dxb and \qorv\data\<id>ctr.dxf
//
// Levels at base + k interval (base 0 unless given); every fifth level from
// the base (k a multiple of 5) is an index contour. In the DXB drawing each
// contour is a new-layer item ("CONTOUR" or "CONTOUR_INDEX") followed by
// its pieces as 3D lines at the level's height, each starting where the
// last ended; a closed contour's last piece ends at its first vertex. In the
// DXF drawing each is a polyline on that layer at the level's elevation,
// its vertices at that height too, closed ones flagged closed (70 = 1).
// Both files are written beside their names and moved over them once
// complete. Ends through end_prog (err.log "1", exit 0), or through
// fatal_err on a bad command line, a missing or damaged surface or a
// failed write.
#pragma once

[[noreturn]] void contour_main(int argc, char** argv);
