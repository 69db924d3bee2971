/*
 * Builds an elevation grid in memory and turns it into the bytes of a grid file. make_grid fills
 * the nodes through TestGrid::at, grid_bytes lays header fields and nodes into a zeroed buffer
 * with the two put helpers, and write_grid passes the result to write_bytes. The put helpers do
 * not check bounds, so the buffer must have its full size before they run.
 */
#include "gridkit.h"

#include "testkit.h"

#include <cstring>

namespace {

void put_f64(std::vector<uint8_t>& b, std::size_t off, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) b[off + k] = static_cast<uint8_t>(bits >> (8 * k));
}

void put_i16(std::vector<uint8_t>& b, std::size_t off, int v)
{
    b[off] = static_cast<uint8_t>(v & 0xff);
    b[off + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
}

} // namespace

double& TestGrid::at(int i, int j)
{
    std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (z.size() < n) z.resize(n, 0.0);
    return z[static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(j)];
}

TestGrid make_grid(int rows, int cols, double (*f)(int i, int j))
{
    TestGrid g;
    g.rows = rows;
    g.cols = cols;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) g.at(i, j) = f(i, j);
    return g;
}

std::vector<uint8_t> grid_bytes(const TestGrid& g)
{
    // Both counts are tested before the casts: as unsigned values, -1 by -1 would multiply to 1
    // node.
    std::size_t nodes = g.rows > 0 && g.cols > 0 ? static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.cols) : 0;
    std::vector<uint8_t> b(178 + 8 * nodes, 0);
    put_f64(b, 0, g.x0);
    put_f64(b, 8, g.y0);
    put_f64(b, 52, g.rotation);
    put_f64(b, 60, g.row_spacing);
    put_f64(b, 68, g.col_spacing);
    if (g.tagged) {
        std::memcpy(&b[16], "QGND", 4);
        b[20] = 1;
        put_f64(b, 24, g.no_data);
    }
    put_i16(b, 150, g.rows);
    put_i16(b, 152, g.cols);
    for (std::size_t k = 0; k < nodes; ++k) put_f64(b, 178 + 8 * k, k < g.z.size() ? g.z[k] : 0.0);
    return b;
}

void write_grid(const std::string& hostpath, const TestGrid& g) { write_bytes(hostpath, grid_bytes(g)); }
