// The elevation grid file "<id>grd.bin": its header fields and its writer.
//
// A regular lattice of nodes (i, j): i the row, j the column, both from 0.
// The column axis (growing j, "east") points in the direction `rotation`,
// counter-clockwise from +x; the row axis (growing i, "north") a quarter turn
// further. Little-endian, doubles IEEE 754, every field on its own:
//
//      0  double x0            x of node (0, 0)
//      8  double y0            y of node (0, 0)
//     16  4 bytes tag "QGND"   present when the fields from 20 to 51 hold:
//     20  uint32 version       GRID_ND_VERSION
//     24  double no_data       the elevation a node outside the surface holds
//     32  double z_min         lowest elevation of a node with data
//     40  double z_max         highest (both no_data when no node has data)
//     48  uint32 empty_nodes   nodes holding no_data
//     52  double rotation      radians
//     60  double row_spacing   from one node row to the next
//     68  double col_spacing   from one node column to the next
//     76  74 bytes             zero
//    150  int16  node_rows
//    152  int16  node_cols
//    154  24 bytes             zero
//    178  node_rows x node_cols doubles, row 0 first, column 0 first in a row
//
// Grids made outside the suite may hold anything in bytes 16 to 51, 76 to 149
// and 154 to 177; without the tag every node elevation is a height. Node
// counts are signed 16-bit: a grid holds at most GRID_MAX_NODES each way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int GRID_HEADER_BYTES = 178;
inline constexpr unsigned char GRID_ND_TAG[4] = {'Q', 'G', 'N', 'D'};
inline constexpr uint32_t GRID_ND_VERSION = 1;
inline constexpr double GRID_NO_DATA = -99999.0;   // what gridgen writes; exact in 32-bit floats too
inline constexpr int GRID_MAX_NODES = 32767;

struct GridHeader {
    double x0;                 //   0
    double y0;                 //   8
    double rotation;           //  52
    double row_spacing;        //  60
    double col_spacing;        //  68
    int16_t node_rows;         // 150
    int16_t node_cols;         // 152
    bool has_no_data = false;  //  16  the tag is there
    double no_data = 0.0;      //  24
    double z_min = 0.0;        //  32
    double z_max = 0.0;        //  40
    uint32_t empty_nodes = 0;  //  48
};

// Fills h from the 178 header bytes. Without the tag (or with another
// version) has_no_data is false and the fields from 24 to 51 are zero.
// Cannot fail.
void decode_grid_header(const unsigned char* b, GridHeader& h);

// The 178 header bytes of h; bytes no field holds are zero, and the tag and
// the fields from 20 to 51 are written only when has_no_data is set.
// Cannot fail.
void encode_grid_header(const GridHeader& h, unsigned char* b);

// True when z is the no-data elevation of a grid that declares one.
inline bool grid_no_data(const GridHeader& h, double z) { return h.has_no_data && z == h.no_data; }

struct DosFile;

// A grid file being written, row by row: the bytes go to a temporary name
// beside the final one (the name with "$" added) that replaces it only once
// complete, so a failed or interrupted run leaves no half-written grid
// under the final name.
struct GridWriter {
    std::string name;         // the final DOS name
    std::string temp;         // where the bytes go until grid_finish
    GridHeader h;
    DosFile* f = nullptr;
    long rows_done = 0;
    std::vector<unsigned char> row;   // one row's bytes
};

// Opens the temporary file and writes h as the header (grid_finish writes
// it again with the final figures). Ends through fatal_err with
// "Unable to open file %s" or "Error writing to file %s".
void grid_begin(GridWriter& w, const std::string& dos_name, const GridHeader& h);

// Appends n node rows of z (row by row, node_cols elevations each), one
// write per row. A failed write removes the temporary file and ends
// through fatal_err with "Error writing to file %s".
void grid_rows(GridWriter& w, const double* z, long n);

// Rewrites the header from w.h (so its z_min, z_max and empty_nodes can be
// set as the rows went), closes and moves the file to its final name. Every
// node row must have been written. Fails as grid_rows.
void grid_finish(GridWriter& w);

// Closes and removes the temporary file of a grid not finished (nothing
// when none is open). Cannot fail.
void grid_abandon(GridWriter& w);

// The whole grid at once: grid_begin, grid_rows of all node_rows rows of z,
// grid_finish. Fails as they do.
void write_grid_file(const std::string& dos_name, const GridHeader& h, const double* z);
