// The run log: what a run did, told to the user when the program ends.
//
// A program opens the log with log_begin once its project id is checked,
// and records as it goes: counts ("points accepted"), lines of an input
// file passed over (by reason, with the first line numbers of each reason),
// remarks that would otherwise only flash on a panel, and the files it
// wrote. When the program ends (end_prog, fatal_err, lib_stop, or log_end
// for a program that ends on its own) the summary is printed on standard
// error, after the panels are gone (standard output carries the panels),
// and the same text is kept in the run log file "<id>log.txt" of the data
// directory.
//
// The log file holds one section per program, the last run of each, in the
// order the runs ended; a section starts with an unindented line naming the
// program and the project id, and its other lines are indented. A run
// replaces its own program's section and leaves the others, so a pipeline's
// warnings all stay.
//
// Invariant: nothing here changes the files a caller reads (err.log, the
// drawings, the strip and header files) or the exit code. Writing the log
// file is best effort: a log that cannot be written is left out silently.
// Nothing is printed or written before log_begin; the Ctrl-C handler writes
// no summary (it may only do async-signal-safe work).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "types.h"

// The log file's entry: data directory + id + "log.txt".
inline constexpr const char* LOG_ENTRY = "log.txt";

// How many line numbers a reason keeps for the summary.
inline constexpr int LOG_FIRST_LINES = 5;

// Lines of one input file passed over for one reason.
struct LogSkip {
    std::string file;              // DOS name of the input file
    std::string reason;            // "bad data (not a number)"
    std::vector<long> lines;       // every distinct line number, ascending
};

// Starts the log of program prog for the project of ctx (its id already
// checked); the log file lies in ctx.dir. Cannot fail.
void log_begin(const std::string& prog, const ProjectContext& ctx);

// Sets the count named what ("lines read"); the counts are shown in the
// order they were first set. Cannot fail.
void log_count(const std::string& what, long n);
// Adds n to the count named what (0 when not set yet). Cannot fail.
void log_add(const std::string& what, long n);
// The count named what, or 0. Cannot fail.
long log_value(const std::string& what);

// Line line of input file (a DOS name) passed over for reason. The same
// line and reason counted twice (a file read in two passes) counts once.
// Cannot fail.
void log_skip(const std::string& file, const std::string& reason, long line);

// A remark for the user (a warning that a panel showed), kept once however
// often it is made. Cannot fail.
void log_note(const std::string& text);

// A file written by this run (DOS name), shown with its host path; kept
// once, in the order first given. Cannot fail.
void log_file(const std::string& dosname);

// Files first .. last (DOS names) of a numbered run of count files written
// by this run, shown as one line with what they are ("strip TIN files").
// Cannot fail.
void log_files(const std::string& first, const std::string& last, long count, const std::string& what);

// The file that the failure about to be reported concerns (DOS name): the
// summary names its host path with the message. Cannot fail.
void log_failure_file(const std::string& dosname);

// The summary's text: one line naming the program, the project id and the
// outcome ("finished" or "FAILED: <message>"), then indented lines. ok
// false takes message as the failure. Cannot fail.
std::string log_text(bool ok, const std::string& message);

// Ends the log: prints the summary on standard error and replaces this
// program's section of the log file. Only the first call after log_begin
// does anything. Cannot fail.
void log_end(bool ok, const std::string& message);

// Reports kept aside by a worker thread, in the order made.
struct LogCapture {
    std::vector<std::function<void()>> ops;
};

// From now on this thread's reports (counts, skips, notes, files, the
// failure file) go into into, not the log; nullptr sends them to the log
// again. A worker building part of a run captures, and the program's
// thread replays in the order the parts would have run on one thread, so
// the summary is the same whatever the threads' timing. Cannot fail.
void log_capture(LogCapture* into);
// Applies the kept reports to the log, in order, and empties kept. Call on
// a thread that does not capture. Cannot fail.
void log_replay(LogCapture& kept);

// The skips recorded so far (tests, and programs that list them).
const std::vector<LogSkip>& log_skips();

// The host path the summary shows for a DOS name; the DOS name itself when
// it has none. Cannot fail.
std::string log_host(const std::string& dosname);
