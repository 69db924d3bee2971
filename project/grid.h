// The elevation grid "grd.bin", as project reads it (the layout and the
// header record are in grid_file.h). Of the header project uses the origin,
// rotation, spacings, node counts and, where the grid declares one, the
// no-data elevation; other header bytes belong to the grid builder.
//
// Node elevations are read from a map of the file, or from a small cache of
// file blocks where it cannot be mapped, rather than by a seek and a read
// per node. What is read, and every failure, is what a positioned 8-byte
// read of the node would give.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid_file.h"
#include "types.h"

struct DosFile;

// The grid stream and how its elevation block is reached: a read-only map
// of the file where the host can map it, else blocks of the file read into
// slots as they are needed. The stream is the caller's: it opens and closes
// it; the map is released with the GridFile.
struct GridFile {
    DosFile* stream = nullptr;
    const unsigned char* map = nullptr;   // the whole file, or nullptr
    std::size_t map_len = 0;
    std::vector<long long> tag;        // block held by each slot, -1 none
    std::vector<unsigned> held;        // bytes of that block the file holds
    std::vector<unsigned char> bytes;  // the slots' bytes

    GridFile() = default;
    GridFile(const GridFile&) = delete;
    GridFile& operator=(const GridFile&) = delete;
    ~GridFile();
};

// The quadrilateral between four neighbouring nodes, named by its lowest
// node (i, j). With rotation 0: c0 south-west (i, j), c1 north-west
// (i + 1, j), c2 north-east (i + 1, j + 1), c3 south-east (i, j + 1).
// Edges: west c0-c1, north c1-c2, east c3-c2, south c0-c3. Each corner's
// x, y is the node's plan position, z its elevation; num is not used.
struct GridCell {
    PointRecord c0, c1, c2, c3;
};

// Direction codes of step_cell.
enum { DIR_NORTH = 0, DIR_SOUTH = 1, DIR_EAST = 2, DIR_WEST = 3 };

// Reads the header from byte 0 and maps the file (forgetting any earlier
// map or cached blocks). A short
// header ends through fatal_err with "Error reading to binary grid file"; a
// grid of fewer than 2 node rows or columns, or whose origin, rotation or
// spacings are not usable numbers, ends through fatal_err naming it.
void read_grid_header(GridFile& g, GridHeader& h);

// Plan position of node (i, j): sets p.x and p.y. Cannot fail.
void node_xy(int16_t i, int16_t j, const GridHeader& h, PointRecord& p);

// Elevation of node (i, j), at byte 178 + 8 (i node_cols + j). An offset
// before the start of the file ends through fatal_err with "Error seeking in
// binary grid file: get_node_elev", a node the file does not hold with
// "Error reading elevation: get_node_elev".
double get_node_elev(int16_t i, int16_t j, GridFile& g, const GridHeader& h);

// Fills all four corners of cell (i, j); the indices are not checked (the
// drape only asks for cells inside the grid). Fails as get_node_elev.
void load_cell(int16_t i, int16_t j, GridCell& cell, GridFile& g, const GridHeader& h);

// Moves to the neighbouring cell in direction dir, keeping the two shared
// corners and loading the other two. 1 when the cell moved (or dir is not a
// direction code), 0 when the new cell lies off the grid: i and j are then
// already moved and nothing is loaded. Fails as get_node_elev.
int step_cell(GridCell& cell, int dir, int16_t& i, int16_t& j, GridFile& g, const GridHeader& h);
