#include "dos_mem.h"
#include "dos_inject.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>

static thread_local FailCounter alloc_counter{"DOS_FAIL_ALLOC"};

namespace {

// The small-block pool: one arena for every thread that turned it on. An
// arena carves its blocks in order from one slab at a time, every size up
// to 64 bytes together, with no lock on its own thread's work. A freed
// block is not taken again on its own: a slab is used again, cleared whole,
// once its last block has come back, so the records a strip takes after
// the last strip's are freed lie together in the order they were taken, as
// in fresh memory. The slabs lie in one stretch of address space reserved
// at the first turn-on (committed slab by slab), so a block is the pool's
// when its address lies there, and a slab's first bytes keep its arena and
// the count of its blocks still out. A slab emptied on another thread goes
// back to its arena through a shared list. An arena whose thread ended
// waits for the next thread that turns the pool on, with its slabs.
constexpr std::size_t BLOCK_ALIGN = 16;
constexpr std::size_t SMALL_BYTES = 64;
constexpr std::size_t SLAB_BYTES = 64 * 1024;
// The slab's own record; its blocks start after it.
constexpr std::size_t SLAB_HEAD = 64;
// Address space only: a slab is committed when an arena first takes it.
// Once it is used up, arenas take from the host heap.
constexpr std::size_t REGION_BYTES = std::size_t{16} << 30;
// Where the host lets it, the stretch is mapped writable at once (its pages
// still come only when first touched): committing each slab on its own
// changes the process's mappings, which holds every thread's page faults
// back while builders start up together.

struct Arena;

// Most blocks a slab holds.
constexpr long SLAB_BLOCKS = static_cast<long>((SLAB_BYTES - SLAB_HEAD) / BLOCK_ALIGN);

struct SlabHead {
    Arena* owner;
    // Blocks out, and one more while the slab is its arena's current one.
    // While it is current, the blocks it has yet to hand out (its arena's
    // unhanded) count as out too, so that taking a block changes nothing
    // shared; they are taken off when the slab is let go.
    std::atomic<long> out;
    SlabHead* next;   // on a list of empty slabs
};

// A fresh slab comes from a run of slabs of its arena's own, as long as the
// host's page tables map at one level (2 MB, on a boundary of that size): a
// page fault takes the lock of the table it falls in, so threads whose
// first-touched slabs shared tables waited for each other's faults (a tenth
// of seamjoin's time when its workers start together).
constexpr std::size_t CHUNK_BYTES = std::size_t{2} << 20;

struct Arena {
    char* chunk_next = nullptr;   // the arena's run of fresh slabs
    char* chunk_end = nullptr;
    SlabHead* current = nullptr;
    char* next = nullptr;   // the current slab's first free byte
    char* end = nullptr;
    long unhanded = 0;   // of the current slab's count, the blocks not handed out
    std::vector<SlabHead*> empty;          // emptied on this arena's thread
    std::atomic<SlabHead*> given{nullptr};   // emptied on other threads
};

struct Region {
    char* base = nullptr;
    bool writable = false;        // mapped writable whole
    std::atomic<std::size_t> used{0};
    std::mutex m;                 // the idle arenas
    std::vector<Arena*> idle;
};

std::atomic<Region*> region_ptr{nullptr};

Region* region() { return region_ptr.load(std::memory_order_acquire); }

Region* open_region()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        bool writable = true;
        // One chunk more, for the first to start on a chunk boundary.
        const std::size_t map_bytes = REGION_BYTES + CHUNK_BYTES;
        void* base = mmap(nullptr, map_bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (base == MAP_FAILED) {
            // A host that counts every writable page against its limit.
            writable = false;
            base = mmap(nullptr, map_bytes, PROT_NONE, flags, -1, 0);
        }
        if (base == MAP_FAILED) return;
        const auto at = reinterpret_cast<std::uintptr_t>(base);
        base = reinterpret_cast<void*>((at + CHUNK_BYTES - 1) / CHUNK_BYTES * CHUNK_BYTES);
        // Never destroyed: blocks may be freed by exit handlers.
        auto* r = new Region;
        r->base = static_cast<char*>(base);
        r->writable = writable;
        region_ptr.store(r, std::memory_order_release);
    });
    return region();
}

bool in_region(const Region* r, const void* block)
{
    const auto* c = static_cast<const char*>(block);
    return r && c >= r->base && c < r->base + REGION_BYTES;
}

// The calling thread's arena, nullptr when it has none (or has given it
// back), in a variable that needs no start-up check of the thread's record
// on each use (the holder below has a destructor).
thread_local Arena* my_arena = nullptr;

// Gives the arena back for the next thread when its thread ends.
struct ArenaHold {
    Arena* arena = nullptr;
    ~ArenaHold()
    {
        if (!arena) return;
        my_arena = nullptr;
        Region* r = region();
        std::lock_guard<std::mutex> lk(r->m);
        r->idle.push_back(arena);
    }
};

thread_local ArenaHold mine;

// An emptied slab handed back to its arena, from whichever thread.
void slab_emptied(SlabHead* h)
{
    Arena* a = h->owner;
    if (a == my_arena) {
        a->empty.push_back(h);
        return;
    }
    SlabHead* top = a->given.load(std::memory_order_relaxed);
    do {
        h->next = top;
    } while (!a->given.compare_exchange_weak(top, h, std::memory_order_release, std::memory_order_relaxed));
}

// The next slab of arena a, cleared: an emptied one, else a fresh one of
// the region (zero as committed); nullptr when the region is used up or the
// host refuses the memory.
SlabHead* take_slab(Arena* a)
{
    SlabHead* h = nullptr;
    if (a->empty.empty()) {
        for (SlabHead* g = a->given.exchange(nullptr, std::memory_order_acquire); g; g = g->next)
            a->empty.push_back(g);
    }
    if (!a->empty.empty()) {
        h = a->empty.back();
        a->empty.pop_back();
        std::memset(reinterpret_cast<char*>(h) + SLAB_HEAD, 0, SLAB_BYTES - SLAB_HEAD);
    } else {
        Region* r = region();
        if (a->chunk_next == a->chunk_end) {
            const std::size_t at = r->used.fetch_add(CHUNK_BYTES);
            if (at + CHUNK_BYTES > REGION_BYTES) return nullptr;
            a->chunk_next = r->base + at;
            a->chunk_end = a->chunk_next + CHUNK_BYTES;
        }
        char* slab = a->chunk_next;
        a->chunk_next += SLAB_BYTES;
        if (!r->writable && mprotect(slab, SLAB_BYTES, PROT_READ | PROT_WRITE) != 0) return nullptr;
        h = new (slab) SlabHead{a, {0}, nullptr};
    }
    h->next = nullptr;
    h->out.store(1 + SLAB_BLOCKS, std::memory_order_relaxed);
    return h;
}

// A zero-filled block of the calling thread's arena, or nullptr when the
// pool has no room (the caller takes from the host heap).
void* pool_take(Arena* a, std::size_t size)
{
    const std::size_t bytes = (size + BLOCK_ALIGN - 1) / BLOCK_ALIGN * BLOCK_ALIGN;
    if (a->end - a->next < static_cast<std::ptrdiff_t>(bytes)) {
        SlabHead* h = take_slab(a);
        if (!h) return nullptr;
        // The slab that was current is let go; empty already, it is
        // taken again at once.
        if (SlabHead* old = a->current;
            old && old->out.fetch_sub(a->unhanded + 1, std::memory_order_acq_rel) == a->unhanded + 1)
            a->empty.push_back(old);
        a->current = h;
        a->unhanded = SLAB_BLOCKS;
        a->next = reinterpret_cast<char*>(h) + SLAB_HEAD;
        a->end = reinterpret_cast<char*>(h) + SLAB_BYTES;
    }
    --a->unhanded;
    void* block = a->next;
    a->next += bytes;
    return block;
}

void pool_give(const Region* r, void* block)
{
    const std::size_t at = static_cast<std::size_t>(static_cast<char*>(block) - r->base);
    auto* h = reinterpret_cast<SlabHead*>(r->base + at / SLAB_BYTES * SLAB_BYTES);
    if (h->out.fetch_sub(1, std::memory_order_acq_rel) == 1) slab_emptied(h);
}

// Up to here a block is cleared by hand: the host's calloc passes by its
// per-thread cache of free blocks, and the records taken one by one (links,
// points) are small. Larger blocks come cleared from calloc.
constexpr std::size_t CLEAR_BY_HAND = 512;

// Out of line, so that the compiler does not fold malloc and the clearing
// back into calloc.
[[gnu::noinline]] void clear_block(void* p, std::size_t size) { std::memset(p, 0, size); }

void* host_take(std::size_t size)
{
    if (size > CLEAR_BY_HAND) return std::calloc(1, size);
    void* p = std::malloc(size);
    if (p) clear_block(p, size);
    return p;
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
    if (size == 0) size = 1;
    void* p = nullptr;
    if (Arena* a = my_arena; a && size <= SMALL_BYTES) p = pool_take(a, size);
    if (!p) p = host_take(size);
    if (!p) errno = ENOMEM;
    return p;
}

void dos_free(void* block)
{
    if (!block) return;
    Region* r = region();
    if (in_region(r, block)) pool_give(r, block);
    else std::free(block);
}

void dos_keep_heap_top(std::size_t bytes)
{
    ::mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(bytes, 1u << 30)));
}

void dos_pool_small_blocks()
{
    // Under the address sanitizer every block stays the host heap's, so
    // that a use after free is still caught.
#if !defined(__SANITIZE_ADDRESS__)
    if (mine.arena) return;
    Region* r = open_region();
    if (!r) return;
    {
        std::lock_guard<std::mutex> lk(r->m);
        if (!r->idle.empty()) {
            mine.arena = r->idle.back();
            r->idle.pop_back();
        }
    }
    if (!mine.arena) mine.arena = new Arena;
    my_arena = mine.arena;
#endif
}

void inject_alloc_fail(long n, bool persist) { arm(alloc_counter, n, persist); }

long alloc_calls() { return alloc_counter.calls; }
