// Fatal errors and the exit status.
//
// The front end learns how a run ended from err.log in the data directory
// and from the exit code:
//   success   "1"                         exit code 0   (end_prog)
//   Ctrl-C    "-1\nUser Abort"            exit code 0   (on_break, end_aborted)
//   fatal     "-1\n<message>\n"           exit code 1   (fatal_err)
// err.log is a text-mode file, so each "\n" is stored as CR LF.
//
// The few library stops outside fatal_err (list assertions, crt_lol,
// new_dlist, insbyang's append, readmesh's two) print their own text and
// end through lib_stop, which writes the fatal status as well, so an
// earlier run's "1" is never read as this run's.
#pragma once
#include <string>

inline constexpr const char* ERR_LOG = "\\qorv\\data\\err.log";

// Installs on_break for Ctrl-C, then best-fit allocation.
// Ends through fatal_err when either fails.
void init_prog();

// Each of the three ends the run log (runlog.h) last, after the screen is
// cleared or the message shown, so the summary stays on the terminal.

// "1", first fit restored, screen cleared, exit 0.
[[noreturn]] void end_prog();
// As end_prog with the abort status "-1\nUser Abort": a run that stops
// because a program it started was ended by Ctrl-C.
[[noreturn]] void end_aborted();

// Message on screen and in err.log, wait for RETURN, exit 1.
[[noreturn]] void fatal_err(const std::string& message);

// The Ctrl-C handler: err.log "-1\nUser Abort", exit 0. Async-signal-safe.
void on_break(int sig);

// DOS function 58h; "Unable to set memory allocation strategy" on failure.
void set_alloc_strategy(int strategy);

// Writes the fatal status "-1\n<message>\n" and goes on: the status that
// stands for a child program until the child writes its own. A file that
// cannot be written is passed over.
void put_fatal_status(const std::string& message);

// True when err.log holds the abort status "-1\nUser Abort" (a child that
// Ctrl-C ended). Cannot fail: no file reads as no abort.
bool abort_status();

// A library stop outside fatal_err: writes the fatal status "-1\n<what>\n"
// to err.log and ends with code (1 or 3); what was printed stays as the
// caller printed it.
[[noreturn]] void lib_stop(const std::string& what, int code);

// A worker thread's way out. While a thread has a stop hook, fatal_err and
// lib_stop called on that thread hand their message and exit code (1 from
// fatal_err, lib_stop's own) to the hook instead of ending the program;
// the hook must not return (it unwinds the worker), and the thread that
// owns the run ends it in order later. nullptr takes the hook away.
using StopHook = void (*)(const std::string& message, int code, bool from_fatal_err);
void set_stop_hook(StopHook hook);

// Called once by fatal_err or lib_stop on a thread without a stop hook,
// before anything else they do: work a run holds in memory that it would
// have left in files by then is written out. nullptr takes it away.
void set_fatal_cleanup(void (*cleanup)());
