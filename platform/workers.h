// Work shared out over child processes.
//
// Each task runs in a copy of this process made by fork, so it sees all
// that the parent had loaded without a copy being made, and a task that
// ends the program (a fatal error, Ctrl-C) ends only its own copy, with its
// own err.log status and exit code. The parent only waits.
#pragma once
#include <functional>
#include <map>
#include <vector>

// The children of a run, started one by one as their tasks can start.
struct Children {
    std::map<int, int> running;   // child process id -> its task
};

// Starts task(k) in a child process at once; standard output and error are
// flushed first. A child whose task returns ends with code 0 (standard
// output flushed, the parent's exit handlers not run); one whose task ends
// the program ends as the program does. Where no child can be made, the
// task runs in this process.
void spawn(Children& c, int k, const std::function<void(int)>& task);

// Waits for every child spawned and gives each task k its exit code in
// codes[k] (codes must have room for every k): 128 + the signal for one a
// signal ended. A task run in this process keeps the code codes held.
void finish(Children& c, std::vector<int>& codes);
