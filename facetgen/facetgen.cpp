// facetgen: the run from the command line to the last strip.
//
// Start-up, options, the first pass over the points, the strip plan, the
// header files, the strip loop and the close-out. A strip is built from one
// or more consecutive windows of the plan; the mesh header's strip count is
// rewritten at the end with the number of strips actually built.
//
// A project of more than PLAN_POINTS points is planned in at most
// MAX_WINDOWS windows (every window's sub-file stays open while the points
// are split), and a strip that would hold more than STRIP_MAX_POINTS points
// is cut across the cut axis into narrower strips, so that every strip keeps
// within the 16-bit point numbers of the strip files.
#include "facetgen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bnd_cuts.h"
#include "build_strip.h"
#include "context.h"
#include "progress.h"
#include "jobs.h"
#include "strip_pool.h"
#include "console.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "dxb.h"
#include "fatal.h"
#include "input.h"
#include "nsort.h"
#include "pfile.h"
#include "polyfile.h"
#include "runlog.h"
#include "progargs.h"
#include "spans.h"
#include "tin.h"
#include "types.h"

namespace {

const char USAGE[] = "Usage: mesh <project id>";
const char HELP[] =
    "Usage: facetgen <project id> [options]\n"
    "Builds the project's TIN strip by strip from \\qorv\\data\\<id>pnt.txt, with the\n"
    "breaklines of <id>flt.txt and the boundary of <id>bnd.dta when they exist.\n"
    "Writes <id>msh.dxb, <id>msh.dta, <id>msh.bin and the strip files <id>m<k>.bin;\n"
    "err.log tells how the run ended, <id>log.txt what it did.\n"
    "The project id is 1 to 13 characters allowed in a DOS file name.\n"
    "Options (a lead-in character, the letter, the value; -c2 and /C2 are the same):\n"
    "  -C<n>  points per quad cell: 0 -> 1, 1 -> 5, 2 -> 7, 3 -> 2, otherwise 3\n"
    "  -O<n>  which of two crossing edges survives: 1, 2, otherwise 0\n"
    "  -S<n>  how a successful run ends: 1 exit code 1 and err.log untouched,\n"
    "         otherwise err.log \"1\" and exit code 0\n"
    "  -Z1    leave out points whose elevation is 0\n"
    "  -B<n>, -D<n>  kept for the front end; no effect\n"
    "  -h, --help    this text\n";
constexpr long MAX_POINTS = 20000000;
// Up to here the plan and the strips are those of the 16-bit suite.
constexpr long PLAN_POINTS = 32767;
// Windows of half a strip at the most: a strip of whole windows then holds
// 10000 to 15000 points, not up to 20000, and seamjoin, which holds both
// strips of a seam whole, joins more seams at once within its memory.
constexpr int MAX_WINDOWS = 2000;
// A strip takes further windows until it holds this many points.
constexpr int STRIP_MIN_POINTS = 500;
// Room is left for the fillers nsort adds (at most one per quad cell).
constexpr int STRIP_MAX_POINTS = 24000;
// Beyond PLAN_POINTS a strip takes windows until it holds this many: a
// strip of a few hundred points across a large site is a point or two
// wide, every point of it takes part in both its seams, and the seams, not
// the strips, make the network. (Fewer points a strip build faster, but
// the network loses Delaunay edges and angle at every further seam.)
constexpr int WIDE_STRIP_POINTS = 10000;
constexpr int MAX_STRIPS = 32767;   // the strip count field of msh.dta

std::string window_file(int i) { return get_subfname(data_dir, "t", "p", i, "txt"); }

// The points of window i, its sub-file deleted; NULL when the window got
// no point (no sub-file).
DList* read_window(RunState& run, int i)
{
    std::string name = window_file(i);
    if (!dos_exists(name)) return nullptr;
    DList* list;
    {
        DosFilePtr f(dos_fopen(name, "r"));
        if (!f) fatal_err("Unable to open point sub-file");
        list = load_pnts(run, f.get());
    }
    dos_remove(name);
    return list;
}

// The points of window i in file order, appended to pts, its sub-file
// deleted; false when the window got no point. The extents stay as they are.
bool take_window(const RunState& run, int i, std::vector<PointRecord*>& pts)
{
    return take_window(run, i, [&](PointRecord* p) { pts.push_back(p); });
}

// The windows a strip takes when its builders read them: which, and the
// points they hold as the split counted them.
struct WindowRun {
    const std::vector<WindowStat>& stats;
    std::vector<int> windows;
    long count = 0;
    // Takes window i when it got a sub-file (as take_window would).
    bool take(int i)
    {
        if (stats[static_cast<std::size_t>(i)].written == 0) return false;
        windows.push_back(i);
        count += stats[static_cast<std::size_t>(i)].count;
        return true;
    }
    // The extents as reading the windows' points would have widened them.
    void widen_all(Extents& e) const
    {
        for (int i : windows) {
            const WindowStat& w = stats[static_cast<std::size_t>(i)];
            if (w.count == 0) continue;
            for (const PointRecord& p : {PointRecord{w.ext.xmin, w.ext.ymin, w.ext.zmin, 0},
                                         PointRecord{w.ext.xmax, w.ext.ymax, w.ext.zmax, 0}})
                widen(e, p);
        }
    }
};

// Takes the windows of one strip from run.window on, as the strip loops
// read them: the first, then more until the strip holds least points (the
// last one or two windows of the plan always go with it) or a window has no
// sub-file. False when the strip takes no point.
bool take_windows(RunState& run, WindowRun& taken, long least)
{
    bool got = taken.take(run.window);
    ++run.window;
    if (!got) return false;
    while (run.window < run.strip_count) {
        int left = run.strip_count - run.window;
        if (taken.count >= least && left != 1 && left != 2) break;
        if (!taken.take(run.window)) break;
        ++run.window;
    }
    return taken.count != 0;
}

double along(const RunState& run, const PointRecord* p) { return run.cut_axis == 0 ? p->x : p->y; }

// Cuts the points lying over [lo, hi] of the cut axis into runs of at most
// STRIP_MAX_POINTS, in order along the axis, each appended to out. Points
// that cannot be told apart along the axis stay together.
void cut_points(const RunState& run, std::vector<PointRecord*>& pts, double lo, double hi,
                std::vector<std::vector<PointRecord*>>& out, int depth)
{
    if (static_cast<long>(pts.size()) <= STRIP_MAX_POINTS || !(hi > lo) || depth > 64) {
        out.push_back(std::move(pts));
        return;
    }
    const int m = static_cast<int>(pts.size() / (STRIP_MAX_POINTS / 2) + 1);
    const double w = (hi - lo) / m;
    std::vector<std::vector<PointRecord*>> parts(m);
    for (PointRecord* p : pts) parts[window_of(along(run, p), lo, w, m)].push_back(p);
    pts.clear();
    for (int j = 0; j < m; ++j)
        if (!parts[j].empty()) cut_points(run, parts[j], lo + j * w, j + 1 == m ? hi : lo + (j + 1) * w, out, depth + 1);
}

// Builds strip run.strip from the points, which it takes over, and counts
// it; a strip of whole windows lo_w to hi_w (lo_w >= 0) also takes the fault
// segments that cross its edges. Ends through fatal_err when the strip would
// not fit the strip files.
void check_strip(const RunState& run, long points)
{
    if (run.strip >= MAX_STRIPS) fatal_err("Too many strips (at most " + std::to_string(MAX_STRIPS) + ")");
    if (points > MAX_CELLS) fatal_err("Too many points in strip (at most " + std::to_string(MAX_CELLS) + ")");
}

// build_points for the whole windows lo_w to hi_w of a strip that its
// builder reads; run.ext holds their points' extents already.
void build_windows(RunState& run, StripPool& pool, WindowRun& taken, int lo_w, int hi_w)
{
    check_strip(run, taken.count);
    DList* extra = new_dlist();
    boundary_points(run, lo_w, hi_w, extra);
    chk_for_faults(run);
    span_faults(run, lo_w, hi_w, extra);
    pool.build_windows(run, std::move(taken.windows), taken.count, extra);
}

void build_points(RunState& run, StripPool& pool, std::vector<PointRecord*>& pts, int lo_w, int hi_w)
{
    check_strip(run, static_cast<long>(pts.size()));
    DList* list = new_dlist();
    for (PointRecord* p : pts) {
        if (!app_dbly(p, list)) fatal_err("Memory Allocation Error : load_pnts, app_dbly");
        widen(run.ext, *p);
    }
    pts.clear();
    if (lo_w >= 0) {
        boundary_points(run, lo_w, hi_w, list);
    } else {
        // A strip cut from inside windows forces no segment across its
        // edges, and cuts none at the boundary either.
        run.cut_at_boundary = false;
        run.held_cuts.clear();
    }
    chk_for_faults(run);
    if (lo_w >= 0) span_faults(run, lo_w, hi_w, list);
    pool.build(run, list);
}

// The strip loop of a project beyond PLAN_POINTS: windows are taken as in
// strip_loop, and a strip too large for the strip files is cut into
// consecutive narrower strips, each with its own panel.
void cut_strip_loop(RunState& run, StripPool& pool, const std::vector<WindowStat>* stats)
{
    int lo_w = run.window;
    while (run.window < run.strip_count) {
        pool.open_panel(run);
        move_window(run, run.window);
        std::vector<PointRecord*> pts;
        if (stats) {
            // The builders read the windows; only a strip too large for
            // the strip files is read here, to be cut.
            WindowRun taken{*stats, {}, 0};
            if (!take_windows(run, taken, WIDE_STRIP_POINTS)) continue;
            if (taken.count <= STRIP_MAX_POINTS) {
                taken.widen_all(run.ext);
                build_windows(run, pool, taken, lo_w, run.window - 1);
                lo_w = run.window;
                continue;
            }
            for (int i : taken.windows) take_window(run, i, pts);
        } else {
            bool got = take_window(run, run.window, pts);
            ++run.window;
            if (!got) continue;
            while (run.window < run.strip_count) {
                int left = run.strip_count - run.window;
                if (pts.size() >= static_cast<std::size_t>(WIDE_STRIP_POINTS) && left != 1 && left != 2) break;
                if (!take_window(run, run.window, pts)) break;
                ++run.window;
            }
        }
        if (pts.empty()) continue;
        if (static_cast<long>(pts.size()) <= STRIP_MAX_POINTS) {
            build_points(run, pool, pts, lo_w, run.window - 1);
            lo_w = run.window;
            continue;
        }
        // The strips cut from these windows end between windows only at
        // the first and the last: fault segments across them stay unforced.
        lo_w = run.window;
        double lo = along(run, pts[0]), hi = lo;
        for (const PointRecord* p : pts) {
            lo = std::min(lo, along(run, p));
            hi = std::max(hi, along(run, p));
        }
        std::vector<std::vector<PointRecord*>> pieces;
        cut_points(run, pts, lo, hi, pieces, 0);
        // Each piece starts where the one before ended and reaches as far
        // as its own points.
        Extents& e = run.ext;
        double& start = run.cut_axis == 0 ? e.xmin : e.ymin;
        double& end = run.cut_axis == 0 ? e.xmax : e.ymax;
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            if (j > 0) {
                pool.open_panel(run);
                start = end;
            }
            end = start;
            build_points(run, pool, pieces[j], -1, -1);
        }
    }
}

// Moves the links of b to the end of a and frees b's header.
void append_list(DList* a, DList* b)
{
    if (b->count > 0) {
        if (a->count > 0) {
            a->last->next = b->first;
            b->first->prev = a->last;
        } else {
            a->first = b->first;
        }
        a->last = b->last;
        a->count = static_cast<int16_t>(a->count + b->count);
    }
    dos_free(b);
}

void write_mesh_header(const RunState& run)
{
    std::string name = get_fname(run.ctx, fname_table[F_MSH_DTA]);
    DosFilePtr f(dos_fopen(name, "wb"));
    if (!f) fatal_err("File not found: " + name);
    const Extents& e = run.ext;
    MeshHeader h{e.xmin, e.ymin, e.xmax, e.ymax, e.zmin, e.zmax, 1, 1,
                 static_cast<int16_t>(run.strip_count), static_cast<int32_t>(run.point_count)};
    if (!put_mesh_header(f.get(), h) || dos_fclose(f.release()) != 0)
        fatal_err("Error writing to mesh data file ");
}

void write_tag_file(const ProjectContext& ctx)
{
    // Nothing of the suite reads this file back, but a disk too full for
    // four bytes must not end in a run reported as a success.
    DosFile* f = open_pfile(ctx, F_MSH_BIN, "w");
    bool ok = dos_fwrite("ZTo", 1, 4, f) == 4;
    if (dos_fclose(f) != 0 || !ok) fatal_err("Error writing to file " + get_fname(ctx, fname_table[F_MSH_BIN]));
}

void rewrite_strip_count(const RunState& run)
{
    std::string name = get_fname(run.ctx, fname_table[F_MSH_DTA]);
    DosFilePtr f(dos_fopen(name, "r+b"));
    if (!f) fatal_err("File not found: " + name);
    if (dos_fseek(f.get(), MESH_STRIPS_OFFSET, SEEK_SET) != 0 ||
        !put_i16(f.get(), static_cast<int16_t>(run.strip)) || dos_fclose(f.release()) != 0)
        fatal_err("Error writing to mesh data file ");
}

// The count of polylines and vertices of a project file, when there is
// one, for the run log; what its reader passed over goes there too.
void log_polylines(const ProjectContext& ctx, int entry, PolyKind kind, const char* lines_name,
                   const char* vertices_name)
{
    std::vector<Polyline> lines;
    if (!read_poly_file(get_fname(ctx, fname_table[entry]), kind, lines)) return;
    long vertices = 0;
    for (const Polyline& l : lines) vertices += static_cast<long>(l.size());
    log_count(lines_name, static_cast<long>(lines.size()));
    log_count(vertices_name, vertices);
}

// Every work file name the run will write, known once the strip plan is:
// the window sub-files, and for every strip the fault sub-file, the strip
// mesh data file and the strip TIN file. A window too full for one strip
// makes further strips; those differ from the planned ones only in their
// number, so the last number a strip can take stands for them.
std::vector<std::string> run_names(const ProjectContext& ctx, int windows)
{
    std::vector<std::string> names;
    for (int i = 0; i < windows; ++i) names.push_back(window_file(i));
    auto strip_names = [&](int k) {
        names.push_back(fault_subfile(ctx, k));
        names.push_back(strip_data_file(ctx, k));
        names.push_back(strip_file(ctx, k));
    };
    for (int k = 0; k < windows; ++k) strip_names(k);
    strip_names(MAX_STRIPS - 1);
    return names;
}

} // namespace

std::string read_opts(RunState& run, int argc, char** argv)
{
    run.cell_density = 3;
    run.cross_rule = 0;
    run.end_mode = 0;
    run.skip_zero_z = 0;
    run.opt_b = 0;
    run.opt_d = 1;
    run.jobs_text.clear();
    std::string unknown;
    for (int a = 2; a < argc; ++a) {
        std::string arg = argv[a];
        char letter = arg.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1]))) : 0;
        char v = arg.size() > 2 ? arg[2] : 0;
        switch (letter) {
        case 'B': run.opt_b = v == '1'; break;
        case 'C': run.cell_density = v == '0' ? 1 : v == '1' ? 5 : v == '2' ? 7 : v == '3' ? 2 : 3; break;
        case 'D': run.opt_d = v == '1' ? 3 : v == '2' ? 5 : v == '3' ? 7 : v == '4' ? 9 : 1; break;
        case 'O': run.cross_rule = v == '1' ? 1 : v == '2' ? 2 : 0; break;
        case 'S': run.end_mode = v == '1' ? 1 : v == '2' ? 2 : 0; break;
        case 'Z': run.skip_zero_z = v == '1'; break;
        case 'J': run.jobs_text = arg.substr(2); break;
        default: unknown = arg; break;
        }
    }
    return unknown;
}

int plan_strips(long count)
{
    if (count <= 2000) return 1;
    return static_cast<int>(std::min<long>(count / 100 + 1, MAX_WINDOWS));
}

void move_window(RunState& run, int i)
{
    Extents& e = run.ext;
    if (run.cut_axis == 0) {
        if (i == 0) {
            e.xmax = e.xmin + run.step_x;
        } else {
            e.xmin = e.xmax;
            e.xmax = e.xmax + run.step_x;
        }
    } else {
        if (i == 0) {
            e.ymax = e.ymin + run.step_y;
        } else {
            e.ymin = e.ymax;
            e.ymax = e.ymax + run.step_y;
        }
    }
}

void strip_loop(RunState& run, const std::vector<WindowStat>* stats)
{
    StripPool pool(job_count(run.jobs_text));
    // With one builder the windows are read here, as they always were, and
    // every strip reads the fault file again; several builders wait for the
    // strips this loop hands over, and it reads the fault file once.
    if (pool.jobs == 1) stats = nullptr;
    else run.faults = keep_fault_file(run.ctx, run.boundary);
    if (run.point_count > PLAN_POINTS) {
        cut_strip_loop(run, pool, stats);
        pool.finish(run);
        return;
    }
    // The windows from the one after the last strip's on belong to the next
    // strip, empty ones included, so that two strips meet at one edge.
    int lo_w = run.window;
    while (run.window < run.strip_count) {
        pool.open_panel(run);
        move_window(run, run.window);
        if (stats) {
            WindowRun taken{*stats, {}, 0};
            if (!take_windows(run, taken, STRIP_MIN_POINTS)) continue;
            taken.widen_all(run.ext);
            DList* extra = new_dlist();
            boundary_points(run, lo_w, run.window - 1, extra);
            chk_for_faults(run);
            span_faults(run, lo_w, run.window - 1, extra);
            lo_w = run.window;
            pool.build_windows(run, std::move(taken.windows), taken.count, extra);
            progress("windows", run.window, run.strip_count);
            continue;
        }

        // A window that got no point is passed over: the later windows
        // still make strips, numbered on without a gap.
        DList* list = read_window(run, run.window);
        ++run.window;
        if (!list) continue;

        // Only windows of this plan are taken: a sub-file beyond the last
        // window can only be left over from an earlier run.
        while (run.window < run.strip_count) {
            int left = run.strip_count - run.window;
            if (list->count >= STRIP_MIN_POINTS && left != 1 && left != 2) break;
            DList* more = read_window(run, run.window);
            if (!more) break;
            ++run.window;
            append_list(list, more);
        }
        if (list->count == 0) {
            free_dlist(list);
            continue;
        }
        boundary_points(run, lo_w, run.window - 1, list);
        chk_for_faults(run);
        span_faults(run, lo_w, run.window - 1, list);
        lo_w = run.window;
        pool.build(run, list);
        progress("windows", run.window, run.strip_count);
    }
    pool.finish(run);
    progress("windows", run.strip_count, run.strip_count);
}

void facetgen_main(int argc, char** argv)
{
    help_exit(argc, argv, HELP);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    init_prog();
    // The points and the strips' networks are many small records.
    dos_pool_small_blocks();
    con_init();
    if (argc < 2) {
        // The status makes sure an earlier run's "1" is not read as ours.
        std::fputs(USAGE, stdout);
        fatal_err(USAGE);
    }
    RunState run;
    run.ctx = make_context(argv[1]);
    const ProjectContext& ctx = run.ctx;
    log_begin("facetgen", ctx);
    std::string unknown = read_opts(run, argc, argv);

    const std::string pnt_name = get_fname(ctx, fname_table[F_PNT]);
    DosFilePtr pnt(dos_fopen(pnt_name, "r"));
    if (!pnt) {
        log_failure_file(pnt_name);
        fatal_err("Unable to open point data file");
    }
    run.ext = START_EXTENTS;
    main_screen();
    if (!unknown.empty()) {
        show_warning("Unknown Command Line Option: " + unknown);
        log_note("Unknown Command Line Option: " + unknown + " (ignored)");
    }

    // The first pass runs before any project file is written, so that a
    // data set the run cannot take leaves the earlier results in place.
    // The passes over the point file read it on the strip builders' count
    // of threads.
    const int jobs = job_count(run.jobs_text);
    PointSource src(pnt.get(), pnt_name);
    long count = count_pnts(run, src, jobs);
    log_count("lines read", src.line);
    log_count("points accepted", count);
    if (count > MAX_POINTS) {
        log_failure_file(pnt_name);
        fatal_err("Too many points in point data file: " + std::to_string(count) + " (at most " +
                  std::to_string(MAX_POINTS) + ")");
    }
    if (count == 0) {
        log_failure_file(pnt_name);
        fatal_err("No points accepted from point data file");
    }
    run.point_count = count;
    log_polylines(ctx, F_FLT, POLY_FAULT, "breaklines", "breakline vertices");
    log_polylines(ctx, F_BND, POLY_BOUNDARY, "boundary lines", "boundary vertices");
    run.strip_count = plan_strips(count);
    // The project files keep the messages they always had.
    for (int e : {F_MSH_DXB, F_MSH_BIN}) {
        const std::string name = get_fname(ctx, fname_table[e]);
        if (!can_make(name)) fatal_err("Unable to open file " + name);
    }
    if (!can_make(get_fname(ctx, fname_table[F_MSH_DTA])))
        fatal_err("File not found: " + get_fname(ctx, fname_table[F_MSH_DTA]));
    check_names(run_names(ctx, run.strip_count));

    {
        DosFile* dxb = open_pfile(ctx, F_MSH_DXB, "wb");
        dxb_header(dxb);
        if (dos_fclose(dxb) != 0) fatal_err("Error Writing to binary file");
    }
    dos_fseek(pnt.get(), 0, SEEK_SET);

    PanelPos data_pos{};
    open_data(0, 15, &data_pos);
    TinData tin{run.ext.zmin, run.ext.zmax, static_cast<int16_t>(run.point_count), 0};
    data_pos.values = &tin;
    show_tin_data(&data_pos);

    run.cut_axis = cut_axis(run.ext.xmin, run.ext.ymin, run.ext.xmax, run.ext.ymax);
    // With several builders the windows stay in memory where they fit; a
    // run that ends early leaves their sub-files as a split into files does.
    set_fatal_cleanup(write_kept_windows);
    const std::vector<WindowStat> windows = split_pnts(run, src, run.strip_count, run.cut_axis, jobs, true);
    pnt.reset();

    write_mesh_header(run);
    write_tag_file(ctx);
    run.step_x = (run.ext.xmax - run.ext.xmin) / run.strip_count;
    run.step_y = (run.ext.ymax - run.ext.ymin) / run.strip_count;
    run.plan_lo = run.cut_axis == 0 ? run.ext.xmin : run.ext.ymin;
    run.boundary = boundary_segments(run.ctx);
    run.dxb = open_pfile(ctx, F_MSH_DXB, "ab");
    run.strip = 0;
    run.window = 0;

    strip_loop(run, &windows);

    dxb_end(run.dxb);
    if (dos_fclose(run.dxb) != 0) fatal_err("Error Writing to binary file");
    run.dxb = nullptr;
    rewrite_strip_count(run);
    log_count("strips", run.strip);
    for (int e : {F_MSH_DXB, F_MSH_DTA, F_MSH_BIN}) log_file(get_fname(ctx, fname_table[e]));
    log_files(strip_file(ctx, 0), strip_file(ctx, run.strip - 1), run.strip, "strip TIN files");

    // S1: the caller takes the exit code; err.log and the screen stay.
    if (run.end_mode == 1) {
        log_end(true, "");
        dos_exit(1);
    }
    end_prog();
}
