// The draping program run whole on project "fz" (its files under
// /qorv/data/): the targets supply either the line file or the grid file and
// keep the other fixed.
#pragma once
#include <string>

// Bytes of a grid file: rows x cols nodes on a 10-unit lattice from
// (0, 0), rotation 0, elevation 100 + 2 i + 3 j.
std::string small_grid(int rows, int cols);

// project_main(project fz); ends through end_prog or fatal_err.
void run_project();
