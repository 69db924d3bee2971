// Work over an index range split into consecutive parts that run at once.
//
// in_parts(n, part) calls part(k, lo, hi) for the parts k = 0 .. parts-1,
// which cover [0, n) in order ([lo, hi) each, none empty), each on a thread
// of its own; it returns when all have. A part reads what the caller shares
// and writes only what is its own (its slot of a per-part result, its own
// range of an output array), so the caller that then takes the parts'
// results in part order gets what one loop over [0, n) gives, whatever the
// number of parts. Parts make no call that the failure injection counts (no
// platform allocation, no stream write): their counts and the injected
// failures stay those of the calling thread.
//
// Small ranges, a host with one core, or one that cannot start a thread
// run the parts on the calling thread, in order. Cannot fail.
#pragma once
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// The number of parts in_parts(n, ...) makes: one per core up to 8, and
// none smaller than `grain` indices.
inline int part_count(std::size_t n, std::size_t grain = 2048)
{
    // The host's count is read from the system on every call: once is enough.
    static const unsigned host = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    const std::size_t by_size = std::max<std::size_t>(1, n / std::max<std::size_t>(1, grain));
    return static_cast<int>(std::min<std::size_t>(host, by_size));
}

template <class Part> void in_parts(std::size_t n, int parts, Part&& part)
{
    if (n == 0) return;
    parts = static_cast<int>(std::clamp<std::size_t>(static_cast<std::size_t>(std::max(parts, 1)), 1, n));
    auto lo = [&](int k) { return n * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts); };
    if (parts == 1) {
        part(0, std::size_t{0}, n);
        return;
    }
    std::vector<std::thread> threads;
    int started = 1;   // part 0 runs here
    try {
        for (; started < parts; ++started)
            threads.emplace_back([&part, k = started, a = lo(started), b = lo(started + 1)] { part(k, a, b); });
    } catch (const std::system_error&) {
    }
    part(0, lo(0), lo(1));
    for (int k = started; k < parts; ++k) part(k, lo(k), lo(k + 1));   // those no thread took
    for (std::thread& t : threads) t.join();
}

template <class Part> void in_parts(std::size_t n, Part&& part) { in_parts(n, part_count(n), part); }
