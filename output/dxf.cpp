// ASCII DXF entities: one formatted write per item, each checked at once,
// so that a full disk is caught at the item it refused.
#include "dxf.h"

#include "dos_file.h"
#include "fatal.h"

#include <cstdarg>

namespace {
const char ASCII_ERR[] = "Error writing to ascii file ";
const char DISK_FULL[] = "DISK FULL";

// Declared apart from its definition to carry the format attribute, with which the compiler checks
// the arguments of each call against its format string.
void put(DosFile* f, const char* message, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

void put(DosFile* f, const char* message, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = dos_vfprintf(f, fmt, ap);
    va_end(ap);
    // Zero counts as failure too: every format used here ends in a newline, so a successful write
    // yields at least one character.
    if (n <= 0) fatal_err(message);
}
} // namespace

void dxf_section(DosFile* f, const char* name)
{
    put(f, ASCII_ERR, "  0\n");
    put(f, ASCII_ERR, "SECTION\n");
    put(f, ASCII_ERR, "  2\n");
    put(f, ASCII_ERR, "%s\n", name);
}

void dxf_endsec(DosFile* f)
{
    put(f, ASCII_ERR, "  0\n");
    put(f, ASCII_ERR, "ENDSEC\n");
}

void dxf_eof(DosFile* f)
{
    put(f, ASCII_ERR, "  0\n");
    put(f, ASCII_ERR, "EOF\n");
}

// The elevation goes out as group 38 and no closure flag is written, unlike dxf_polyline_z. With
// no field width the '-' in "%-lf" changes nothing: 2.5 comes out as 2.500000.
void dxf_polyline(DosFile* f, const char* layer, double elev)
{
    put(f, ASCII_ERR, "  0\n");
    put(f, ASCII_ERR, "POLYLINE\n");
    put(f, ASCII_ERR, "  8\n%s\n", layer);
    put(f, ASCII_ERR, " 38\n");
    put(f, ASCII_ERR, "%-lf\n", elev);
    put(f, ASCII_ERR, " 66\n");
    put(f, ASCII_ERR, "     1\n");
}

void dxf_vertex(DosFile* f, const char* layer, double elev, double x, double y)
{
    put(f, ASCII_ERR, "  0\n");
    put(f, ASCII_ERR, "VERTEX\n");
    put(f, ASCII_ERR, "  8\n%s\n", layer);
    put(f, ASCII_ERR, " 38\n");
    put(f, ASCII_ERR, "%-lf\n", elev);
    put(f, ASCII_ERR, " 10\n");
    put(f, ASCII_ERR, "%-lf\n", x);
    put(f, ASCII_ERR, " 20\n%-lf\n", y);
}

// Repeats the layer and elevation as group 8 and group 38, in the form dxf_polyline and dxf_vertex
// use.
void dxf_seqend(DosFile* f, const char* layer, double elev)
{
    put(f, ASCII_ERR, "  0\nSEQEND\n");
    put(f, ASCII_ERR, "  8\n%s\n", layer);
    put(f, ASCII_ERR, " 38\n%-lf\n", elev);
}

// Here the elevation is the z of the head's point (group 30), and there is no group 38. "%6d" pads
// the closure flag to six columns, the same width as the literal 1 after group 66.
void dxf_polyline_z(DosFile* f, const char* layer, double elev, bool closed)
{
    put(f, ASCII_ERR, "  0\nPOLYLINE\n");
    put(f, ASCII_ERR, "  8\n%s\n", layer);
    put(f, ASCII_ERR, " 66\n     1\n");
    put(f, ASCII_ERR, " 10\n0.0\n 20\n0.0\n 30\n%lf\n", elev);
    put(f, ASCII_ERR, " 70\n%6d\n", closed ? 1 : 0);
}

void dxf_vertex_z(DosFile* f, const char* layer, double x, double y, double z)
{
    put(f, ASCII_ERR, "  0\nVERTEX\n");
    put(f, ASCII_ERR, "  8\n%s\n", layer);
    put(f, ASCII_ERR, " 10\n%lf\n 20\n%lf\n 30\n%lf\n", x, y, z);
}

// The layer pair alone reports a failure with ASCII_ERR; every other write of the item uses
// DISK_FULL. The start point takes groups 10 and 20, the end point 11 and 21.
void dxf_line(double x1, double y1, double x2, double y2, const char* layer, DosFile* f)
{
    put(f, DISK_FULL, "  0\n");
    put(f, DISK_FULL, "LINE\n");
    put(f, ASCII_ERR, "  8\n%s\n", layer);
    put(f, DISK_FULL, " 10\n");
    put(f, DISK_FULL, "%lf\n", x1);
    put(f, DISK_FULL, " 20\n");
    put(f, DISK_FULL, "%lf\n", y1);
    put(f, DISK_FULL, " 11\n");
    put(f, DISK_FULL, "%lf\n", x2);
    put(f, DISK_FULL, " 21\n");
    put(f, DISK_FULL, "%lf\n", y2);
}

void dxf_face3d(const PointRecord* c1, const PointRecord* c2, const PointRecord* c3, const PointRecord* c4,
                DosFile* f, const char* layer)
{
    put(f, DISK_FULL, "  0\n");
    put(f, DISK_FULL, "3DFACE\n");
    put(f, DISK_FULL, "  8\n");
    put(f, DISK_FULL, "%s\n", layer);
    const PointRecord* corners[4] = {c1, c2, c3, c4};
    for (int k = 0; k < 4; ++k) {
        // Corner k adds k to the base codes 10, 20 and 30, so the third corner (k = 2) is written
        // as groups 12, 22 and 32.
        put(f, DISK_FULL, "%3d\n", 10 + k);
        put(f, DISK_FULL, "%lf\n", corners[k]->x);
        put(f, DISK_FULL, "%3d\n", 20 + k);
        put(f, DISK_FULL, "%lf\n", corners[k]->y);
        put(f, DISK_FULL, "%3d\n", 30 + k);
        put(f, DISK_FULL, "%lf\n", corners[k]->z);
    }
}
