// Strip networks for the merger's tests: small jittered grids written as
// strip TIN files, and a reader of a whole joined project that checks what
// a joined network must be (cross entries, crossings, faces, the seams).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "context.h"
#include "list.h"
#include "types.h"

// The project every merger test works on: "ab" of the scratch drive.
const ProjectContext& kit_project();

// A network of cols x rows points on a grid of spacing step from (x0, y0),
// jittered by up to a fifth of the spacing (seeded), each cell cut into two
// triangles. Rings in angle order, as facetgen leaves them. Point z is 100
// unless a corner is given its marker elevation (see mark_corners).
CellTable* grid_network(double x0, double y0, int cols, int rows, double step, unsigned seed);
// Gives the four corner points of a grid network the seam-marker
// elevations: 1e20 (least x, least y), 1e30 (least x, greatest y), 1e40
// (greatest x, least y), 1e50 (greatest x, greatest y).
void mark_corners(CellTable* net, int cols, int rows);
// The same grid as a seamjoin network (DList rings, marks 0).
DCellTable* grid_dnetwork(double x0, double y0, int cols, int rows, double step, unsigned seed);

// Writes msh.dta of the kit's project with the given extents and strip count.
void write_header(double xmin, double ymin, double xmax, double ymax, int strips);

// A project made of strips of grid networks side by side: along x for
// axis 0, along y for axis 1; counts[k] gives strip k's points across the
// seam direction (columns for axis 0). Writes the strip files and msh.dta
// of the kit's project.
void write_grid_project(int axis, const std::vector<int>& counts, int along, double step);

struct Edge {
    int a, b;   // global point ids, a < b
};

// A joined project read back from its strip files.
struct Joined {
    int strips = 0;
    int axis = 0;
    std::vector<PointRecord> pts;        // all strips' points, strip by strip
    std::vector<int> first;              // first global id of each strip
    std::vector<std::vector<int>> adj;   // neighbours by global id
    std::vector<Edge> edges;             // undirected, each once
    std::vector<std::string> faults;     // what is wrong with the entries
};

// Reads \qorv\data\<id>m<k>.bin for every strip of msh.dta (host root).
Joined read_joined(const std::string& root, const std::string& id);
// Pairs of edges that cross (shared ends do not count).
long crossing_pairs(const Joined& j);
// Triangular faces: three mutual neighbours with nothing between them in
// the rings; as sorted id triples.
std::vector<std::vector<int>> faces(const Joined& j);
double face_area(const Joined& j, const std::vector<std::vector<int>>& f);
// Area of the convex hull of the points that have an edge.
double hull_area(const Joined& j);
// Share (0..1) of the seam between strips k and k + 1 that faces cover:
// the cut line between them, over the stretch where both strips have
// points with edges.
double seam_cover(const Joined& j, const std::vector<std::vector<int>>& f, int k);
// The lines of a DXB drawing as coordinate quadruples; "" when it parses,
// else what is wrong.
std::string read_dxb_lines(const std::string& hostpath, std::vector<std::vector<double>>& lines);
