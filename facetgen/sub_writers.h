// The windows' point sub-files written on threads of their own.
//
// A split of a long point file hands each window's run of text, block by
// block in file order, to the window's sub-file. Writing them all on the
// thread that hands the blocks over made that thread the split's bound:
// most of its time went to the host's page-cache writes of some 450 MB
// into 2000 files at 10 000 000 points, while the parsing threads waited.
// Here each window belongs to one writer thread (window i to thread
// i % threads), which opens its sub-file on its first run and writes its
// runs block by block in the order the blocks were put, so every sub-file
// gets the same bytes in the same order as when one thread wrote them all.
// A block's texts are shared by the writers, not copied.
//
// Failures: a writer stops at its first failure (open or write); finish
// reports the failure of the earliest run (in block order, then window
// order within a block), as one thread writing in that order would have
// met it first, and failed tells the caller to stop putting. After a failure the sub-files may hold runs put after the
// failing one (those of the blocks in flight): a run that failed leaves
// its sub-files for the next split to delete, as it always did.
//
// Invariant: at most a few blocks' runs per writer wait to be written, so
// memory stays a few blocks whatever the file's length. One thread puts;
// the writers touch only their own windows' handles.
#pragma once
#include <memory>
#include <string>

#include "point_scan.h"

struct SubWritersState;

enum SubFailure { SUB_OK = 0, SUB_OPEN = 1, SUB_WRITE = 2 };

struct SubWriters {
    // windows sub-files, named name(i) and opened with mode on their first
    // run; threads writers (at least one). Raises the host's handle count
    // to fit the windows (dos_set_handle_count).
    SubWriters(int windows, int threads, std::string (*name)(int), const char* mode);
    // Stops the writers; the sub-files are closed without a report.
    ~SubWriters();
    SubWriters(const SubWriters&) = delete;
    SubWriters& operator=(const SubWriters&) = delete;

    // The next block's runs, window by window (WindowRuns::run); waits
    // while too many blocks wait to be written.
    void put(std::shared_ptr<const WindowRuns> block);
    // A failure met so far (not necessarily the earliest).
    bool failed() const;
    // Waits for every block put, closes every sub-file, and gives the
    // failure of the earliest run (a close that fails counts as a write
    // failure, after every run).
    SubFailure finish();

private:
    std::unique_ptr<SubWritersState> s;
};
