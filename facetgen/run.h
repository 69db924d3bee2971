// facetgen's run record: the options, the counts and the strip's status
// sink, handed to every stage. The program keeps one for the whole run;
// a stage sees only the record it is passed, so a stage runs on its own
// (a test or a worker thread builds a record and calls it).
//
// Invariant: between strips nothing of a strip survives but what this
// record holds (the extents carry on into the next strip's window).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "context.h"
#include "types.h"

struct DosFile;
struct FaultFile;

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

// One report of a stage: a status line's text, or a warning (line 0).
struct StatusNote {
    int line;
    std::string text;
};

// Where a strip's stages report. With a panel the texts are drawn as they
// come; with a log they are kept in order for the caller to show later;
// with neither they are only remembered in text (line n, 1-based).
struct StatusSink {
    PanelPos* panel = nullptr;
    std::vector<StatusNote>* log = nullptr;
    std::string text[9];
    const char* values[8] = {};
};

// A fault segment of the strip between two of its points (numbers).
struct FaultPiece {
    int a, b;
};

// A boundary segment for the fault cuts (bnd_cuts.h): inside is +1 when
// its ring's inside lies to the left of (x1, y1) -> (x2, y2), -1 to the
// right, 0 on a boundary line that is not closed.
struct BoundarySeg {
    double x1, y1, x2, y2;
    int inside;
};

// The extents before the first point: every coordinate, negative ones
// too, moves a minimum down and a maximum up.
inline constexpr Extents START_EXTENTS{1e100, 1e100, -1e100, -1e100, 1e100, -1e100};

struct RunState {
    ProjectContext ctx;     // the project: its id names every file

    // Options (command line; defaults set just before they are read).
    int cell_density = 3;   // C: points per quad cell
    int cross_rule = 0;     // O: which of two crossing edges survives
    int end_mode = 0;       // S: how a successful run ends
    int skip_zero_z = 0;    // Z: leave out points without elevation
    int opt_b = 0;          // B: stored, no effect
    int opt_d = 1;          // D: stored, no effect
    std::string jobs_text;  // J: strip builders ("" for the default)

    Extents ext = START_EXTENTS;
    long point_count = 0;   // accepted by the first pass
    int strip_count = 0;    // planned windows
    int cut_axis = 0;       // 0 strips along x, 1 along y
    double step_x = 0, step_y = 0;
    int window = 0;         // i: next window to read
    int strip = 0;          // k: strips built so far; names the strip files
    bool have_faults = false;

    int work_count = 0;     // the strip's points while build_strip runs
    int start_count = 0;    // the list's count when build_strip started
    QuadGrid grid;          // set by nsort for the current strip
    std::vector<FaultPiece> pieces;   // the strip's fault segments, from Pass 1
    double plan_lo = 0;     // lower edge of window 0 along the cut axis
    std::vector<BoundarySeg> boundary;      // fault cuts at the boundary (none: no cuts)
    bool cut_at_boundary = false;           // the current strip's faults are cut there
    std::vector<PointRecord> held_cuts;     // the cut vertices the current strip holds
    // The fault file read once for the whole run (input.h), when the strip
    // loop keeps it; else every strip reads the file again.
    std::shared_ptr<const FaultFile> faults;

    DosFile* dxb = nullptr; // "msh.dxb", open for appending across strips

    StatusSink status;      // the strip's status panel (lines 1 to 8)
};

// Window index of coordinate v in n windows of width w starting at lo:
// floored, clipped to 0..n-1; a width of 0 puts everything in window 0.
int window_of(double v, double lo, double w, int n);

// Widens e to take in p (x, y and z). Cannot fail.
void widen(Extents& e, const PointRecord& p);

// Shows text on status line n (1 to 8) of the sink. Cannot fail.
void set_status(StatusSink& s, int line, const std::string& text);
// The progress convention: while a stage walks the points, its line shows
// the point number whenever it is a multiple of 5; "DONE." at the end.
void show_progress(StatusSink& s, int line, int number);
// A warning of the strip, on the warning line. Cannot fail.
void status_warning(StatusSink& s, const std::string& text);
// Draws a logged note on the panel as set_status / status_warning would
// have. Cannot fail.
void replay_note(StatusSink& s, const StatusNote& note);
