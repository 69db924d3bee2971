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

// Runs task(k) for k = 0 .. n-1, each in a child process, at most width at
// a time, and waits for all of them. A child whose task returns ends with
// code 0 (standard output flushed, the parent's exit handlers not run);
// one whose task ends the program ends as the program does. Returns each
// task's exit code, 128 + the signal for one a signal ended. Where no child
// can be made, the task runs in this process (code 0 when it returns).
// Standard output is flushed before the first child starts.
std::vector<int> run_in_children(int n, int width, const std::function<void(int)>& task);

// The same in steps, for tasks that can start before the others are ready:
// spawn starts task(k) in a child at once (in this process where no child
// can be made), finish waits for every child spawned and gives each task
// k its exit code in codes[k] (codes must have room for every k).
struct Children {
    std::map<int, int> running;   // child process id -> its task
};
void spawn(Children& c, int k, const std::function<void(int)>& task);
void finish(Children& c, std::vector<int>& codes);
