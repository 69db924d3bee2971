#include "dos_mem.h"
#include "dos_inject.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

static thread_local FailCounter alloc_counter{"DOS_FAIL_ALLOC"};

namespace {

// The small-block pool: slabs of one size class each, carved in order and
// refilled from the class's free list. A block is the pool's when it lies
// in one of its slabs (sorted by address).
constexpr std::size_t CLASS_BYTES = 16;
constexpr int CLASSES = 4;
constexpr std::size_t SLAB_BYTES = 256 * 1024;

struct Slab {
    char* base;
    int cls;
};

// A spin lock: the pool's work under it is a few instructions, and the
// threads that take from the pool are few (seamjoin's one).
class SpinLock {
public:
    void lock()
    {
        while (flag_.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct Pool {
    SpinLock m;
    std::vector<Slab> slabs;
    void* free_list[CLASSES] = {};
    char* next[CLASSES] = {};
    char* end[CLASSES] = {};
};

// Whether this thread takes its small blocks from the pool, and whether any
// thread ever did (then every free looks in the slabs first).
thread_local bool pool_mine = false;
std::atomic<bool> pool_on{false};

// Never destroyed: blocks may be freed by exit handlers.
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

void* pool_take(std::size_t size)
{
    const int cls = static_cast<int>((size - 1) / CLASS_BYTES);
    const std::size_t bytes = CLASS_BYTES * static_cast<std::size_t>(cls + 1);
    Pool& p = pool();
    void* block;
    {
        std::lock_guard<SpinLock> lock(p.m);
        if (p.free_list[cls]) {
            block = p.free_list[cls];
            p.free_list[cls] = *static_cast<void**>(block);
        } else {
            if (p.next[cls] == nullptr || p.end[cls] - p.next[cls] < static_cast<std::ptrdiff_t>(bytes)) {
                auto* base = static_cast<char*>(std::malloc(SLAB_BYTES));
                if (!base) return nullptr;
                Slab slab{base, cls};
                auto at = std::upper_bound(p.slabs.begin(), p.slabs.end(), slab,
                                           [](const Slab& a, const Slab& b) { return a.base < b.base; });
                p.slabs.insert(at, slab);
                p.next[cls] = base;
                p.end[cls] = base + SLAB_BYTES;
            }
            block = p.next[cls];
            p.next[cls] += bytes;
        }
    }
    std::memset(block, 0, bytes);
    return block;
}

// True when the block was the pool's (and is now on its free list).
bool pool_give(void* block)
{
    Pool& p = pool();
    std::lock_guard<SpinLock> lock(p.m);
    auto* c = static_cast<char*>(block);
    auto at = std::upper_bound(p.slabs.begin(), p.slabs.end(), c, [](char* x, const Slab& s) { return x < s.base; });
    if (at == p.slabs.begin()) return false;
    --at;
    if (c >= at->base + SLAB_BYTES) return false;
    *static_cast<void**>(block) = p.free_list[at->cls];
    p.free_list[at->cls] = block;
    return true;
}

} // namespace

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
    void* p = pool_mine && size <= CLASS_BYTES * CLASSES
                  ? pool_take(size ? size : 1)
                  : std::calloc(1, size ? size : 1);
    if (!p) errno = ENOMEM;
    return p;
}

void dos_free(void* block)
{
    if (!block) return;
    if (pool_on.load(std::memory_order_relaxed) && pool_give(block)) return;
    std::free(block);
}

void dos_pool_small_blocks()
{
    // Under the address sanitizer every block stays the host heap's, so
    // that a use after free is still caught.
#if !defined(__SANITIZE_ADDRESS__)
    pool_on.store(true);
    pool_mine = true;
#endif
}

void inject_alloc_fail(long n, bool persist) { arm(alloc_counter, n, persist); }

long alloc_calls() { return alloc_counter.calls; }
