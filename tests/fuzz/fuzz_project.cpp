/*
 * Makes the bytes of a grid file in memory and runs the draping program's entry point inside the
 * calling process.
 */
#include "fuzz_project.h"

#include <cstring>

#include "project.h"

namespace {

void put_le(std::string& b, std::size_t at, const void* v, std::size_t n)
{
    std::memcpy(&b[at], v, n);   // the host is little-endian, as the file
}

} // namespace

std::string small_grid(int rows, int cols)
{
    // A 178-byte header, then one double per node: 5 x 6 nodes take 178 + 240 = 418 bytes.
    std::string b(178 + 8 * static_cast<std::size_t>(rows) * cols, '\0');
    double spacing = 10.0;
    put_le(b, 60, &spacing, 8);
    put_le(b, 68, &spacing, 8);
    int16_t r = static_cast<int16_t>(rows), c = static_cast<int16_t>(cols);
    put_le(b, 150, &r, 2);
    put_le(b, 152, &c, 2);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double z = 100 + 2 * i + 3 * j;
            // Row by row: with 6 columns, node (1, 2) lands at 178 + 8 * 8 = 242.
            put_le(b, 178 + 8 * (static_cast<std::size_t>(i) * cols + j), &z, 8);
        }
    return b;
}

void run_project()
{
    char prog[] = "project";
    char id[] = "fz";
    char* argv[] = {prog, id, nullptr};
    project_main(2, argv);
}
