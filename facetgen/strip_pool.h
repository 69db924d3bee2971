// The strip builders: strips made on worker threads and finished in strip
// order, so that every file, screen text and message is what one thread
// gives.
//
// The strip loop (on the program's thread) reads the windows, cuts the
// fault sub-file and hands each strip over; a worker runs make_strip on a
// copy of the run record whose status sink logs instead of drawing, and
// draws the strip's lines into a buffer; the program's thread then, strip
// by strip in order, shows the logged panel texts and appends the lines to
// the drawing. A worker that meets a fatal
// error stops its strip there; when that strip's turn comes the run ends
// with that error, after the panel texts it had logged. With one job
// everything runs on the program's thread as it always did.
//
// Invariant: strips are finished in the order they were handed over, and
// at most a bounded number (a few per worker, or more small ones that hold
// no more points than those would) are in flight, so memory grows with the
// strips being built, not with the project.
#pragma once
#include <memory>
#include <vector>

#include "list.h"
#include "run.h"

struct StripPoolState;

struct StripPool {
    explicit StripPool(int jobs);
    ~StripPool();
    StripPool(const StripPool&) = delete;
    StripPool& operator=(const StripPool&) = delete;

    // A fresh strip panel: opened at once with one job, else logged and
    // opened when the strips before it are finished. Line 1 shows "DONE.".
    void open_panel(RunState& run);
    // Hands over strip run.strip (the list is consumed; its fault sub-file
    // is cut already), and counts it in run.strip. Ends through fatal_err as
    // the stages do (in strip order).
    void build(RunState& run, DList* points);
    // build for a strip whose points are the windows' sub-files, read on
    // the builder that takes the strip, then the points of extra (the
    // vertices placed for the strip), in that order; run.ext must hold
    // the extents of them all already, count the windows' points. With one
    // job, reads the windows at once and builds as build does.
    void build_windows(RunState& run, std::vector<int> windows, long count, DList* extra);
    // Finishes every strip handed over, and shows what was logged after
    // the last one. Ends through fatal_err as build.
    void finish(RunState& run);

    int jobs;
    std::unique_ptr<StripPoolState> state;
};

