// Work over an index range split into consecutive parts that run at once.
//
// in_parts(n, part) calls part(k, lo, hi) for the parts k = 0 .. parts-1,
// which cover [0, n) in order ([lo, hi) each, none empty), each on one of
// the workers or on the calling thread; it returns when all have.
// A part reads what the caller shares and writes only what is its own (its
// slot of a per-part result, its own range of an output array), so the
// caller that then takes the parts' results in part order gets what one
// loop over [0, n) gives, whatever the number of parts. Parts make no call
// that the failure injection counts (no platform allocation, no stream
// write): their counts and the injected failures stay those of the calling
// thread.
//
// The workers are started on the first call of a process and wait between
// calls for the rest of the run (starting threads for each call would cost
// more than most parts take). Small ranges, a host with one core, a call
// from inside a part, or a process that cannot start a thread run the parts
// on the calling thread, in order. Cannot fail.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>

// The number of parts in_parts(n, ...) makes: one per core up to 8, and
// none smaller than `grain` indices.
int part_count(std::size_t n, std::size_t grain = 2048);

// Runs task(k) for k = 0 .. parts-1 (parts >= 1) as in_parts says.
void run_parts(int parts, const std::function<void(int)>& task);

template <class Part> void in_parts(std::size_t n, int parts, Part&& part)
{
    if (n == 0) return;
    parts = static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(parts, 1)), 1, n));
    auto lo = [n, parts](int k) { return n * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts); };
    if (parts == 1) {
        part(0, std::size_t{0}, n);
        return;
    }
    run_parts(parts, [&](int k) { part(k, lo(k), lo(k + 1)); });
}

template <class Part> void in_parts(std::size_t n, Part&& part) { in_parts(n, part_count(n), part); }
