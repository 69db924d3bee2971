// The elevation grid (see grid.h).
#include "grid.h"

#include "dos_file.h"
#include "fatal.h"
#include "geom.h"
#include "lecodec.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <sys/stat.h>

namespace {

// Blocks start at the elevation block, so that no node straddles two.
constexpr long long BLOCK_BYTES = 4096;
constexpr int SLOTS = 256;

const char* const SEEK_MSG = "Error seeking in binary grid file: get_node_elev";
const char* const READ_MSG = "Error reading elevation: get_node_elev";

// A node read by seeking to it: for offsets that do not fall in the
// elevation block.
double read_direct(GridFile& g, long long off)
{
    if (off < 0 || dos_fseek(g.stream, static_cast<long>(off), SEEK_SET) != 0) fatal_err(SEEK_MSG);
    unsigned char b[8];
    if (dos_fread(b, 8, 1, g.stream) < 1) fatal_err(READ_MSG);
    return dec_f64(b);
}

void forget_blocks(GridFile& g)
{
    g.tag.assign(SLOTS, -1);
    g.held.assign(SLOTS, 0);
}

void unmap(GridFile& g)
{
    if (g.map) ::munmap(const_cast<unsigned char*>(g.map), g.map_len);
    g.map = nullptr;
    g.map_len = 0;
}

// Maps the whole file read-only; without a map the block cache serves.
void map_file(GridFile& g)
{
    unmap(g);
    struct stat st;
    int fd = dos_fileno(g.stream);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return;
    g.map = static_cast<const unsigned char*>(p);
    g.map_len = static_cast<std::size_t>(st.st_size);
}

} // namespace

GridFile::~GridFile() { unmap(*this); }

void read_grid_header(GridFile& g, GridHeader& h)
{
    unsigned char b[GRID_HEADER_BYTES];
    dos_fseek(g.stream, 0, SEEK_SET);
    if (dos_fread(b, GRID_HEADER_BYTES, 1, g.stream) < 1) fatal_err("Error reading to binary grid file");
    decode_grid_header(b, h);
    forget_blocks(g);
    map_file(g);

    // A cell needs two nodes each way; without one the drape has nothing to
    // walk in and the start cell would lie off the elevation block.
    if (h.node_rows < 2 || h.node_cols < 2) {
        char msg[120];
        std::snprintf(msg, sizeof msg, "Binary grid file has no cell: %d node rows, %d node columns",
                      h.node_rows, h.node_cols);
        fatal_err(msg);
    }
    // Zero or undefined spacings make cells without area, where neither the
    // start cell nor a height can be found.
    if (!std::isfinite(h.x0) || !std::isfinite(h.y0) || !std::isfinite(h.rotation) ||
        !std::isfinite(h.row_spacing) || !std::isfinite(h.col_spacing) || h.row_spacing == 0.0 ||
        h.col_spacing == 0.0)
        fatal_err("Binary grid file has an unusable origin, rotation or spacing");
}

void node_xy(int16_t i, int16_t j, const GridHeader& h, PointRecord& p)
{
    p.x = h.x0 + i * h.row_spacing * std::cos(h.rotation + HALF_PI) + j * h.col_spacing * std::cos(h.rotation);
    p.y = h.y0 + i * h.row_spacing * std::sin(h.rotation + HALF_PI) + j * h.col_spacing * std::sin(h.rotation);
}

double get_node_elev(int16_t i, int16_t j, GridFile& g, const GridHeader& h)
{
    // 64-bit: a grid of the full 16-bit size lies beyond 2^31 bytes, where
    // a 32-bit offset would wrap to another node.
    long long node = static_cast<long long>(i) * h.node_cols + j;
    long long off = GRID_HEADER_BYTES + 8 * node;
    if (node < 0) return read_direct(g, off);
    if (g.map) {
        if (static_cast<unsigned long long>(off) + 8 > g.map_len) fatal_err(READ_MSG);
        return dec_f64(g.map + off);
    }

    if (g.tag.size() != SLOTS) forget_blocks(g);
    if (g.bytes.empty()) g.bytes.resize(static_cast<std::size_t>(SLOTS * BLOCK_BYTES));
    long long block = (8 * node) / BLOCK_BYTES;
    long long within = (8 * node) % BLOCK_BYTES;
    int slot = static_cast<int>(block % SLOTS);
    unsigned char* data = g.bytes.data() + slot * BLOCK_BYTES;
    if (g.tag[slot] != block) {
        g.tag[slot] = -1;
        long long start = GRID_HEADER_BYTES + block * BLOCK_BYTES;
        if (dos_fseek(g.stream, static_cast<long>(start), SEEK_SET) != 0) fatal_err(SEEK_MSG);
        g.held[slot] = static_cast<unsigned>(dos_fread(data, 1, BLOCK_BYTES, g.stream));
        g.tag[slot] = block;
    }
    if (within + 8 > g.held[slot]) fatal_err(READ_MSG);
    return dec_f64(data + within);
}

void load_cell(int16_t i, int16_t j, GridCell& cell, GridFile& g, const GridHeader& h)
{
    int16_t i1 = static_cast<int16_t>(i + 1), j1 = static_cast<int16_t>(j + 1);
    node_xy(i, j, h, cell.c0);
    node_xy(i, j1, h, cell.c3);
    node_xy(i1, j, h, cell.c1);
    node_xy(i1, j1, h, cell.c2);
    cell.c0.z = get_node_elev(i, j, g, h);
    cell.c3.z = get_node_elev(i, j1, g, h);
    cell.c1.z = get_node_elev(i1, j, g, h);
    cell.c2.z = get_node_elev(i1, j1, g, h);
}

namespace {

void load_corner(PointRecord& c, int16_t i, int16_t j, GridFile& g, const GridHeader& h)
{
    node_xy(i, j, h, c);
    c.z = get_node_elev(i, j, g, h);
}

} // namespace

int step_cell(GridCell& cell, int dir, int16_t& i, int16_t& j, GridFile& g, const GridHeader& h)
{
    switch (dir) {
    case DIR_NORTH:
        cell.c0 = cell.c1;
        cell.c3 = cell.c2;
        ++i;
        if (i + 1 >= h.node_rows) return 0;
        load_corner(cell.c1, static_cast<int16_t>(i + 1), j, g, h);
        load_corner(cell.c2, static_cast<int16_t>(i + 1), static_cast<int16_t>(j + 1), g, h);
        return 1;
    case DIR_SOUTH:
        cell.c1 = cell.c0;
        cell.c2 = cell.c3;
        --i;
        if (i < 0) return 0;
        load_corner(cell.c0, i, j, g, h);
        load_corner(cell.c3, i, static_cast<int16_t>(j + 1), g, h);
        return 1;
    case DIR_EAST:
        cell.c0 = cell.c3;
        cell.c1 = cell.c2;
        ++j;
        if (j + 1 >= h.node_cols) return 0;
        load_corner(cell.c3, i, static_cast<int16_t>(j + 1), g, h);
        load_corner(cell.c2, static_cast<int16_t>(i + 1), static_cast<int16_t>(j + 1), g, h);
        return 1;
    case DIR_WEST:
        cell.c3 = cell.c0;
        cell.c2 = cell.c1;
        --j;
        if (j < 0) return 0;
        load_corner(cell.c0, i, j, g, h);
        load_corner(cell.c1, static_cast<int16_t>(i + 1), j, g, h);
        return 1;
    default:
        return 1;
    }
}
