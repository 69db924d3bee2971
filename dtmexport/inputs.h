// What dtmexport reads: the project's surface, grid, contours, draped lines,
// breaklines and boundary, each checked where it enters.
//
// Every reader names the project file by its host path when it cannot be
// opened or is damaged, and ends through fatal_err; none leaves anything
// half-read behind for the writers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "context.h"
#include "dxb_read.h"
#include "grid_file.h"
#include "surface_file.h"

struct DosFile;

// A line of the plan: vertices x, y, z (z 0 where the file has none).
struct Line3 {
    bool closed = false;      // the first vertex repeated at the end (dropped)
    std::vector<double> xyz;  // 3 per vertex
    std::size_t size() const { return xyz.size() / 3; }
};

// A contour: its level and its vertices in plan.
struct Contour {
    double z;
    bool index;               // an index contour (every fifth level)
    bool closed;
    std::vector<double> xy;   // 2 per vertex
};

// The host path of a DOS name, as messages show it.
std::string shown(const std::string& dos_name);

bool project_has(const ProjectContext& ctx, const std::string& entry);

// Opens and checks "grd.bin" (layout in grid_file.h): the header, usable numbers, at least 2 x 2
// nodes and every node's bytes present. Ends through fatal_err naming the
// file. The stream is left open for read_grid_row.
DosFile* open_grid(const ProjectContext& ctx, GridHeader& g);
// Node row i (cols doubles) into row. Ends through fatal_err on a failed read.
void read_grid_row(DosFile* f, const GridHeader& g, int i, double* row);

void load_surface(const ProjectContext& ctx, Surface& s);

// Contours from "ctr.dxb": each polyline or chain of 3D lines on layer
// CONTOUR or CONTOUR_INDEX is one contour at the height of its vertices.
// Damaged drawings end through fatal_err.
void load_contours(const ProjectContext& ctx, std::vector<Contour>& out);
// The same from a drawing already decoded. Cannot fail.
void contours_of(const DxbDrawing& d, std::vector<Contour>& out);

// The draped pieces of "prj.dxb" chained into lines: a piece that starts
// where the one before it ended continues that line.
void load_draped(const ProjectContext& ctx, std::vector<Line3>& out);
// The same from a drawing already decoded. Cannot fail.
void draped_of(const DxbDrawing& d, std::vector<Line3>& out);

// Breaklines of "flt.txt" (x, y, z a vertex) and boundary lines of
// "bnd.dta" (x, y; z 0), read as every program reads them (polyfile.h);
// what they pass over goes to the run log. A file that is not there gives
// no lines.
void load_breaklines(const ProjectContext& ctx, std::vector<Line3>& out);
void load_boundary(const ProjectContext& ctx, std::vector<Line3>& out);
