// The binary files that cross program boundaries.
//
// msh.dta (58 bytes, MeshHeader, see types.h), the strip TIN file of strip n
// ("\qorv\data\" + id + "m" + n + ".bin") and the tag file msh.bin. All
// little-endian, doubles IEEE 754, no padding; records are written and read
// field by field.
//
// Strip TIN file:  0  tag 5A 54 6F 00
//                  4  int16 N
//                  6  N point records of 26 bytes (record i carries number i)
//             6+26N   N neighbour records: int16 k, then k entries of
//                     int16 point number, uint8 flag
// Flags: 0 same strip; 16 same strip along a fault; 1/4 strip n+1 (cut along
// x / y); 2/8 strip n-1. Rings are in increasing angle order; an edge is
// listed in the rings of both its ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "list.h"
#include "types.h"

struct DosFile;

inline constexpr unsigned char TIN_TAG[4] = {0x5A, 0x54, 0x6F, 0x00};

enum NeighbourFlag : uint8_t {
    NF_SAME = 0, NF_NEXT_X = 1, NF_PREV_X = 2, NF_NEXT_Y = 4, NF_PREV_Y = 8, NF_FAULT = 16,
};

// Field-by-field little-endian encoding. put_* return false on a short
// write; get_* return false when the bytes are not all there.
bool put_i16(DosFile* f, int16_t v);
bool put_i32(DosFile* f, int32_t v);
bool put_f64(DosFile* f, double v);
bool put_u8(DosFile* f, uint8_t v);
bool put_point(DosFile* f, const PointRecord& p);
bool get_i16(DosFile* f, int16_t& v);
bool get_i32(DosFile* f, int32_t& v);
bool get_f64(DosFile* f, double& v);
bool get_u8(DosFile* f, uint8_t& v);
bool get_point(DosFile* f, PointRecord& p);
bool put_mesh_header(DosFile* f, const MeshHeader& h);

// The DOS name of strip n's TIN file: dir + id + "m" + n + ".bin". Cannot fail.
std::string strip_file(const ProjectContext& ctx, int n);

// Writes strip n's TIN file (strip_file of ctx) from a network (rings of
// Links or DLinks): "Unable to open file: %s", "Error writing to file %s"
// through fatal_err. The bytes go to "<id>m<n>.tmp", which replaces the
// strip file once it is complete, so a failed or interrupted write leaves
// the old file whole.
void write_strip_tin(const ProjectContext& ctx, CellTable* network, int n);
void write_strip_tin(const ProjectContext& ctx, DCellTable* network, int n);
// The same in two steps: the file's bytes made from a network (on any
// thread; cannot fail), then written as write_strip_tin writes them.
struct StripFile {
    std::vector<unsigned char> bytes;
    long items = 0;   // the items the one write stands for
};
void encode_strip_tin(DCellTable* network, StripFile& out);
// The write in its two halves: the bytes written to "<id>m<n>.tmp" (on
// any thread; a failed write removes it), then that file put in the strip
// file's place. With spare, the strip's old file is kept as that part file
// and written over by the strip's next write of the run (a file system
// gives a file's space back slowly); without, it goes. True when a spare
// was kept.
void write_strip_part(const ProjectContext& ctx, const StripFile& sb, int n);
bool place_strip_part(const ProjectContext& ctx, int n, bool spare = false);
// The DOS name of that file. Cannot fail.
std::string part_file(const ProjectContext& ctx, int n);

// Reads a strip TIN file into a network of DList rings, every mark 0 and
// record i numbered i whatever number the file gives it; rings
// whose record the file does not hold stay empty. Ends through fatal_err on
// a missing or wrong tag, a point count of 0 or less, a short point record,
// more neighbour records than points, a negative neighbour count, a short
// entry or a neighbour number outside 0 to N - 1. Out of memory: the stops
// of crt_lol and new_dlist, or "readmesh,MALLOC" / "readmesh,app_dbly" on
// the error output and the fatal status, exit code 1.
DCellTable* readmesh(DosFile* stream);
// As readmesh for strip n of the project, but entries of flag 1, 2, 4, 8
// are fetched from the neighbouring strips' files (and checked against that
// file's point count) and marks keep the flags (16 reads as 0). A failed
// append ends through fatal_err.
DCellTable* rhull(const ProjectContext& ctx, DosFile* stream, int n);
// A new copy of point number of strip n's file, carrying that number; the
// caller owns it. Ends through fatal_err when the file cannot be opened, the
// record cannot be reached or read, or memory runs out. The other strips'
// files are held open between calls, by each thread for itself
// (write_strip_tin lets go of the file it rewrites).
PointRecord* get_alien_pt(const ProjectContext& ctx, int n, int number);
// Closes the strip files that get_alien_pt and rhull hold open on the
// calling thread.
void close_alien_files();

// The header read from msh.dta; fields a short file does not supply are 0.
MeshHeader read_mesh_header(DosFile* stream);
// The header from the first got bytes of msh.dta (the same rule: a field not
// all there is 0). Cannot fail.
MeshHeader decode_mesh_header(const unsigned char* b, std::size_t got);
