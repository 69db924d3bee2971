// The draping program's frame: files, the per-line loop and the close.
#include "project.h"

#include "drape.h"
#include "dos_file.h"
#include "dxb.h"
#include "fatal.h"
#include "grid.h"
#include "linefile.h"
#include "pfile.h"

#include <cstdio>
#include <string>

void project_main(int argc, char** argv)
{
    if (argc < 2) fatal_err("Usage -- project <project id>");
    init_prog();
    fname_dir = prj_data_dir;
    check_pid(argv[1]);
    proj_id = argv[1];

    // The grid stays open until the program ends.
    DosFilePtr grid(open_pfile(F_GRD_BIN, proj_id, "rb"));
    GridFile g;
    g.stream = grid.get();
    GridHeader h;
    read_grid_header(g, h);

    DosFilePtr lines(open_pfile(F_PRJ_DTA, proj_id, "r"));
    DosFilePtr out(open_pfile(F_PRJ_DXB, proj_id, "wb"));
    dxb_header(out.get());

    // Every warning names the line file; the name is the same all run.
    const std::string lines_name = get_fname(proj_id, fname_table[F_PRJ_DTA]);
    char text[LINE_LIMIT];
    int line_no = 0;
    while (read_line(lines.get(), text)) {
        ++line_no;
        PointRecord A{}, B{};
        switch (scan_line(text, A, B)) {
        case LINE_BLANK:
            break;
        case LINE_LETTER:
            std::printf("\nWARNING--Unknown character in file: %s line: %d", lines_name.c_str(), line_no);
            break;
        case LINE_SHORT:
            std::printf("\nWARNING - Insufficient data on line: %d file: %s", line_no, lines_name.c_str());
            break;
        case LINE_SEGMENT:
            switch (drape_segment(A, B, out.get(), g, h)) {
            case DRAPE_OFF_GRID:
                std::printf("\nWARNING - Line outside grid on line: %d file: %s", line_no, lines_name.c_str());
                break;
            case DRAPE_GAPS:
                std::printf("\nWARNING - Line outside surface on line: %d file: %s", line_no,
                            lines_name.c_str());
                break;
            }
            break;
        }
        std::fflush(stdout);   // each warning shows as its line is passed
    }

    dxb_end(out.get());
    lines.reset();
    // The drawing's last bytes reach the disk only on the close.
    if (dos_fclose(out.release()) != 0) fatal_err("Error Writing to binary file");
    end_prog();
}
