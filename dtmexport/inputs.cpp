// The readers of dtmexport's inputs (see inputs.h).
#include "inputs.h"

#include "context.h"
#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "lecodec.h"
#include "pfile.h"
#include "polyfile.h"

#include <cmath>

namespace {


// Compares the doubles exactly, with no tolerance: ends that differ in the last bit neither join
// nor close, and a NaN matches nothing.
bool same_xyz(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// A contour layer: 0 none, 1 CONTOUR, 2 CONTOUR_INDEX.
int contour_layer(const std::string& name)
{
    if (name == "CONTOUR") return 1;
    if (name == "CONTOUR_INDEX") return 2;
    return 0;
}

// Drops a repeated first vertex at the end and marks the line closed.
void close_if_ring(Line3& l)
{
    const std::size_t n = l.size();
    // Four vertices are the least that make a ring: A B C A becomes a closed A B C, while A B A is
    // only a line out and back and stays open with all three.
    if (n >= 4 && same_xyz(&l.xyz[0], &l.xyz[3 * (n - 1)])) {
        l.closed = true;
        l.xyz.resize(3 * (n - 1));
    }
}

// The polylines of a fault or boundary file, through the suite's one
// reader; a polyline of one vertex draws nothing and is left out.
void load_poly(const ProjectContext& ctx, const char* entry, PolyKind kind, std::vector<Line3>& out)
{
    out.clear();
    std::vector<Polyline> lines;
    // out is already empty here, so a false return leaves the caller with no lines rather than
    // those of an earlier call.
    if (!read_poly_file(project_file(ctx, entry), kind, lines)) return;
    for (const Polyline& p : lines) {
        if (p.size() < 2) continue;
        Line3 l;
        for (const PolyVertex& v : p) l.xyz.insert(l.xyz.end(), {v.x, v.y, v.z});
        close_if_ring(l);
        out.push_back(std::move(l));
    }
}

} // namespace


std::string shown(const std::string& dos_name) { return dos_host_path(dos_name); }

bool project_has(const ProjectContext& ctx, const std::string& entry) { return dos_exists(project_file(ctx, entry)); }

// The caller owns the returned stream and must close it; write_tif and write_asc hold it in a
// DosFilePtr. On each failure after the open the stream is closed before fatal_err is called.
DosFile* open_grid(const ProjectContext& ctx, GridHeader& g)
{
    const std::string name = project_file(ctx, fname_table[F_GRD_BIN]);
    DosFile* f = dos_fopen(name, "rb");
    if (!f) fatal_err("Unable to open grid file " + shown(name));
    unsigned char b[GRID_HEADER_BYTES];
    if (dos_fread(b, 1, GRID_HEADER_BYTES, f) != GRID_HEADER_BYTES) {
        dos_fclose(f);
        fatal_err("Damaged grid file " + shown(name) + ": the header is cut short");
    }
    decode_grid_header(b, g);
    // bad keeps the first complaint found and stays empty for a usable header. The spacings are
    // tested as not greater than zero, so a NaN fails there along with zero and negative values.
    std::string bad;
    if (!std::isfinite(g.x0) || !std::isfinite(g.y0) || !std::isfinite(g.rotation))
        bad = "origin or rotation is not a number";
    else if (!(g.row_spacing > 0.0) || !(g.col_spacing > 0.0) || !std::isfinite(g.row_spacing) ||
             !std::isfinite(g.col_spacing))
        bad = "spacing is not a positive number";
    else if (g.node_rows < 2 || g.node_cols < 2)
        bad = "fewer than 2 node rows or columns";
    else if (g.has_no_data && !std::isfinite(g.no_data))
        bad = "no-data elevation is not a number";
    // The size is worked out only from a header that passed, since it rests on the row and column
    // counts. The 8LL keeps the product in 64 bits: 20000 x 20000 nodes need 3,200,000,000 bytes,
    // more than an int holds. Bytes beyond the needed size are accepted.
    if (bad.empty()) {
        const long long need = GRID_HEADER_BYTES + 8LL * g.node_rows * g.node_cols;
        if (dos_fseek(f, 0, SEEK_END) != 0 || dos_ftell(f) < need)
            bad = "the file holds fewer than the " + std::to_string(g.node_rows) + " x " + std::to_string(g.node_cols) +
                  " node elevations of its header";
    }
    if (!bad.empty()) {
        dos_fclose(f);
        fatal_err("Damaged grid file " + shown(name) + ": " + bad);
    }
    return f;
}

// Rows lie one after another behind the header, 8 bytes a node: with 5 columns, row 2 starts 80
// bytes after the header. The caller keeps i within 0 to node_rows - 1 and gives row space for
// node_cols doubles; neither is checked here. Each call seeks, so rows may be read in any order,
// as tif_row does from the last one down.
void read_grid_row(DosFile* f, const GridHeader& g, int i, double* row)
{
    std::vector<unsigned char> b(8 * static_cast<std::size_t>(g.node_cols));
    if (dos_fseek(f, GRID_HEADER_BYTES + 8L * g.node_cols * i, SEEK_SET) != 0 ||
        dos_fread(b.data(), b.size(), 1, f) != 1)
        fatal_err("Error reading grid file row " + std::to_string(i));
    for (int j = 0; j < g.node_cols; ++j) row[j] = dec_f64(&b[8 * j]);
}

void load_surface(const ProjectContext& ctx, Surface& s) { read_surface(project_file(ctx, "srf.bin"), s); }

void load_contours(const ProjectContext& ctx, std::vector<Contour>& out)
{
    DxbDrawing d;
    read_dxb(project_file(ctx, "ctr.dxb"), d);
    contours_of(d, out);
}

// Each 3D line is six doubles, start x, y, z then end x, y, z, with its layer at the same position
// in line3d_layer. Lines on other layers are skipped.
void contours_of(const DxbDrawing& d, std::vector<Contour>& out)
{
    out.clear();
    const std::size_t n = d.line3d_layer.size();
    const double* L = d.lines3d.data();
    for (std::size_t k = 0; k < n; ++k) {
        const int kind = contour_layer(d.layer_name(d.line3d_layer[k]));
        if (!kind) continue;
        const double* p = L + 6 * k;
        // The line just before must be on the same layer, which also ensures that it was not
        // skipped and that out.back() is the contour it went into.
        const bool joins = !out.empty() && k > 0 && d.line3d_layer[k] == d.line3d_layer[k - 1] &&
                           same_xyz(L + 6 * (k - 1) + 3, p) && p[2] == out.back().z;
        if (!joins) out.push_back(Contour{p[2], kind == 2, false, {p[0], p[1]}});
        // Only the end is added, as a joined line's start is already the last vertex: (0,0)-(1,0)
        // followed by (1,0)-(1,1) gives three vertices, not four.
        out.back().xy.insert(out.back().xy.end(), {p[3], p[4]});
    }
    // Closing waits until every chain is complete, because a later line could still extend one
    // that has come back to its start.
    for (Contour& c : out) {
        const std::size_t m = c.xy.size() / 2;
        if (m >= 4 && c.xy[0] == c.xy[2 * (m - 1)] && c.xy[1] == c.xy[2 * (m - 1) + 1]) {
            c.closed = true;
            c.xy.resize(2 * (m - 1));
        }
    }
}

void load_draped(const ProjectContext& ctx, std::vector<Line3>& out)
{
    DxbDrawing d;
    read_dxb(project_file(ctx, fname_table[F_PRJ_DXB]), d);
    draped_of(d, out);
}

void draped_of(const DxbDrawing& d, std::vector<Line3>& out)
{
    out.clear();
    const std::size_t n = d.line3d_layer.size();
    const double* L = d.lines3d.data();
    for (std::size_t k = 0; k < n; ++k) {
        const double* p = L + 6 * k;
        // For the first line out is empty, and that test comes first, so nothing before the start
        // of the array is read. Layers are not compared here, unlike in contours_of.
        if (out.empty() || !same_xyz(L + 6 * (k - 1) + 3, p)) out.push_back(Line3{false, {p[0], p[1], p[2]}});
        out.back().xyz.insert(out.back().xyz.end(), {p[3], p[4], p[5]});
    }
    for (Line3& l : out) close_if_ring(l);
}

void load_breaklines(const ProjectContext& ctx, std::vector<Line3>& out)
{
    load_poly(ctx, fname_table[F_FLT], POLY_FAULT, out);
}

void load_boundary(const ProjectContext& ctx, std::vector<Line3>& out)
{
    load_poly(ctx, fname_table[F_BND], POLY_BOUNDARY, out);
}
