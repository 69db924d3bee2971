// The point data file read on several threads at once: the lines are cut
// into blocks, the blocks parsed (and prepared further) on worker threads,
// and the lines handed back on the calling thread in file order, so that a
// pass over the points warns, counts and writes in the order of one thread.
//
// A line is what the strip reader's line reading gives (up to a line feed,
// without it and a carriage return right before it; the first LINE_LIMIT
// characters, up to a NUL), classified by parse_pnt_line.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "types.h"

struct ScanLine {
    long line = 0;          // 1-based line number
    LineKind kind = LINE_BLANK;
    PointRecord p{};        // x, y, z of a good line (number 0)
    int window = 0;         // set by prep
    std::size_t text_at = 0, text_len = 0;   // prep's text in its block
};

// Calls prep for every good line on a worker thread (what it appends to
// text is handed to take with the line), then take for every line on this
// thread in file order. jobs threads parse. False, with nothing taken,
// when the file cannot be opened again for this; nothing else fails
// (std::bad_alloc aside).
//
// With runs, the texts go to runs instead, a block at a time after the
// block's lines were taken: the block's texts grouped by window (each
// window's in file order), handed over whole; take then sees empty texts.
struct WindowRuns {
    std::string text;
    std::vector<std::size_t> end;   // window w's run is text[end[w - 1], end[w]), from 0 for w = 0
    std::string_view run(int w) const
    {
        const std::size_t from = w == 0 ? 0 : end[static_cast<std::size_t>(w) - 1];
        return std::string_view(text).substr(from, end[static_cast<std::size_t>(w)] - from);
    }
};
struct ScanRuns {
    int windows;   // ScanLine::window runs from 0 to windows - 1
    std::function<void(std::shared_ptr<const WindowRuns> block)> block;
};

// With a fold, what a pass makes of the good lines is made on the worker
// threads too: each block gets a fresh part (make, on this thread), which
// takes the block's good lines in file order after prep (add, on the
// worker), and the parts are handed to merge on this thread in file order.
// take is then called only for the lines that are not good. Lines do not
// travel back to this thread just to be added up.
struct ScanPart {
    virtual ~ScanPart() = default;
    virtual void add(const ScanLine& line) = 0;
};
struct ScanFold {
    std::function<std::unique_ptr<ScanPart>()> make;
    std::function<void(ScanPart&)> merge;
};

// lines, when given, gets the count of lines read. The threads stay for the
// next scan until scan_end.
bool scan_points(const std::string& dosname, int jobs, const std::function<void(ScanLine&, std::string& text)>& prep,
                 const std::function<void(const ScanLine&, std::string_view text)>& take,
                 const ScanRuns* runs = nullptr, const ScanFold* fold = nullptr, long* lines = nullptr);

// Lets the scans' threads end, once the last scan of a run is done: what
// they took from the host's heap goes back to the threads that come after
// them. A later scan starts them again. Cannot fail.
void scan_end();
