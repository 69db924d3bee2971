// project: drapes the plan segments of a project's line file onto its
// elevation grid and writes the pieces as DXB 3D lines.
//
//   project <project id>
//   reads  /qorv/data/<id>grd.bin (the grid) and /qorv/data/<id>prj.dta
//   writes /qorv/data/<id>prj.dxb
//
// A line that cannot be draped is reported with a warning on the console and
// skipped; the run goes on. Where the grid declares a no-data elevation, the
// pieces of a line without a height are left out and the line is named in a
// warning ("Line outside surface"). Ends through end_prog (err.log "1", exit 0), or
// through fatal_err on a missing file, a bad grid or a failed write.
#pragma once

[[noreturn]] void project_main(int argc, char** argv);
