// The surface as text for other tools: DXF 3D faces, LandXML, Wavefront OBJ;
// and the draped pieces as DXF 3D polylines. Each file is streamed: what is
// written is never held whole in memory.
#include "dxf_out.h"
#include "job.h"
#include "outfile.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// Unpacks point i into the x, y, z triple that dxf_face takes for a corner. i counts from 0 and is
// not range-checked, so it has to come from the triangle table; p needs room for three doubles.
void corner(const Surface& s, int32_t i, double* p)
{
    p[0] = s.pts[i].x;
    p[1] = s.pts[i].y;
    p[2] = s.pts[i].z;
}

// Text with the five characters XML reserves written as references.
std::string xml_text(const std::string& s)
{
    std::string out;
    // One pass over the input, so the ampersand of a reference just written is not escaped again:
    // A<B&C becomes A&lt;B&amp;C. Bytes of multi-byte UTF-8 characters match no case and pass
    // through unchanged.
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Northing easting elevation: the order LandXML gives a point's text.
void put_nez(OutText& o, double x, double y, double z)
{
    // y goes out before x: x 500, y 200, z 10 is written as 200 500 10.
    put_num(o, y);
    put(o, ' ');
    put_num(o, x);
    put(o, ' ');
    put_num(o, z);
}

} // namespace

void write_tin_dxf(Job& job, const std::string& name)
{
    const Surface& s = job.surface();
    const std::vector<Line3>& flt = job.breaklines();
    const std::vector<Line3>& bnd = job.boundary();
    double ext[6];
    // The extents are needed before the first entity, since dxf_begin takes them at the start of
    // the stream.
    surface_extents(s, ext);
    OutText o;
    open_text(o, name);
    dxf_begin(o, {{"TIN", 3}, {"BREAKLINES", 1}, {"BOUNDARY", 5}}, ext);
    double a[3], b[3], c[3];
    // tri holds three point indices per triangle, one after the other: triangle 2 has entries 6, 7
    // and 8.
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        corner(s, s.tri[3 * t], a);
        corner(s, s.tri[3 * t + 1], b);
        corner(s, s.tri[3 * t + 2], c);
        dxf_face(o, "TIN", a, b, c);
    }
    for (const Line3& l : flt) dxf_poly3d(o, "BREAKLINES", l);
    // Unlike the breaklines, the boundary goes out through the 2D polyline call.
    for (const Line3& l : bnd) dxf_poly2d(o, "BOUNDARY", l);
    dxf_finish(o);
    close_text(o);
}

void write_prj_dxf(Job& job, const std::string& name)
{
    const std::vector<Line3>& lines = job.draped();
    // Minimum x, y, z, then maximum x, y, z. With no draped vertex at all the zeros stand.
    double ext[6] = {0, 0, 0, 0, 0, 0};
    bool first = true;
    for (const Line3& l : lines)
        for (std::size_t k = 0; k < l.size(); ++k)
            for (int c = 0; c < 3; ++c) {
                const double v = l.xyz[3 * k + c];
                // The first vertex sets both minimum and maximum, so the initial zeros never enter
                // the comparison.
                ext[c] = first ? v : std::min(ext[c], v);
                ext[3 + c] = first ? v : std::max(ext[3 + c], v);
                // Cleared only after z, so that all three coordinates of the first vertex count as
                // first. Cleared after x, a lowest height of 120 would be compared with the
                // initial 0 and come out as 0.
                if (c == 2) first = false;
            }
    OutText o;
    open_text(o, name);
    dxf_begin(o, {{"DRAPED", 4}}, ext);
    for (const Line3& l : lines) dxf_poly3d(o, "DRAPED", l);
    dxf_finish(o);
    close_text(o);
}

void write_landxml(Job& job, const std::string& name)
{
    const Surface& s = job.surface();
    const std::vector<Line3>& flt = job.breaklines();
    double ext[6];
    surface_extents(s, ext);

    // Only the points some face uses: a stray point is no part of the TIN.
    std::vector<char> used(s.pts.size(), 0);
    for (int32_t i : s.tri) used[i] = 1;

    // These values stay in the file if the time cannot be broken down below.
    char date[16] = "1970-01-01", clock[16] = "00:00:00";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // UTC; date and clock are both formatted from this one reading, so they cannot fall on either
    // side of midnight.
    if (gmtime_r(&now, &tm)) {
        std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
        std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);
    }
    // The id lands inside a quoted attribute, where a raw quote or ampersand would break the XML.
    const std::string id = xml_text(job.ctx.id);

    OutText o;
    open_text(o, name);
    put(o, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xsi:schemaLocation=\"http://www.landxml.org/schema/LandXML-1.2"
           " http://www.landxml.org/schema/LandXML-1.2/LandXML-1.2.xsd\""
           " version=\"1.2\" date=\"");
    put(o, date);
    put(o, "\" time=\"");
    put(o, clock);
    put(o, "\">\n  <Units>\n    <Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\""
           " temperatureUnit=\"celsius\" pressureUnit=\"milliBars\" angularUnit=\"decimal degrees\""
           " directionUnit=\"decimal degrees\"/>\n  </Units>\n"
           "  <Application name=\"dtmexport\" desc=\"terrain modelling suite\"/>\n"
           "  <Surfaces>\n    <Surface name=\"");
    put(o, id);
    put(o, "\">\n");
    // Without breaklines the whole SourceData element is left out rather than written empty.
    if (!flt.empty()) {
        put(o, "      <SourceData>\n        <Breaklines>\n");
        int n = 0;
        for (const Line3& l : flt) {
            put(o, "          <Breakline name=\"");
            put_int(o, ++n);
            put(o, "\" brkType=\"standard\">\n            <PntList3D>");
            for (std::size_t k = 0; k < l.size(); ++k) {
                if (k) put(o, ' ');
                put_nez(o, l.xyz[3 * k], l.xyz[3 * k + 1], l.xyz[3 * k + 2]);
            }
            // The point list has no closed mark here, so the first vertex is repeated at the end:
            // a closed line of 3 vertices is written as 4 points.
            if (l.closed) {
                put(o, ' ');
                put_nez(o, l.xyz[0], l.xyz[1], l.xyz[2]);
            }
            put(o, "</PntList3D>\n          </Breakline>\n");
        }
        put(o, "        </Breaklines>\n      </SourceData>\n");
    }
    put(o, "      <Definition surfType=\"TIN\" elevMin=\"");
    put_num(o, ext[2]);
    put(o, "\" elevMax=\"");
    put_num(o, ext[5]);
    put(o, "\">\n        <Pnts>\n");
    for (std::size_t i = 0; i < s.pts.size(); ++i) {
        if (!used[i]) continue;
        put(o, "          <P id=\"");
        // The id is the point's index plus 1, not a running count, so skipped points leave gaps
        // and the faces need no renumbering. With index 1 unused, the ids run 1, 3, 4.
        put_int(o, static_cast<long long>(i) + 1);
        put(o, "\">");
        put_nez(o, s.pts[i].x, s.pts[i].y, s.pts[i].z);
        put(o, "</P>\n");
    }
    put(o, "        </Pnts>\n        <Faces>\n");
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        // b: bit k set when the edge from corner k to the next is a breakline.
        int b = 0;
        // Breaklines on edges 0 and 2 give 1 + 4 = 5; the attribute is left out when no edge is
        // one.
        for (int k = 0; k < 3; ++k)
            if (s.flag[3 * t + k] & SEF_BREAKLINE) b |= 1 << k;
        put(o, "          <F");
        if (b) {
            put(o, " b=\"");
            put_int(o, b);
            put(o, "\"");
        }
        put(o, '>');
        for (int k = 0; k < 3; ++k) {
            if (k) put(o, ' ');
            // Must match the P ids above, hence the same plus 1; widening first keeps the addition
            // out of 32 bits.
            put_int(o, static_cast<long long>(s.tri[3 * t + k]) + 1);
        }
        put(o, "</F>\n");
    }
    put(o, "        </Faces>\n      </Definition>\n    </Surface>\n  </Surfaces>\n</LandXML>\n");
    close_text(o);
}

void write_obj(Job& job, const std::string& name)
{
    const Surface& s = job.surface();
    OutText o;
    open_text(o, name);
    put(o, "# surface of project ");
    put(o, job.ctx.id);
    put(o, ": ");
    put_int(o, static_cast<long long>(s.pts.size()));
    put(o, " vertices, ");
    put_int(o, static_cast<long long>(s.triangles()));
    put(o, " triangles; x east, y north, z height\no ");
    put(o, job.ctx.id);
    put(o, '\n');
    // Every point is written, even one no face uses: OBJ numbers vertices by their position in the
    // file, so leaving one out would shift the references to all later ones.
    for (const SurfacePoint& p : s.pts) {
        put(o, "v ");
        put_num(o, p.x);
        put(o, ' ');
        put_num(o, p.y);
        put(o, ' ');
        put_num(o, p.z);
        put(o, '\n');
    }
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        put(o, 'f');
        for (int k = 0; k < 3; ++k) {
            put(o, ' ');
            // OBJ counts vertices from 1, the table from 0.
            put_int(o, static_cast<long long>(s.tri[3 * t + k]) + 1);
        }
        put(o, '\n');
    }
    close_text(o);
}
