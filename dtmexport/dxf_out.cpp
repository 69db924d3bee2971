// DXF drawings at full precision (see dxf_out.h).
#include "dxf_out.h"

namespace {

// A group: the code right-aligned in three characters, then its value.
void grp(OutText& o, int code, std::string_view value)
{
    // Code 8 gives two blanks and "8", code 70 one blank and "70". The buffer holds at most seven
    // characters before the newline.
    char c[8];
    int n = 0;
    if (code < 100) c[n++] = ' ';
    if (code < 10) c[n++] = ' ';
    const std::string digits = std::to_string(code);
    for (char d : digits) c[n++] = d;
    c[n++] = '\n';
    put(o, std::string_view(c, n));
    put(o, value);
    put(o, '\n');
}

void grp_num(OutText& o, int code, double v)
{
    grp(o, code, num_text(v));
}

void grp_int(OutText& o, int code, long v) { grp(o, code, std::to_string(v)); }

// Here code is the corner's number, not a group code: corner 2 is written as groups 12, 22 and 32.
void point(OutText& o, int code, const double* p, bool with_z)
{
    grp_num(o, 10 + code, p[0]);
    grp_num(o, 20 + code, p[1]);
    if (with_z) grp_num(o, 30 + code, p[2]);
}

// Writes a header, one VERTEX per point and a closing SEQEND; group 66 set to 1 announces that
// vertices follow.
void poly(OutText& o, const std::string& layer, const Line3& l, bool three_d)
{
    static const double zero[3] = {0.0, 0.0, 0.0};
    grp(o, 0, "POLYLINE");
    grp(o, 8, layer);
    grp_int(o, 66, 1);
    // The header's own point is a placeholder whose z is the elevation of a plan polyline, hence
    // zeros.
    point(o, 0, zero, true);
    // Bit 8 marks a 3D polyline and bit 1 a closed one, so a closed 3D line gets 9. The first
    // vertex is not repeated to close it.
    grp_int(o, 70, (three_d ? 8 : 0) | (l.closed ? 1 : 0));
    for (std::size_t k = 0; k < l.size(); ++k) {
        // Three doubles a vertex: vertex 2 starts at index 6.
        const double* p = &l.xyz[3 * k];
        const double flat[3] = {p[0], p[1], 0.0};
        grp(o, 0, "VERTEX");
        grp(o, 8, layer);
        point(o, 0, three_d ? p : flat, true);
        // 32 marks a vertex of a 3D polyline and has to agree with bit 8 in the header.
        grp_int(o, 70, three_d ? 32 : 0);
    }
    grp(o, 0, "SEQEND");
    grp(o, 8, layer);
}

} // namespace

// Leaves the ENTITIES section open, so entities can follow directly and dxf_finish must close it.
void dxf_begin(OutText& o, const std::vector<DxfLayer>& layers, const double* ext)
{
    grp(o, 0, "SECTION");
    grp(o, 2, "HEADER");
    grp(o, 9, "$ACADVER");
    grp(o, 1, "AC1009");
    grp(o, 9, "$EXTMIN");
    point(o, 0, ext, true);
    grp(o, 9, "$EXTMAX");
    point(o, 0, ext + 3, true);
    grp(o, 0, "ENDSEC");

    grp(o, 0, "SECTION");
    grp(o, 2, "TABLES");
    grp(o, 0, "TABLE");
    grp(o, 2, "LTYPE");
    grp_int(o, 70, 1);
    grp(o, 0, "LTYPE");
    grp(o, 2, "CONTINUOUS");
    grp_int(o, 70, 0);
    grp(o, 3, "Solid line");
    grp_int(o, 72, 65);
    grp_int(o, 73, 0);
    grp_num(o, 40, 0.0);
    grp(o, 0, "ENDTAB");
    grp(o, 0, "TABLE");
    grp(o, 2, "LAYER");
    // One more than the caller's layers, for layer 0 written just below: two layers give 3.
    grp_int(o, 70, static_cast<long>(layers.size()) + 1);
    grp(o, 0, "LAYER");
    grp(o, 2, "0");
    grp_int(o, 70, 0);
    grp_int(o, 62, 7);
    grp(o, 6, "CONTINUOUS");
    for (const DxfLayer& l : layers) {
        grp(o, 0, "LAYER");
        grp(o, 2, l.name);
        grp_int(o, 70, 0);
        grp_int(o, 62, l.colour);
        grp(o, 6, "CONTINUOUS");
    }
    grp(o, 0, "ENDTAB");
    grp(o, 0, "ENDSEC");

    grp(o, 0, "SECTION");
    grp(o, 2, "ENTITIES");
}

void dxf_face(OutText& o, const std::string& layer, const double* a, const double* b, const double* c)
{
    grp(o, 0, "3DFACE");
    grp(o, 8, layer);
    point(o, 0, a, true);
    point(o, 1, b, true);
    point(o, 2, c, true);
    point(o, 3, c, true);
}

void dxf_poly3d(OutText& o, const std::string& layer, const Line3& l) { poly(o, layer, l, true); }

void dxf_poly2d(OutText& o, const std::string& layer, const Line3& l) { poly(o, layer, l, false); }

void dxf_finish(OutText& o)
{
    // Closes the ENTITIES section opened by dxf_begin.
    grp(o, 0, "ENDSEC");
    grp(o, 0, "EOF");
}
