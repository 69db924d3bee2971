// Records shared by the tools.
#pragma once
#include <cstdint>
#include <string>

// One point; 26 bytes on file: x, y, z as little-endian doubles at 0, 8, 16,
// then the int16 point number at 24. Points read from text carry number 0
// until bucketing numbers them.
struct PointRecord {
    double x;
    double y;
    double z;
    int16_t num;
};
inline constexpr int POINT_BYTES = 26;

// The height of a filler point, one that the generator makes up for an empty
// quad cell: no survey point, and no ground height either.
inline constexpr double FILLER_Z = 1e50;

// The project mesh header, the whole of "msh.dta" (58 bytes); the strip mesh
// data file begins with the same layout.
struct MeshHeader {
    double xmin;     //  0
    double ymin;     //  8
    double xmax;     // 16
    double ymax;     // 24
    double zmin;     // 32
    double zmax;     // 40
    int16_t rows;    // 48  quad rows (along y)
    int16_t cols;    // 50  quad columns (along x)
    int16_t strips;  // 52  strip TIN files of the project
    int32_t points;  // 54  points read from the point data file
};
inline constexpr int MESH_HEADER_BYTES = 58;
inline constexpr long MESH_STRIPS_OFFSET = 52;

// The project a run works on, as one record handed to the calls that need
// it: the project id, the data directory its files lie in and its mesh
// header (context.h makes one).
struct ProjectContext {
    std::string id;         // as typed; check_pid has accepted it
    std::string dir;        // DOS data directory with its trailing separator
    MeshHeader hdr = {};    // the project's "msh.dta", or zeros before it is read
};

// Cut axis: 0 when the x extent is strictly greater than the y extent
// (strips follow one another along x), else 1.
int cut_axis(double xmin, double ymin, double xmax, double ymax);
