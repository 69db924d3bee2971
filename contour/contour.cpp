// The contour program's frame: command line, panels, the two drawings.
#include "contour.h"

#include "console.h"
#include "context.h"
#include "dos_file.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "dxb.h"
#include "dxf.h"
#include "fatal.h"
#include "pfile.h"
#include "progargs.h"
#include "runlog.h"
#include "status_lines.h"
#include "surface_file.h"
#include "trace.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

const char USAGE[] = "Usage -- contour <project id> <interval> [base]";
const char HELP[] =
    "contour: draws a project's contours from its surface.\n"
    "\n"
    "Usage: contour <project id> <interval> [base]\n"
    "\n"
    "  <project id>  reads \\qorv\\data\\<id>srf.bin, writes \\qorv\\data\\<id>ctr.dxb\n"
    "                and \\qorv\\data\\<id>ctr.dxf\n"
    "  <interval>    height between contours, in the survey's units\n"
    "  [base]        a height that is a contour level (default 0): levels lie at\n"
    "                base + k interval, and every fifth (k a multiple of 5) is an\n"
    "                index contour\n"
    "  -h, --help    prints this text\n"
    "\n"
    "Contours follow the surface's triangles by linear interpolation, run as far\n"
    "as the surface lets them, and are closed where they come round. Layers:\n"
    "CONTOUR, and CONTOUR_INDEX for the index contours. err.log holds 1 after a\n"
    "successful run, -1 and the message after a failed one.\n";

// plan_levels refuses a run unless (highest - lowest) / interval stays below this. At an interval
// of 0.01 the heights may therefore span just under 1000 units.
constexpr long MAX_LEVELS = 100000;
const char* const LAYER = "CONTOUR";
const char* const INDEX_LAYER = "CONTOUR_INDEX";

StatusLines status;

// k counts from the base, not from the lowest level drawn, so the index contours stay at the same
// heights whatever the surface spans. Levels below the base work too: -10 % 5 is 0 and gives an
// index contour, -7 % 5 is -2 and gives a plain one.
const char* layer_of(long k) { return k % 5 == 0 ? INDEX_LAYER : LAYER; }

// Turns the flat x, y list into separate lines. Needs at least one vertex, which trace_level
// ensures by dropping anything with fewer than two.
void write_dxb(DosFile* f, const Contour& c, double z)
{
    dxb_layer(f, layer_of(c.k));
    const std::size_t n = c.xy.size() / 2;
    PointRecord a{c.xy[0], c.xy[1], z, 0}, b{};
    // The step m == n is the closing piece, and only a closed contour takes it: at wraps to 0 and
    // the line ends at the first vertex. With 8 values in xy, n is 4, so a closed contour gives 4
    // lines and an open one 3.
    for (std::size_t m = 1; m <= n; ++m) {
        if (m == n && !c.closed) break;
        std::size_t at = m % n;
        b = PointRecord{c.xy[2 * at], c.xy[2 * at + 1], z, 0};
        dxb_line3d(f, &a, &b);
        a = b;
    }
}

// The first vertex is not repeated at the end of a closed contour. The closed argument to
// dxf_polyline_z carries that instead, unlike write_dxb, which draws the closing piece.
void write_dxf(DosFile* f, const Contour& c, double z)
{
    const char* layer = layer_of(c.k);
    dxf_polyline_z(f, layer, z, c.closed);
    for (std::size_t m = 0; m + 1 < c.xy.size(); m += 2) dxf_vertex_z(f, layer, c.xy[m], c.xy[m + 1], z);
    dxf_seqend(f, layer, z);
}

// A drawing written under a temporary name and moved over its own once
// complete.
struct Drawing {
    std::string name, temp;
    // Null before the drawing is opened and again once it is closed; abandon relies on this to
    // know whether there is a handle to close.
    DosFile* f = nullptr;
};

// The temporary name is the final one with "$" added, so both lie in the same folder. The error
// message names the final file, which is the one the user knows.
void open_drawing(Drawing& d, const std::string& name, const char* mode)
{
    d.name = name;
    d.temp = name + "$";
    d.f = dos_fopen(d.temp, mode);
    if (!d.f) fatal_err("Unable to open file " + dos_host_path(name));
}

// Works on a drawing in any state: one never opened has a null f and an empty temp, so nothing is
// closed or removed.
void abandon(Drawing& d)
{
    if (d.f) dos_fclose(d.f);
    d.f = nullptr;
    if (!d.temp.empty()) dos_remove(d.temp);
}

// Both drawings are complete before either replaces an earlier one, so a
// failure leaves the earlier pair as it was.
void close_drawings(Drawing& a, Drawing& b)
{
    for (Drawing* d : {&a, &b}) {
        // f is cleared before the close, so that abandon does not close the same handle a second
        // time when the close fails.
        DosFile* f = d->f;
        d->f = nullptr;
        if (dos_fclose(f) != 0) {
            abandon(a);
            abandon(b);
            fatal_err("Error writing to file " + dos_host_path(d->name));
        }
    }
    for (Drawing* d : {&a, &b})
        if (dos_rename(d->temp, d->name) != 0) fatal_err("Error writing to file " + dos_host_path(d->name));
}

} // namespace

void contour_main(int argc, char** argv)
{
    const ProjectContext ctx = begin_run(argc, argv, "contour", HELP, USAGE, 2, 3);
    double interval = 0.0, base = 0.0;
    // Written as !(interval > 0.0) so that a NaN is refused along with zero and negative values.
    // The message quotes at most 40 characters of the argument.
    if (!arg_number(argv[2], interval) || !(interval > 0.0))
        fatal_err("Contour interval must be a positive number: " + std::string(argv[2]).substr(0, 40));
    if (argc == 4 && !arg_number(argv[3], base))
        fatal_err("Contour base must be a number: " + std::string(argv[3]).substr(0, 40));

    // Declared outside the try block so that the handler below can still reach them and remove
    // their temporary files.
    Drawing dxb, dxf;
    try {
        open_program_screen(status, 1, 14, 2);

        const std::string srf_name = project_file(ctx, "srf.bin");
        Surface s;
        read_surface(srf_name, s);
        set_status_line(status, 1, "DONE.");
        Levels lv;
        std::string why;
        // A surface that no level meets is not an error: first is then greater than last, and the
        // drawings are written without contours.
        if (!plan_levels(s, base, interval, MAX_LEVELS, lv, why)) fatal_err(why);

        // Opened only after the surface has been read and the levels accepted, so a refused
        // interval creates no temporary file.
        open_drawing(dxb, project_file(ctx, "ctr.dxb"), "wb");
        dxb_header(dxb.f);
        open_drawing(dxf, project_file(ctx, fname_table[6]), "w");
        dxf_section(dxf.f, "ENTITIES");

        // last_k starts one below the first level, so the first contour counts as a new level.
        // Contours arrive level by level, so comparing with the previous k is enough to count
        // distinct levels.
        long contours = 0, closed = 0, levels_met = 0, last_k = lv.first - 1;
        // Limits the status line to about 100 updates. Levels 1 to 250 give 249 / 100 + 1 = 3, so
        // every third level is shown; up to 100 levels the step is 1.
        const long step = (lv.last - lv.first) / 100 + 1;
        trace_contours(
            s, lv,
            [&](const Contour& c) {
                double z = lv.at(c.k);
                write_dxb(dxb.f, c, z);
                write_dxf(dxf.f, c, z);
                ++contours;
                if (c.closed) ++closed;
                if (c.k != last_k) ++levels_met, last_k = c.k;
            },
            [&](long k) {
                if ((k - lv.first) % step == 0) set_status_line(status, 2, dbl_text(lv.at(k)));
            });

        dxb_end(dxb.f);
        dxf_endsec(dxf.f);
        dxf_eof(dxf.f);
        // Comes before the log entries, so the files are logged only once they stand under their
        // final names.
        close_drawings(dxb, dxf);
        char text[120];
        std::snprintf(text, sizeof text, "levels at %g + k x %g; every fifth an index contour", base, interval);
        log_note(text);
        log_count("levels drawn", levels_met);
        log_count("contours", contours);
        log_count("closed contours", closed);
        log_file(dxb.name);
        log_file(dxf.name);
    } catch (const std::bad_alloc&) {
        abandon(dxb);
        abandon(dxf);
        fatal_err("Memory Allocation Error: contour");
    }
    end_prog();
}
