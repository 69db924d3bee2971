// A long strip of triangles as a surface, for the tests that need a surface
// file larger than its writer's buffer: points (i, 0) and (i, 1) for
// i = 0 .. n-1, two counter-clockwise triangles between each two columns,
// linked to each other; the outline edges carry the boundary flag.
#pragma once
#include "surface_file.h"

inline Surface strip_surface(int n)
{
    Surface s;
    for (int i = 0; i < n; ++i) {
        s.pts.push_back({static_cast<double>(i), 0, 10.0 + i, SPK_SURVEY});
        s.pts.push_back({static_cast<double>(i), 1, 20.0 + i, SPK_SURVEY});
    }
    for (int i = 0; i + 1 < n; ++i) {
        const int32_t a = 2 * i, t = 2 * i;   // triangles t (lower) and t + 1 (upper)
        s.tri.insert(s.tri.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
        s.nbr.insert(s.nbr.end(), {-1, t + 1, i > 0 ? t - 1 : -1, t, i + 2 < n ? t + 2 : -1, -1});
        s.flag.insert(s.flag.end(), {SEF_BOUNDARY, 0, 0, 0, 0, SEF_BOUNDARY});
    }
    return s;
}
