// DXB writer: "AutoCAD DXB 1.0" binary drawing items, appended one at a
// time to an open binary stream that the caller opened, positions and
// closes. Floating-point mode throughout: every coordinate is an 8-byte
// little-endian double, flags are 16-bit. A point argument is read as x, y
// (and z for the 3D items): a PointRecord is passed directly.
//
// Every write is checked; a refused write ends the program through
// fatal_err with "Error Writing to binary file", leaving the bytes written
// so far.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "types.h"

struct DosFile;

void dxb_header(DosFile* f);                                  // 22 bytes
void dxb_end(DosFile* f);                                     // 0x00
void dxb_line(DosFile* f, const PointRecord* from, const PointRecord* to);     // 33 bytes
// The same 33 bytes appended to a buffer, for a drawing made apart from its
// stream (a strip drawn on a worker thread). Cannot fail.
void dxb_line(std::vector<uint8_t>& out, const PointRecord* from, const PointRecord* to);
void dxb_line3d(DosFile* f, const PointRecord* from, const PointRecord* to);   // 49 bytes
void dxb_face3d(DosFile* f, const PointRecord* c1, const PointRecord* c2, const PointRecord* c3,
                const PointRecord* c4);                       // 97 bytes
// The same 97 bytes put at `at` in a buffer (DXB_FACE_BYTES apart for a
// run of faces, which may be made in parts at once), and a buffer of such
// faces written as the faces one by one would write it (five write calls
// each, a refused write keeping the faces and fields before it). A large
// drawing goes out in one write this way, not in five a face.
inline constexpr std::size_t DXB_FACE_BYTES = 97;
void dxb_face3d(uint8_t* at, const PointRecord* c1, const PointRecord* c2, const PointRecord* c3,
                const PointRecord* c4);
void dxb_faces(DosFile* f, const uint8_t* faces, std::size_t count);
void dxb_layer(DosFile* f, const char* name);                 // 0x81, name, 0x00
void dxb_polyline(DosFile* f, int16_t closed);                // 0x13, flag
void dxb_vertex(DosFile* f, const PointRecord* pt);           // 17 bytes
void dxb_seqend(DosFile* f);                                  // 0x11
