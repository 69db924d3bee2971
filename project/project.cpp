// The draping program's frame: files, the per-line loop and the close.
#include "project.h"

#include "context.h"
#include "drape.h"
#include "dos_file.h"
#include "dxb.h"
#include "fatal.h"
#include "grid.h"
#include "linefile.h"
#include "pfile.h"
#include "runlog.h"
#include "progargs.h"

#include <cstdio>
#include <string>

namespace {

const char HELP[] =
    "Usage: project <project id>\n"
    "Drapes the plan segments of /qorv/data/<id>prj.dta onto the elevation grid\n"
    "<id>grd.bin and writes them as 3D lines to <id>prj.dxb.\n"
    "A line of the line file holds x1 y1 x2 y2, separated by white space or by one\n"
    "comma; a number may carry a sign; a line with a letter is refused.\n"
    "err.log tells how the run ended, <id>log.txt what it did.\n"
    "  -h, --help    this text\n";

// These two sizes serve only to work out the logged line count from the drawing's length; they
// must match what dxb_header and drape_segment write, or that count is wrong.
constexpr long DXB_HEADER_BYTES = 22;
constexpr long DXB_LINE3D_BYTES = 49;

} // namespace

void project_main(int argc, char** argv)
{
    // Comes before argv[1] is taken as the project id, so that a help option is not used as one.
    help_exit(argc, argv, HELP);
    if (argc < 2) fatal_err("Usage -- project <project id>");
    init_prog();
    ProjectContext ctx = make_context(argv[1]);
    ctx.dir = prj_data_dir;   // this tool's names have always had this form
    log_begin("project", ctx);

    // The grid stays open until the program ends.
    DosFilePtr grid(open_pfile(ctx, F_GRD_BIN, "rb"));
    GridFile g;
    g.stream = grid.get();
    GridHeader h;
    // Fills h and readies g for drape_segment. It runs before the drawing is opened for writing,
    // so a refused grid ends the run with no drawing begun.
    read_grid_header(g, h);

    DosFilePtr lines(open_pfile(ctx, F_PRJ_DTA, "r"));
    DosFilePtr out(open_pfile(ctx, F_PRJ_DXB, "wb"));
    dxb_header(out.get());

    // Every warning names the line file; the name is the same all run.
    const std::string lines_name = get_fname(ctx, fname_table[F_PRJ_DTA]);
    char text[LINE_LIMIT];
    // Counts reads, not physical lines: a line of 300 characters and its newline comes in pieces
    // of 254 and 47, counts as two, and shifts later numbers by one.
    int line_no = 0;
    while (read_line(lines.get(), text)) {
        ++line_no;
        // Zeroed afresh for each line, as scan_line sets only x and y and may stop part way, and
        // drape_segment alters both points.
        PointRecord A{}, B{};
        switch (scan_line(text, A, B)) {
        case LINE_BLANK:
            break;
        case LINE_LETTER:
            std::printf("\nWARNING--Unknown character in file: %s line: %d", lines_name.c_str(), line_no);
            log_skip(lines_name, "a letter on the line", line_no);
            break;
        case LINE_SHORT:
            std::printf("\nWARNING - Insufficient data on line: %d file: %s", line_no, lines_name.c_str());
            log_skip(lines_name, "insufficient data (fewer than four numbers)", line_no);
            break;
        case LINE_SEGMENT:
            log_add("segments read", 1);
            switch (drape_segment(A, B, out.get(), g, h)) {
            case DRAPE_DRAWN:
                log_add("segments draped", 1);
                break;
            case DRAPE_OFF_GRID:
                std::printf("\nWARNING - Line outside grid on line: %d file: %s", line_no, lines_name.c_str());
                log_skip(lines_name, "segment outside the grid", line_no);
                break;
            case DRAPE_GAPS:
                std::printf("\nWARNING - Line outside surface on line: %d file: %s", line_no,
                            lines_name.c_str());
                // A segment with gaps is logged both as draped and as a skip, so the two figures
                // can add up to more than the segments read.
                log_add("segments draped", 1);
                log_skip(lines_name, "segment partly outside the surface (those pieces left out)", line_no);
                break;
            }
            break;
        }
        std::fflush(stdout);   // each warning shows as its line is passed
    }

    log_count("lines read", line_no);
    // Taken before dxb_end, so that nothing it writes is counted. At position 169, (169 - 22) / 49
    // gives 3 lines; a position below 22, such as -1 on failure, logs no count.
    long end = dos_ftell(out.get());
    if (end >= DXB_HEADER_BYTES) log_count("3D lines written", (end - DXB_HEADER_BYTES) / DXB_LINE3D_BYTES);
    dxb_end(out.get());
    lines.reset();
    // The drawing's last bytes reach the disk only on the close.
    if (dos_fclose(out.release()) != 0) fatal_err("Error Writing to binary file");
    log_file(get_fname(ctx, fname_table[F_PRJ_DXB]));
    // Must not return, since project_main is declared noreturn.
    end_prog();
}
