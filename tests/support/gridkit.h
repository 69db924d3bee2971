// Test grids in the layout of the elevation grid file "grd.bin": a 178-byte
// header (x0, y0 at 0 and 8, rotation 52, row spacing 60, column spacing 68,
// node rows 150, node columns 152; with a no-data value the tag "QGND" at 16,
// version 1 at 20 and the value at 24; every other byte zero) and the node
// elevations, row 0 first, as little-endian doubles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TestGrid {
    double x0 = 0.0;
    double y0 = 0.0;
    double rotation = 0.0;
    double row_spacing = 1.0;
    double col_spacing = 1.0;
    int rows = 0;   // node rows; written as int16
    int cols = 0;   // node columns
    std::vector<double> z;   // rows * cols elevations; missing ones are 0
    bool tagged = false;     // declares no_data
    double no_data = -99999.0;

    double& at(int i, int j);   // grows z to rows * cols
};

// A grid of rows x cols nodes with elevation f(i, j).
TestGrid make_grid(int rows, int cols, double (*f)(int i, int j));

std::vector<uint8_t> grid_bytes(const TestGrid& g);
void write_grid(const std::string& hostpath, const TestGrid& g);
