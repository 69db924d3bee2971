#include "dos_mem.h"
#include "dos_inject.h"

#include <cerrno>
#include <cstdlib>

static thread_local FailCounter alloc_counter{"DOS_FAIL_ALLOC"};

void* dos_alloc(std::size_t size)
{
    if (fail_now(alloc_counter)) {
        errno = ENOMEM;
        return nullptr;
    }
    return dos_alloc_quiet(size);
}

void* dos_alloc_quiet(std::size_t size)
{
    void* p = std::calloc(1, size ? size : 1);
    if (!p) errno = ENOMEM;
    return p;
}

void dos_free(void* block) { std::free(block); }

void inject_alloc_fail(long n, bool persist) { arm(alloc_counter, n, persist); }

long alloc_calls() { return alloc_counter.calls; }
