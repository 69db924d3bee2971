// DXB record writers. Each item goes out as its code byte and then one
// write per field group (the two or three coordinates of a point, the flag,
// the layer name with its NUL), each group encoded little-endian into a
// small buffer first so that the stream sees exactly one item per group.
#include "dxb.h"

#include "dos_file.h"
#include "fatal.h"
#include "lecodec.h"

#include <cstring>

namespace {
const char DXB_SENTINEL[] = "AutoCAD DXB 1.0";   // 15 letters, no terminator on file

enum : uint8_t {
    DXB_END = 0,
    DXB_LINE = 1,
    DXB_SEQEND = 17,
    DXB_POLYLINE = 19,
    DXB_VERTEX = 20,
    DXB_LINE3D = 21,
    DXB_FACE3D = 22,
    DXB_LAYER = 129,
    DXB_NUMMODE = 135,
};

// One stream write of one item of size bytes; a short write ends the run.
void put_item(DosFile* f, const void* p, std::size_t size)
{
    if (dos_fwrite(p, size, 1, f) < 1) fatal_err("Error Writing to binary file");
}

void put_code(DosFile* f, uint8_t code) { put_item(f, &code, 1); }

void put_xy(DosFile* f, const PointRecord* p)
{
    uint8_t buf[16];
    enc_f64(buf, p->x);
    enc_f64(buf + 8, p->y);
    put_item(f, buf, sizeof buf);
}

void put_xyz(DosFile* f, const PointRecord* p)
{
    uint8_t buf[24];
    enc_f64(buf, p->x);
    enc_f64(buf + 8, p->y);
    enc_f64(buf + 16, p->z);
    put_item(f, buf, sizeof buf);
}

void put_flag(DosFile* f, int16_t v)
{
    uint8_t buf[2];
    enc_i16(buf, v);
    put_item(f, buf, sizeof buf);
}
} // namespace

void dxb_header(DosFile* f)
{
    put_item(f, DXB_SENTINEL, 15);
    put_code(f, 0x0D);
    put_code(f, 0x0A);
    put_code(f, 0x1A);
    put_code(f, 0x00);
    put_code(f, DXB_NUMMODE);
    put_flag(f, 1);   // floating-point mode from here on
}

void dxb_end(DosFile* f) { put_code(f, DXB_END); }

void dxb_line(DosFile* f, const PointRecord* from, const PointRecord* to)
{
    put_code(f, DXB_LINE);
    put_xy(f, from);
    put_xy(f, to);
}

void dxb_line(std::vector<uint8_t>& out, const PointRecord* from, const PointRecord* to)
{
    uint8_t buf[33];
    buf[0] = DXB_LINE;
    enc_f64(buf + 1, from->x);
    enc_f64(buf + 9, from->y);
    enc_f64(buf + 17, to->x);
    enc_f64(buf + 25, to->y);
    out.insert(out.end(), buf, buf + sizeof buf);
}

void dxb_line3d(DosFile* f, const PointRecord* from, const PointRecord* to)
{
    put_code(f, DXB_LINE3D);
    put_xyz(f, from);
    put_xyz(f, to);
}

void dxb_face3d(DosFile* f, const PointRecord* c1, const PointRecord* c2, const PointRecord* c3,
                const PointRecord* c4)
{
    put_code(f, DXB_FACE3D);
    put_xyz(f, c1);
    put_xyz(f, c2);
    put_xyz(f, c3);
    put_xyz(f, c4);
}

void dxb_face3d(uint8_t* at, const PointRecord* c1, const PointRecord* c2, const PointRecord* c3,
                const PointRecord* c4)
{
    at[0] = DXB_FACE3D;
    uint8_t* p = at + 1;
    for (const PointRecord* c : {c1, c2, c3, c4}) {
        enc_f64(p, c->x);
        enc_f64(p + 8, c->y);
        enc_f64(p + 16, c->z);
        p += 24;
    }
}

void dxb_faces(DosFile* f, const uint8_t* faces, std::size_t count)
{
    // The items of one face as dxb_face3d writes them: the code, then each corner.
    static const std::size_t FIELDS[] = {1, 24, 24, 24, 24};
    const std::size_t items = 5 * count;
    if (items > 0 && dos_fwrite_each(faces, FIELDS, 5, items, f) < items) fatal_err("Error Writing to binary file");
}

void dxb_layer(DosFile* f, const char* name)
{
    put_code(f, DXB_LAYER);
    put_item(f, name, std::strlen(name) + 1);
}

void dxb_polyline(DosFile* f, int16_t closed)
{
    put_code(f, DXB_POLYLINE);
    put_flag(f, closed);
}

void dxb_vertex(DosFile* f, const PointRecord* pt)
{
    put_code(f, DXB_VERTEX);
    put_xy(f, pt);
}

void dxb_seqend(DosFile* f) { put_code(f, DXB_SEQEND); }
