// Failure-injection counters shared by the heap and the file layer.
// A counter fails its n-th call from arming (one-shot, or every call from
// then on when persistent). Armed from the environment (DOS_FAIL_ALLOC,
// DOS_FAIL_WRITE, DOS_FAIL_PERSIST=1) on first use, so that a test can make
// a child program fail.
//
// Each thread has its own counters (the heap and the file layer keep them
// thread-local), so threads allocate and write without meeting; the n-th
// call is only the same call with one thread, so a program that runs
// threads runs one while injection or counting is armed (inject_armed).
#pragma once

struct FailCounter {
    const char* env;      // environment variable that arms it at start
    long calls = 0;       // calls seen
    long fail_at = 0;     // call number that fails, 0 for none
    bool persist = false; // fail every call from fail_at on
    bool primed = false;  // environment read
};

// The first call and any call of an armed counter (reads the environment).
bool fail_now_slow(FailCounter& c);

// Counts one call; true when this call is to fail. Once the environment has
// been read and nothing is armed, the call is only counted, in line.
inline bool fail_now(FailCounter& c)
{
    if (c.primed && c.fail_at <= 0) {
        ++c.calls;
        return false;
    }
    return fail_now_slow(c);
}
// True when the environment arms a failure of the heap or the file layer
// or asks for the counts (DOS_FAIL_ALLOC, DOS_FAIL_WRITE or DOS_COUNT_FILE
// set). Cannot fail.
bool inject_armed();
void arm(FailCounter& c, long n, bool persist);

// When DOS_COUNT_FILE names a host file, the counts of allocations and writes
// are written there at exit ("alloc N\nwrite M\n"), so that a sweep knows how
// far to go.
void note_counts_at_exit();
