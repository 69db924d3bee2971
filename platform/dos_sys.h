// DOS services other than files: allocation strategy, Ctrl-C, the command
// interpreter, start-and-wait, the error-report routine, the RETURN wait and
// program exit.
#pragma once
#include <string>
#include <vector>

// DOS function 58h/01h. 0 on success, -1 when DOS refuses (the carry flag);
// tests make it refuse with inject_strategy_fail or DOS_FAIL_STRATEGY=1.
int dos_set_alloc_strategy(int strategy);
int dos_alloc_strategy();   // the strategy last set (0 at start)
void inject_strategy_fail(bool fail);

// Installs handler for the interrupt signal (Ctrl-C). 0, or -1 on failure.
// The handler runs asynchronously: it may only call what is safe there
// (dos_break_exit and the raw writes it makes).
int dos_on_break(void (*handler)(int));
void dos_ignore_break();
// Ctrl-C held off the calling thread: a worker thread calls it once at its
// start, so that the break reaches the program's own thread. Cannot fail.
void dos_break_elsewhere();
// While held (calls nest), a Ctrl-C waits and ends the program when the
// last hold is let go: two writes that only together leave the files
// consistent are made as one. Program thread only. Cannot fail.
void dos_hold_break(bool hold);

// Prepares, outside any signal handler, what a Ctrl-C exit writes: the DOS
// file name and its exact bytes (text-mode line ends already applied).
void dos_prepare_break_file(const std::string& dosname, const std::string& bytes);
// What a Ctrl-C exit does instead when the prepared file cannot be created:
// the text goes to standard output, one line of standard input is read (at
// its end the wait returns at once), and the process ends with code.
void dos_prepare_break_failure(const std::string& text, int code);
// Async-signal-safe end: writes the prepared file with raw calls, restores
// the terminal, ends the process with code (or as prepared above when the
// file cannot be created).
[[noreturn]] void dos_break_exit(int code);

// Runs a command line through the command interpreter's stand-in: "cls"
// clears the text screen; "copy SRC [DST] >FILE" copies files (see
// command.h). Nothing is handed to a host shell. Returns the interpreter's
// status (0, or -1 for a command it does not know or could not start).
int dos_system(const std::string& cmdline);

// Starts a program and waits for it (spawnv with P_WAIT). Returns its exit
// code (3 when it was ended by a signal), or -1 with dos_errno() set to the
// spawn error code: 2 program file or path not found, 7 argument list or
// environment too big, 8 not a valid program file, 12 not enough memory,
// 22 invalid wait mode; any other number is some other failure.
// While the child runs it owns Ctrl-C; a Ctrl-C that reaches the caller
// meanwhile (or that ended the child) is held back until the child has
// ended and then goes to the caller's handler.
// DOS_SPAWN_FAIL=<code>[,<n>] (or inject_spawn_fail) makes the n-th start
// (default the first) and every later one fail with code, starting nothing.
int dos_spawn(const std::string& dosprog, const std::vector<std::string>& argv);
int dos_errno();
// Sets what dos_errno() returns (the start-and-wait's own failures).
void set_dos_errno(int e);
void inject_spawn_fail(int code, long n = 1);

// The standard error-report routine: text, ": ", the text of the current
// system error and a line end, on the error output.
void dos_perror(const std::string& text);

// Reads one line of standard input and discards it; returns at once at the
// end of the input.
void dos_wait_return();

// Ends the program with code after flushing the streams and restoring the
// terminal.
[[noreturn]] void dos_exit(int code);

// Harnesses that drive a program's code in-process (fuzz targets) install a
// hook that dos_exit and dos_abort call first; the hook must not return
// (it throws, say, so that a fatal end is an ordinary outcome there). The
// RETURN wait returns at once while a hook is set.
void dos_set_exit_hook(void (*hook)(int code));
// The run-time abort: "Abnormal program termination" on the error output,
// exit code 3.
[[noreturn]] void dos_abort();
