// facetgen's run state: one instance for the whole run, shared by the
// stages. Between strips nothing survives but this.
#pragma once
#include <cstdint>
#include <string>

#include "console.h"
#include "list.h"

struct DosFile;

// Six doubles in MeshHeader order.
struct Extents {
    double xmin, ymin, xmax, ymax, zmin, zmax;
};

// The quad grid of the current strip (see nsort.h).
struct QuadGrid {
    int16_t rows = 1;       // cells along y
    int16_t cols = 1;       // cells along x
    double dx = 0, dy = 0;  // the strip's extents widened by 0.1 %
    double cell_w = 0;      // dx / cols
    double cell_h = 0;      // dy / rows
    double xmin = 0, ymin = 0;   // lower left corner of cell 0
};

struct RunState {
    // Options (command line; defaults set just before they are read).
    int cell_density = 3;   // C: points per quad cell
    int cross_rule = 0;     // O: which of two crossing edges survives
    int end_mode = 0;       // S: how a successful run ends
    int skip_zero_z = 0;    // Z: leave out points without elevation
    int opt_b = 0;          // B: stored, no effect
    int opt_d = 1;          // D: stored, no effect

    Extents ext{1e100, 1e100, -1e-100, -1e-100, 1e100, -1e-100};
    int point_count = 0;    // accepted by the first pass (at most 32767)
    int strip_count = 0;    // planned windows
    int cut_axis = 0;       // 0 strips along x, 1 along y
    double step_x = 0, step_y = 0;
    int window = 0;         // i: next window to read
    int strip = 0;          // k: strips built so far; names the strip files
    bool have_faults = false;

    int work_count = 0;     // the strip's points while build_strip runs
    int start_count = 0;    // the list's count when build_strip started
    QuadGrid grid;          // set by nsort for the current strip

    DosFile* dxb = nullptr; // "msh.dxb", open for appending across strips

    // The status panel and its eight texts (line n shows text n, 1-based).
    PanelPos status_pos{};
    std::string status_text[9];
};

extern RunState run;

// Shows text on status line n (1 to 8) of the strip's panel.
void set_status(int line, const std::string& text);
// The progress convention: while a stage walks the points, its line shows
// the point number whenever it is a multiple of 5; "DONE." at the end.
void show_progress(int line, int number);

// --- the program (facetgen.cpp) ---

// The option table: every argument after the project id is an option whose
// second character picks it and whose third is its value. Sets the defaults
// first. Returns the last argument of an unknown letter ("" when none), for
// the warning line. Cannot fail.
std::string read_opts(int argc, char** argv);

// Windows of the strip plan: count / 100 + 1 above 2000 points, else 1.
int plan_strips(long count);

// Moves the Extents window to window i of the plan along the cut axis.
void move_window(int i);

// The strip loop: from window run.window on, builds every strip; empty
// windows are passed over, so the strips are numbered 0 to k - 1 without
// gaps. Leaves run.strip at the number of strips built.
void strip_loop();

// The whole run. Never returns: ends through end_prog, dos_exit or
// fatal_err.
[[noreturn]] void facetgen_main(int argc, char** argv);
