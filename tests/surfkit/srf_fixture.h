// Small surfaces for the grid and contour tests, written as surface files.
#pragma once
#include <string>

#include "surface_file.h"

// The square 0..10 by 0..10 as two triangles split along (0, 0)-(10, 10),
// heights z = x + 2y. With lower_only, only the triangle below the diagonal.
Surface square_surface(bool lower_only = false);

// A four-sided pyramid: corners of the square at height 0, its top (5, 5)
// at height 10; four triangles round the top.
Surface pyramid_surface();

// Writes s to a host path as a surface file.
void put_surface(const std::string& hostpath, const Surface& s);
