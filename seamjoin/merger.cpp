// seamjoin <projid>: joins a project's strip TIN files pairwise along their
// seams, writes every strip back with its seam edges and draws the whole
// network anew into "msh.dxb".
//
// Every strip file is checked before the drawing is touched, so a missing
// strip leaves facetgen's drawing as it was. A run over strips that an
// earlier run joined keeps the seams their files hold (join_kept), so it
// writes what that run wrote. A successful merge leaves
// err.log alone (facetgen's "1" stays).
#include "console.h"
#include "context.h"
#include "draw_strip.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_sys.h"
#include "dxb.h"
#include "fatal.h"
#include "merge_seam.h"
#include "merger.h"
#include "progress.h"
#include "pfile.h"
#include "runlog.h"
#include "progargs.h"
#include "seam_lines.h"
#include "seam_status.h"
#include "strips.h"
#include "tin.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

PanelPos status_pos;
std::string status_text[2];
const char* status_values[2] = {"", ""};

// What every step of the merge works on: the project and its lines.
struct Merge {
    ProjectContext ctx;
    SeamLines lines;
};

void show_on_panel(int line, const char* text)
{
    seam_trace(line, text);
    status_text[line - 1] = text;
    status_values[line - 1] = status_text[line - 1].c_str();
    status_pos.line = static_cast<int16_t>(line);
    show_status2(&status_pos);
}

// A strip file carries its breakline edges with flag 16.
void write_strip(const Merge& m, DCellTable* net, int n)
{
    flag_breaklines(net, m.lines);
    write_strip_tin(m.ctx, net, n);
    unflag_breaklines(net);
}

// A strip's lines go to the drawing in one write that stands for the three
// items (code, from, to) of each line, as the writer makes them one by one.
void draw(DosFile* dxb, DCellTable* p)
{
    static std::vector<uint8_t> buf;
    buf.clear();
    long lines = draw_strip(buf, p);
    if (!dos_fwrite_items(buf.data(), buf.size(), 3 * lines, dxb)) fatal_err("Error Writing to binary file");
    log_add("edges written", lines);
}

void write_and_draw(const Merge& m, DosFile* dxb, DCellTable* p, int n, DCellTable* q)
{
    write_strip(m, p, n);
    write_strip(m, q, n + 1);
    draw(dxb, p);
}

// Seam k's line on the panel, the lines of the last seam cleared first.
void show_pair(int k)
{
    show_on_panel(2, "        ");
    show_on_panel(1, "             ");
    char pair[32];
    std::snprintf(pair, sizeof pair, "%d & %d", k, k + 1);
    show_on_panel(1, pair);
}

// What the merge did with the vertices placed on breaklines across the
// seams; nothing is logged where there are none.
void log_placed(const MergeStats& st)
{
    if (st.placed_freed) log_add("breakline vertices on seams taken out", st.placed_freed);
    if (st.placed_kept) log_add("breakline vertices on seams kept", st.placed_kept);
    if (st.placed_lost) log_add("breakline segments across seams not forced", st.placed_lost);
}

DCellTable* reload(const Merge& m, int n)
{
    const std::string name = strip_file(m.ctx, n);
    DosFilePtr f(dos_fopen(name, "rb"));
    if (!f) {
        log_failure_file(name);
        fatal_err("Unable to open binary tin file");
    }
    return rhull(m.ctx, f.get(), n);
}

} // namespace

const char HELP[] =
    "Usage: seamjoin <project id>\n"
    "Joins the strip TIN files \\qorv\\data\\<id>m<k>.bin that facetgen wrote along\n"
    "their seams, writes them back and draws the whole network anew into\n"
    "<id>msh.dxb. The strip count comes from <id>msh.dta. A successful join leaves\n"
    "err.log as facetgen left it; <id>log.txt tells what the run did.\n"
    "  -h, --help    this text\n";

void seamjoin_main(int argc, char** argv)
{
    help_exit(argc, argv, HELP);
    if (argc < 2) fatal_err("Usage --> seamjoin <projid>");
    // Each strip's points and rings are many small records, all freed when
    // the strip is done with.
    dos_pool_small_blocks();
    init_prog();
    con_init();
    Merge m;
    m.ctx = make_context(argv[1]);
    log_begin("seamjoin", m.ctx);
    main_screen();

    status_pos.values = status_values;
    open_status(10, 15, &status_pos);

    {
        DosFilePtr hdr(open_pfile(m.ctx, F_MSH_DTA, "rb"));
        m.ctx.hdr = read_mesh_header(hdr.get());
    }
    const MeshHeader& h = m.ctx.hdr;
    const int strips = h.strips;
    log_count("strips", strips);
    const int axis = cut_axis(h.xmin, h.ymin, h.xmax, h.ymax);
    if (strips <= 1) end_prog();
    m.lines = read_seam_lines(m.ctx);

    // All strips must be there before the drawing is made anew.
    for (int k = 0; k < strips; ++k) {
        const std::string name = strip_file(m.ctx, k);
        DosFilePtr f(dos_fopen(name, "rb"));
        if (f) continue;
        log_failure_file(name);
        if (k <= 1) fatal_err("\nMerge Step Unnecessary");
        fatal_err("Unable to open strip TIN file " + name);
    }

    // The first pair is read before the drawing is made anew, so that a
    // strip that cannot be read leaves it as it was.
    // Seams that an earlier run joined are kept as its files give them, up
    // to the first that the two strips' files do not both hold alike; that
    // one and all after it are joined anew.
    bool kept = true;
    int kept_seams = 0;
    DCellTable* p = load_strip(m.ctx, 0, strips, kept);
    DCellTable* q = load_strip(m.ctx, 1, strips, kept);
    if (!p || !q) fatal_err("\nMerge Step Unnecessary");

    DosFile* dxb = open_pfile(m.ctx, F_MSH_DXB, "wb");
    dxb_header(dxb);

    // Seam k joins strip k (p, as the seam before it left it) and strip k + 1
    // (q, as facetgen left it); both are written back and p is drawn. The
    // last strip, once its one seam is joined, is drawn after the walk.
    int k = 0;
    show_on_panel(1, "0 & 1");
    for (;;) {
        if (kept) kept = join_kept(p, q);
        if (kept) {
            ++kept_seams;
        } else {
            MergeStats st;
            merge_seam(p, q, axis, &st, &m.lines, show_on_panel);
            log_placed(st);
        }
        drop_seam_markers(p, q, axis);
        if (k == 0) drop_seam_markers(p, p, axis, q);   // strip 0 has no other seam
        write_and_draw(m, dxb, p, k, q);
        ++k;
        progress("seams", k, strips - 1);
        // q as its file now reads, without reading it: the copies of p's
        // points that the read would fetch are made from p itself.
        if (keep_next(p, q)) {
            p = q;
        } else {
            free_pair(p, q);
            p = reload(m, k);
        }
        q = load_strip(m.ctx, k + 1, strips, kept);
        if (!q) break;
        show_pair(k);
    }
    drop_seam_markers(p, p, axis);
    draw(dxb, p);
    write_strip(m, p, k);
    dxb_end(dxb);
    close_alien_files();
    // A drawing that cannot be closed cleanly is not a finished drawing.
    if (dos_fclose(dxb) != 0) fatal_err("Error Writing to binary file");
    log_count("seams joined", k);
    if (kept_seams) log_count("seams kept as an earlier run joined them", kept_seams);
    log_file(get_fname(m.ctx, fname_table[F_MSH_DXB]));
    log_files(strip_file(m.ctx, 0), strip_file(m.ctx, k), k + 1, "strip TIN files");
    log_end(true, "");
    dos_exit(0);
}
