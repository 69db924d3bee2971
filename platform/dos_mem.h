// The suite's heap, with failure injection.
//
// Every heap block that the suite's records live in (points, links, list
// headers, cell tables, name buffers) comes from dos_alloc, so that a test
// can make the N-th allocation fail and reach every out-of-memory branch.
// Blocks are zero-filled, as the records expect.
//
// Injection: inject_alloc_fail(n) makes the n-th call from now fail (1 = the
// next one); 0 turns it off. In a child process the environment variable
// DOS_FAIL_ALLOC=n does the same from program start. With persist set, every
// call from the n-th on fails.
#pragma once
#include <cstddef>

// Zero-filled block of size bytes, or nullptr when memory is out (real or
// injected).
void* dos_alloc(std::size_t size);
void dos_free(void* block);

// A block for the platform layer's own records (a stream's), which the
// injection neither counts nor fails: the DOS library took a stream from its
// own pool, and a sweep's counts are those of the suite's records. nullptr
// when memory is out.
void* dos_alloc_quiet(std::size_t size);

// Allocates one zero-filled record of type T (a plain record), or nullptr.
template <class T> T* dos_new() { return static_cast<T*>(dos_alloc(sizeof(T))); }

// From this call on, the blocks of up to 64 bytes that the calling thread
// takes come from an arena of its own: slabs kept for the rest of the run,
// one free list per size class (16, 32, 48, 64 bytes), no lock on the
// thread's own takes and frees. A program that takes and frees many small
// records in waves (seamjoin's strips, facetgen's networks) is spared the
// host heap's work per block. Threads that have not called it, and this
// one before the call, take from the host heap as before. A block goes back
// where it came from, whichever thread frees it; the arena of a thread that
// ended passes to the next thread that calls this. Injection counts and
// fails the same calls as without the pool.
void dos_pool_small_blocks();

// Lets the host heap keep up to bytes of freed room at its top instead of
// handing it back to the system: a program that takes and frees the same
// large tables over and over on one thread (seamjoin joining one seam
// after another) would otherwise have their pages mapped and cleared anew
// each time. Memory stays bounded by what the largest wave takes plus
// bytes.
void dos_keep_heap_top(std::size_t bytes);

void inject_alloc_fail(long n, bool persist = false);
long alloc_calls();   // allocations made since start (or the last reset)
