/*
 * Decides which counted call fails: a counter is set by arm or, failing that, from the environment
 * on its first call, which also arranges the exit report.
 */
#include "dos_inject.h"
#include "dos_file.h"
#include "dos_mem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
bool persist_env()
{
    const char* p = std::getenv("DOS_FAIL_PERSIST");
    return p && *p == '1';
}
} // namespace

void arm(FailCounter& c, long n, bool persist)
{
    // Keeps a later first call from reading the environment over this setting.
    c.primed = true;
    // Counts from the calls already made: after 5, n = 2 fails call 7.
    c.fail_at = n > 0 ? c.calls + n : 0;
    c.persist = persist;
}

bool fail_now_slow(FailCounter& c)
{
    if (!c.primed) {
        c.primed = true;
        const char* v = std::getenv(c.env);
        if (v && *v) {
            c.fail_at = std::strtol(v, nullptr, 10);
            c.persist = persist_env();
        }
        note_counts_at_exit();
    }
    const long n = ++c.calls;
    if (c.fail_at <= 0) return false;
    return c.persist ? n >= c.fail_at : n == c.fail_at;
}

bool inject_armed()
{
    for (const char* env : {"DOS_FAIL_ALLOC", "DOS_FAIL_WRITE", "DOS_COUNT_FILE"}) {
        const char* v = std::getenv(env);
        if (v && *v) return true;
    }
    return false;
}

static void write_counts()
{
    const char* name = std::getenv("DOS_COUNT_FILE");
    if (!name || !*name) return;
    if (FILE* f = std::fopen(name, "w")) {
        // The counters are thread-local, so these are the exiting thread's counts.
        std::fprintf(f, "alloc %ld\nwrite %ld\n", alloc_calls(), write_calls());
        std::fclose(f);
    }
}

void note_counts_at_exit()
{
    static std::atomic<bool> done{false};
    // Several counters and threads may come here; one registers the handler.
    if (done.exchange(true)) return;
    const char* name = std::getenv("DOS_COUNT_FILE");
    if (name && *name) std::atexit(write_counts);
}
