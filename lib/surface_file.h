// The project's surface file "<id>srf.bin": the finished TIN as triangles.
//
// Written by `surface`, read by `gridgen`, `contour`, `dtmexport` and `dtm`.
// Little-endian, doubles IEEE 754, every field written on its own (lecodec.h):
//
//      0  4 bytes  magic "QSRF"
//      4  uint32   version (SURFACE_VERSION)
//      8  uint32   P, the number of points
//     12  uint32   T, the number of triangles
//     16  P point records of 25 bytes: double x, double y, double z, uint8 kind
//  16+25P T triangle records of 27 bytes: int32 a, int32 b, int32 c (corners,
//         counter-clockwise), int32 na, int32 nb, int32 nc (the triangle across
//         edge a-b, b-c, c-a, or -1 where that edge lies on the outline),
//         uint8 fa, uint8 fb, uint8 fc (the flags of those three edges)
//
// Invariants a Surface read or about to be written keeps (the reader checks
// each and refuses the file otherwise): coordinates are finite, kinds and
// edge flags are the ones below; every corner index lies in 0..P-1 and the
// three corners of a triangle differ; every triangle has positive area
// (counter-clockwise, exact orient2d); nbr[3t+k] is -1 or a triangle whose own
// neighbour entry for the shared edge names t back (mutual), with the same two
// corners reversed and the same edge flags; no directed edge belongs to two
// triangles, and an edge whose reverse belongs to another triangle names it as
// its neighbour; the file holds exactly the bytes the counts say, no more.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr unsigned char SURFACE_MAGIC[4] = {'Q', 'S', 'R', 'F'};
inline constexpr uint32_t SURFACE_VERSION = 1;
inline constexpr std::size_t SURFACE_HEADER_BYTES = 16;
inline constexpr std::size_t SURFACE_POINT_BYTES = 25;
inline constexpr std::size_t SURFACE_TRIANGLE_BYTES = 27;

// What a point of the surface is.
enum SurfacePointKind : uint8_t {
    SPK_SURVEY = 0,     // a point of the project's point file
    SPK_BREAKLINE = 1,  // a vertex placed on a breakline (height along the breakline): only
                        // where the breakline meets the boundary or another breakline, or
                        // where its segment could not be made one edge again
};

// Edge flags: bits, the same on both sides of an edge.
enum SurfaceEdgeFlag : uint8_t {
    SEF_BREAKLINE = 1,  // the edge is (part of) a breakline segment
    SEF_BOUNDARY = 2,   // the edge is (part of) a boundary segment
};

struct SurfacePoint {
    double x;      //  0
    double y;      //  8
    double z;      // 16
    uint8_t kind;  // 24  SurfacePointKind
};

// The surface as flat arrays: corner k of triangle t is tri[3t + k]; the edge
// from corner k to corner (k + 1) % 3 has the neighbour nbr[3t + k] (-1 on the
// outline) and the flags flag[3t + k].
struct Surface {
    std::vector<SurfacePoint> pts;
    std::vector<int32_t> tri;
    std::vector<int32_t> nbr;
    std::vector<uint8_t> flag;

    std::size_t triangles() const { return tri.size() / 3; }
};

// Decodes a whole surface file held in memory. Returns true and fills s when
// every invariant above holds; else returns false, leaves s empty and sets
// why to a message naming the byte offset and what is wrong there.
// Cannot end the program; this is the entry the fuzz target drives.
bool decode_surface(const unsigned char* bytes, std::size_t size, Surface& s, std::string& why);

// Encodes s into the file's bytes. Cannot fail (s must keep the invariants).
std::vector<unsigned char> encode_surface(const Surface& s);

// Reads the DOS file name (for example get_fname's "srf.bin" path) into s.
// Ends through fatal_err with "Unable to open surface file <host path>" or
// "Damaged surface file <host path>: <why>".
void read_surface(const std::string& dos_name, Surface& s);

// Writes s to the DOS file name: the bytes go to a temporary name beside it
// that replaces the file only once complete, so a failed or interrupted write
// leaves no half-written surface under the final name. Ends through
// fatal_err on a failed open or write ("Unable to open file: %s",
// "Error writing to file %s").
void write_surface(const std::string& dos_name, const Surface& s);
