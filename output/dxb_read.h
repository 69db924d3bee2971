// DXB reader: the suite's binary drawings ("AutoCAD DXB 1.0") read back,
// item by item, the way the DXB writer lays them out.
//
// Strict: the 19-byte sentinel, then only the items the format defines
// (line, 3D line, 3D face, polyline, vertex, sequence end, new layer,
// number mode, end of file), each with all of its fields, coordinates
// finite, vertices only inside a polyline and a polyline closed by its
// sequence end, a closure flag of 0 or 1, and the end-of-file item as the
// last byte. Integer number mode (16-bit coordinates) is read as the format
// defines it, though the suite always writes floating point.
//
// Every item carries the index of the layer it was drawn on (the last new
// layer item before it), or -1 before any layer item.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DxbPolyline {
    int16_t closed;           // the closure flag, 0 or 1
    int layer;                // index into DxbDrawing::layers, -1 none
    std::vector<double> xy;   // x, y of each vertex in order
};

// The drawing's items by kind, as flat arrays in file order.
struct DxbDrawing {
    std::vector<std::string> layers;   // the names of the new layer items, in order
    std::vector<double> lines;         // 4 per line: x1 y1 x2 y2
    std::vector<int> line_layer;
    std::vector<double> lines3d;       // 6 per 3D line: x1 y1 z1 x2 y2 z2
    std::vector<int> line3d_layer;
    std::vector<double> faces;         // 12 per 3D face: four corners x y z
    std::vector<int> face_layer;
    std::vector<DxbPolyline> polylines;

    std::string layer_name(int layer) const { return layer < 0 ? std::string("0") : layers[layer]; }
};

// Decodes a whole drawing held in memory. True and d filled when the bytes
// are a well-formed drawing; else false, d left empty, and why names the byte
// offset and what is wrong there. Cannot end the program.
bool decode_dxb(const unsigned char* bytes, std::size_t size, DxbDrawing& d, std::string& why);

// Reads the drawing of a DOS file name into d. Ends through fatal_err with
// "Unable to open drawing <host path>" or "Damaged drawing <host path>: <why>".
void read_dxb(const std::string& dos_name, DxbDrawing& d);
