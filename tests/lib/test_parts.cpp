// Parts at once: the ranges cover the whole in order, none empty, each
// part runs once per call, calls follow one another on the same workers,
// and a part may itself split its range (its parts then run on its thread).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "parts.h"

TEST(Parts, RangesCoverTheWholeInOrderAndEachRunsOnce)
{
    for (std::size_t n : {1u, 2u, 7u, 8u, 9u, 1000u, 100003u})
        for (int parts : {1, 2, 3, 8, 50}) {
            SCOPED_TRACE(std::to_string(n) + " in " + std::to_string(parts));
            std::vector<std::size_t> lo(64, 0), hi(64, 0);
            std::vector<int> runs(64, 0);
            std::vector<int> hits(n, 0);
            in_parts(n, parts, [&](int k, std::size_t a, std::size_t b) {
                lo[k] = a, hi[k] = b, ++runs[k];
                for (std::size_t i = a; i < b; ++i) ++hits[i];
            });
            const int made = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(parts)));
            for (int k = 0; k < made; ++k) {
                EXPECT_EQ(runs[k], 1) << k;
                EXPECT_LT(lo[k], hi[k]) << k;
                EXPECT_EQ(lo[k], k == 0 ? 0 : hi[k - 1]) << k;
            }
            EXPECT_EQ(hi[made - 1], n);
            EXPECT_EQ(runs[made], 0);
            EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), static_cast<long>(n));
        }
}

TEST(Parts, APartMaySplitItsOwnRange)
{
    std::atomic<long> sum{0};
    for (int round = 0; round < 20; ++round)
        in_parts(8000, 8, [&](int, std::size_t a, std::size_t b) {
            in_parts(b - a, 4, [&](int, std::size_t c, std::size_t d) {
                for (std::size_t i = a + c; i < a + d; ++i) sum += static_cast<long>(i);
            });
        });
    EXPECT_EQ(sum.load(), 20L * 8000 * 7999 / 2);
    EXPECT_GE(part_count(1u << 20), 1);
    EXPECT_EQ(part_count(100), 1);   // below the grain: one part
}
