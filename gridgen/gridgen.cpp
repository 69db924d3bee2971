// The grid builder's frame: command line, panels, the band loop, the close.
#include "gridgen.h"

#include "console.h"
#include "context.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "fatal.h"
#include "grid_file.h"
#include "lattice.h"
#include "pfile.h"
#include "progargs.h"
#include "raster.h"
#include "runlog.h"
#include "status_lines.h"
#include "surface_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace {

const char USAGE[] = "Usage -- gridgen <project id> [spacing]";
const char HELP[] =
    "gridgen: builds a project's elevation grid from its surface.\n"
    "\n"
    "Usage: gridgen <project id> [spacing]\n"
    "\n"
    "  <project id>  reads \\qorv\\data\\<id>srf.bin, writes \\qorv\\data\\<id>grd.bin\n"
    "  [spacing]     distance between nodes, along x and y, in the survey's units;\n"
    "                nodes lie at whole multiples of it. Without it: half the mean\n"
    "                distance between the surface's points, rounded down to 1, 2,\n"
    "                2.5 or 5 times a power of ten (the choice is reported)\n"
    "  -h, --help    prints this text\n"
    "\n"
    "Each node takes the height of the triangle that holds it; a node outside the\n"
    "surface holds the no-data elevation that the grid's header declares (-99999).\n"
    "A grid counts at most 32767 nodes each way. err.log holds 1 after a\n"
    "successful run, -1 and the message after a failed one.\n";

// Rows per band: the band's heights stay near 16 MB however wide the grid.
constexpr std::size_t BAND_NODES = std::size_t(1) << 21;

StatusLines status;

// Deleter for the band block: it comes from dos_alloc, so unique_ptr must give it back through
// dos_free rather than delete.
struct BlockFree {
    void operator()(double* p) const { dos_free(p); }
};

} // namespace

// Runs the stages in a fixed order: read the surface, lay the lattice, rasterize and write band by
// band, then finish the header. Failures met here leave through fatal_err, success through
// end_prog, so control never returns to main.
void gridgen_main(int argc, char** argv)
{
    const ProjectContext ctx = begin_run(argc, argv, "gridgen", HELP, USAGE, 1, 2);
    double spacing = 0.0;
    const bool given = argc == 3;
    // Written as !(spacing > 0.0) so that a NaN is refused along with zero and negatives. The test
    // comes before the screen opens.
    if (given && (!arg_number(argv[2], spacing) || !(spacing > 0.0)))
        fatal_err("Grid spacing must be a positive number: " + std::string(argv[2]).substr(0, 40));

    GridWriter w;
    try {
        open_program_screen(status, 3, 12, 3);

        const std::string srf_name = project_file(ctx, "srf.bin");
        Surface s;
        read_surface(srf_name, s);
        // surface_extent needs a triangle: with none its bounds would stay infinite and no lattice
        // could be planned.
        if (s.triangles() == 0) fatal_err("No triangle in surface file " + dos_host_path(srf_name));
        set_status_line(status, 1, "DONE.");

        SurfaceExtent e = surface_extent(s);
        if (!given) spacing = auto_spacing(e);
        GridHeader h;
        std::string why;
        if (!plan_lattice(e, spacing, h, why)) fatal_err(why);
        const std::size_t cols = static_cast<std::size_t>(h.node_cols);
        const long nodes = static_cast<long>(h.node_rows) * h.node_cols;
        set_status_line(status, 3, std::to_string(nodes));

        Raster r;
        raster_begin(r, s, h);
        // Whole rows that fit in BAND_NODES, at least one and at most the grid's: 1000 columns
        // give 2097152 / 1000 = 2097 rows, 32767 columns give 64.
        const int band = static_cast<int>(std::clamp<std::size_t>(BAND_NODES / cols, 1, h.node_rows));
        std::unique_ptr<double, BlockFree> z(
            static_cast<double*>(dos_alloc(sizeof(double) * cols * static_cast<std::size_t>(band))));
        if (!z) fatal_err("Memory Allocation Error: gridgen");

        const std::string grd_name = project_file(ctx, fname_table[F_GRD_BIN]);
        // The raster's lists and the band block are obtained before this, so a shortage there is
        // met before the output is begun.
        grid_begin(w, grd_name, h);
        // Bands go upward from row 0 without gaps, as raster_band's carried list of active
        // triangles requires; the last may be shorter, and z is reused for each.
        for (int i0 = 0; i0 < h.node_rows; i0 += band) {
            int i1 = std::min<int>(i0 + band, h.node_rows);
            raster_band(r, i0, i1, z.get());
            const double* zb = z.get();
            w.h.empty_nodes +=
                static_cast<uint32_t>(std::count(zb, zb + cols * static_cast<std::size_t>(i1 - i0), h.no_data));
            grid_rows(w, z.get(), i1 - i0);
            set_status_line(status, 2, std::to_string(100L * i1 / h.node_rows) + "%");
        }
        // With no node held, z_lo and z_hi are just their initial zeros, not heights, so the
        // header's range is left alone.
        if (r.any) {
            w.h.z_min = r.z_lo;
            w.h.z_max = r.z_hi;
        }
        grid_finish(w);

        char text[120];
        std::snprintf(text, sizeof text, "grid spacing %.10g (%s)", spacing,
                      given ? "as given" : "chosen from the point density");
        log_note(text);
        log_count("node rows", h.node_rows);
        log_count("node columns", h.node_cols);
        log_count("nodes without data (outside the surface)", static_cast<long>(w.h.empty_nodes));
        log_file(grd_name);
    } catch (const std::bad_alloc&) {
        // May be reached before grid_begin, as raster_begin can throw, or between bands, with the
        // grid partly written; w is declared outside the try for this.
        grid_abandon(w);
        fatal_err("Memory Allocation Error: gridgen");
    }
    end_prog();
}
