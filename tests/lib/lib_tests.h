// Helpers of the library tests: the probe program and strip TIN file bytes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testkit.h"

// Runs the probe with an operation and its arguments.
RunResult probe(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// err.log of the root, as stored.
std::string err_log(const DosRoot& root);

// The bytes of a strip TIN file: tag, N, the points (x, y, z = x + y,
// number i), then one neighbour record per ring (number, flag pairs). Fewer
// rings than points make the file end early.
struct TinPt {
    double x, y;
};
using Ring = std::vector<std::pair<int, int>>;
std::vector<uint8_t> tin_file(const std::vector<TinPt>& pts, const std::vector<Ring>& rings);

void put16(std::vector<uint8_t>& b, int v);
void put64f(std::vector<uint8_t>& b, double v);
