// A fixed small strip for the targets whose input is a file that
// build_strip reads (the boundary file, the fault file, the fault
// sub-file): 25 survey points on a 10-unit lattice from (0, 0) to (40, 40)
// with elevations that vary, built through every stage of build_strip.
#pragma once

// Sets facetgen's run state for strip 0 of project "fz" over the lattice
// (run.have_faults as given), opens the strip's drawing and builds the
// strip. Ends as build_strip does.
void build_fixed_strip(bool have_faults);
