// ASCII DXF writer: section frames, the end-of-file marker, 2D lines, 3D
// faces and polylines of vertices with an elevation, written as group
// code / value line pairs to a text stream that the caller opened and
// closes. Reals are "%lf" (six decimals); group codes are right-aligned in
// three characters.
//
// Every formatted write is checked: one that writes nothing or fails ends
// the program through fatal_err, with "Error writing to ascii file " or,
// for the coordinates of lines and everything of 3D faces, "DISK FULL".
// The entity being written stays incomplete in the file.
#pragma once
#include "types.h"

struct DosFile;

void dxf_section(DosFile* f, const char* name);
void dxf_endsec(DosFile* f);
void dxf_eof(DosFile* f);
// A polyline head with vertices to follow (group 66 = 1), at elevation elev.
void dxf_polyline(DosFile* f, const char* layer, double elev);
void dxf_vertex(DosFile* f, const char* layer, double elev, double x, double y);
void dxf_seqend(DosFile* f, const char* layer, double elev);
// A 2D polyline at elevation elev as other readers take it: the head's
// point (0, 0, elev), vertices to follow (66 = 1), 70 = 1 when closed (the
// first vertex is then not repeated), else 0. Its vertices carry the same
// elevation as z (dxf_vertex_z); dxf_seqend ends it.
void dxf_polyline_z(DosFile* f, const char* layer, double elev, bool closed);
void dxf_vertex_z(DosFile* f, const char* layer, double x, double y, double z);
void dxf_line(double x1, double y1, double x2, double y2, const char* layer, DosFile* f);
// Corners are read as x, y, z.
void dxf_face3d(const PointRecord* c1, const PointRecord* c2, const PointRecord* c3, const PointRecord* c4,
                DosFile* f, const char* layer);
