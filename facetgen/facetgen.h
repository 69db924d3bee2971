// facetgen, the program: options, the strip plan and the strip loop over
// one run record (run.h).
#pragma once
#include <string>
#include <vector>

#include "input.h"

#include "run.h"

// The option table: every argument after the project id is an option whose
// second character picks it and whose third is its value. Sets the defaults
// first. Returns the last argument of an unknown letter ("" when none), for
// the warning line. Cannot fail.
std::string read_opts(RunState& run, int argc, char** argv);

// Windows of the strip plan: count / 100 + 1 above 2000 points, else 1.
int plan_strips(long count);

// Moves the Extents window to window i of the plan along the cut axis.
void move_window(RunState& run, int i);

// The strip loop: from window run.window on, builds every strip (on the
// strip builders of job_count); empty windows are passed over, so the
// strips are numbered 0 to k - 1 without gaps. Leaves run.strip at the
// number of strips built. With the split's account of the windows and more
// than one builder, the builders read the windows' sub-files themselves.
void strip_loop(RunState& run, const std::vector<WindowStat>* windows = nullptr);

// The whole run. Never returns: ends through end_prog, dos_exit or
// fatal_err.
[[noreturn]] void facetgen_main(int argc, char** argv);
