// How many threads a program that builds or joins strips runs, and the
// worker thread's way out of a fatal error.
#pragma once
#include <string>

// Option -J<n> (option_text: the characters after the letter, "" for none),
// else the environment's DTM_JOBS, else the host's processors (at most 64);
// a count outside 1 to 256 is passed over. 1 whenever failure injection is
// armed, so that the n-th allocation or write stays the same call.
int job_count(const std::string& option_text);

// What fatal_err or lib_stop handed a worker's stop hook.
struct WorkerStop {
    std::string message;
    int code = 1;
    bool from_fatal_err = true;
};
// A stop hook (fatal.h) that throws a WorkerStop.
[[noreturn]] void throw_worker_stop(const std::string& message, int code, bool from_fatal_err);
// Ends the program with what a worker met, as the worker's own call would
// have on the program's thread.
[[noreturn]] void raise_worker_stop(const WorkerStop& s);
