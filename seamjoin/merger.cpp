// seamjoin <projid>: joins a project's strip TIN files pairwise along their
// seams, writes every strip back with its seam edges and draws the whole
// network anew into "msh.dxb".
//
// The seams are joined in two rounds: first every seam k of even k, each
// on its two strips as facetgen left them, then every seam of odd k, on
// the strips the first round wrote. No two seams of a round share a strip,
// so the seams of a round are joined at once on worker threads and give
// what one after the other gives; their results (files, drawing, panel
// texts, run log) are taken on the program's thread one seam at a time in
// that order, so every byte is what one thread makes. A strip is drawn
// once both its seams are joined, in strip order.
//
// Every strip file is checked before the drawing is touched, so a missing
// strip leaves facetgen's drawing as it was. A run over strips that an
// earlier run joined keeps the seams their files hold (join_kept), so it
// writes what that run wrote; so does a run after one that Ctrl-C ended,
// since the two files of a seam are written as one. A successful merge
// leaves err.log alone (facetgen's "1" stays).
#include "console.h"
#include "context.h"
#include "draw_strip.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "dxb.h"
#include "fatal.h"
#include "jobs.h"
#include "lecodec.h"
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

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

PanelPos status_pos;
std::string status_text[2];
const char* status_values[2] = {"", ""};

// What every step of the merge works on: the project and its lines.
struct Merge {
    ProjectContext ctx;
    SeamLines lines;
    int strips = 0;
    int axis = 0;
};

void show_on_panel(int line, const char* text)
{
    seam_trace(line, text);
    status_text[line - 1] = text;
    status_values[line - 1] = status_text[line - 1].c_str();
    status_pos.line = static_cast<int16_t>(line);
    show_status2(&status_pos);
}

// Seam k's line on the panel: the first as it opens, before any other the
// lines of the last seam cleared first.
void show_pair(int k, bool first)
{
    if (!first) {
        show_on_panel(2, "        ");
        show_on_panel(1, "             ");
    }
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

struct Note {
    int line;
    std::string text;
};

// One seam's work and what it leaves for the program's thread: the two
// strip files written beside their old selves and the lines of the strips
// it finished.
struct SeamJob {
    int k = 0;               // strips k and k + 1
    bool may_keep = true;    // an earlier run's seam may stand
    bool kept = false;
    MergeStats st;
    bool drawn[2] = {false, false};
    std::vector<uint8_t> lines[2];
    long count[2] = {0, 0};
    std::vector<Note> notes;   // panel texts of a worker's merge
    bool stopped = false;
    WorkerStop stop;
    bool done = false;
};

bool first_round(int k) { return k % 2 == 0; }

// A strip is drawn by the seam that finishes it: the later of its two
// seams (the first and the last strip have one).
bool finishes_p(int k) { return k == 0 || !first_round(k); }
bool finishes_q(const Merge& m, int k) { return k + 2 == m.strips || !first_round(k); }

void run_seam(const Merge& m, SeamJob& j, const SeamShow& show)
{
    const int k = j.k;
    DCellTable* p = load_strip(m.ctx, k, m.strips, true);
    DCellTable* q = p ? load_strip(m.ctx, k + 1, m.strips, true) : nullptr;
    if (!p || !q) {
        if (k == 0) fatal_err("\nMerge Step Unnecessary");
        const std::string name = strip_file(m.ctx, p ? k + 1 : k);
        fatal_err("Unable to open strip TIN file " + name);
    }
    j.kept = join_kept(p, q, j.may_keep, first_round(k));
    if (!j.kept) merge_seam(p, q, m.axis, &j.st, &m.lines, show);
    drop_seam_markers(p, q, m.axis);
    if (k == 0) drop_seam_markers(p, p, m.axis, q);   // strip 0 has no other seam
    if (k + 2 == m.strips) drop_seam_markers(q, q, m.axis, p);
    DCellTable* net[2] = {p, q};
    for (int i = 0; i < 2; ++i) {
        // A strip file carries its breakline edges with flag 16. It goes
        // beside the strip's file; the program's thread puts it in place.
        StripFile file;
        flag_breaklines(net[i], m.lines);
        encode_strip_tin(net[i], file);
        unflag_breaklines(net[i]);
        write_strip_part(m.ctx, file, k + i);
    }
    j.drawn[0] = finishes_p(k);
    j.drawn[1] = finishes_q(m, k);
    for (int i = 0; i < 2; ++i)
        if (j.drawn[i]) j.count[i] = draw_strip(j.lines[i], net[i]);
    free_pair(p, q);
    close_alien_files();
}

// The seams' workers: a job is taken by the first free worker; results
// stay with the job until the program's thread takes them.
struct Workers {
    const Merge& m;
    std::mutex mu;
    std::condition_variable work, ready;
    std::deque<SeamJob*> todo;
    std::vector<std::thread> threads;
    bool closing = false;

    Workers(const Merge& merge, int n) : m(merge)
    {
        for (int i = 0; i < n; ++i) threads.emplace_back([this] { run(); });
    }
    ~Workers() { close(); }

    void run()
    {
        set_stop_hook(throw_worker_stop);
        dos_break_elsewhere();
        // A strip's links and records are taken and freed on this thread.
        dos_pool_small_blocks();
        for (;;) {
            SeamJob* j;
            {
                std::unique_lock<std::mutex> lk(mu);
                work.wait(lk, [&] { return closing || !todo.empty(); });
                if (todo.empty()) return;
                j = todo.front();
                todo.pop_front();
            }
            try {
                run_seam(m, *j, [j](int line, const char* text) { j->notes.push_back({line, text}); });
            } catch (WorkerStop& e) {
                j->stopped = true;
                j->stop = e;
                close_alien_files();
            }
            {
                std::lock_guard<std::mutex> lk(mu);
                j->done = true;
            }
            ready.notify_all();
        }
    }

    void hand(SeamJob* j)
    {
        {
            std::lock_guard<std::mutex> lk(mu);
            todo.push_back(j);
        }
        work.notify_one();
    }

    void wait(SeamJob* j)
    {
        std::unique_lock<std::mutex> lk(mu);
        ready.wait(lk, [&] { return j->done; });
    }

    // Lets the running seams end and the workers go; seams not begun are
    // dropped.
    void close()
    {
        {
            std::lock_guard<std::mutex> lk(mu);
            closing = true;
            todo.clear();
        }
        work.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
};

// The strips whose old files wait as their part files for the strips'
// next write (place_strip_part's spare). A run that ends early removes
// them: it leaves no part file of its own.
struct Spares {
    const ProjectContext* ctx = nullptr;
    std::vector<char> kept;
};
Spares spares;

void drop_spares()
{
    for (std::size_t n = 0; n < spares.kept.size(); ++n)
        if (spares.kept[n]) dos_remove(part_file(*spares.ctx, static_cast<int>(n)));
}

// The program thread's side of the walk: seams taken in turn, the drawing
// made strip by strip in order.
struct Walk {
    const Merge& m;
    DosFile* dxb = nullptr;
    int taken = 0;
    int kept_seams = 0;
    std::vector<char> done, kept;   // by seam
    std::vector<uint8_t> last_lines;   // the last strip's, when it is finished before the strips before it
    long last_count = 0;

    explicit Walk(const Merge& merge) : m(merge), done(merge.strips, 0), kept(merge.strips, 0)
    {
        spares.ctx = &merge.ctx;
        spares.kept.assign(static_cast<std::size_t>(merge.strips), 0);
        set_fatal_cleanup(drop_spares);
    }
    // Every spare is taken by the strip's last write once all seams are.
    ~Walk() { set_fatal_cleanup(nullptr); }

    void draw(const std::vector<uint8_t>& buf, long lines)
    {
        if (!dos_fwrite_items(buf.data(), buf.size(), 3 * lines, dxb)) fatal_err("Error Writing to binary file");
        log_add("edges written", lines);
    }

    // Seam k's results, in the order one thread makes them.
    void take(SeamJob& j)
    {
        const int k = j.k;
        if (j.kept) ++kept_seams;
        else log_placed(j.st);
        // The drawing is made anew once the first pair has been read.
        if (!dxb) {
            dxb = open_pfile(m.ctx, F_MSH_DXB, "wb");
            dxb_header(dxb);
        }
        // The seam's two files only together leave strips that a run can
        // join again as this one would: Ctrl-C waits for both.
        // A strip that its other seam writes again keeps its old file
        // for that write to go over.
        dos_hold_break(true);
        for (int i = 0; i < 2; ++i) spares.kept[static_cast<std::size_t>(k + i)] = place_strip_part(m.ctx, k + i, !j.drawn[i]);
        dos_hold_break(false);
        if (j.drawn[0]) draw(j.lines[0], j.count[0]);
        if (j.drawn[1]) {
            if (k + 2 == m.strips && first_round(k) && m.strips > 2) {
                last_lines = std::move(j.lines[1]);
                last_count = j.count[1];
            } else {
                draw(j.lines[1], j.count[1]);
            }
        }
        done[static_cast<std::size_t>(k)] = 1;
        kept[static_cast<std::size_t>(k)] = j.kept ? 1 : 0;
        ++taken;
        progress("seams", taken, m.strips - 1);
    }

    // A seam of the second round may stand only where the seams on either
    // side stood too: a first-round seam joined anew changed its strips.
    bool may_keep(int k) const
    {
        if (first_round(k)) return true;
        return kept[static_cast<std::size_t>(k - 1)] && (k + 1 >= m.strips - 1 || kept[static_cast<std::size_t>(k + 1)]);
    }
    // A second-round seam starts once the first-round seams beside it are
    // written.
    bool can_start(int k) const
    {
        if (first_round(k)) return true;
        return done[static_cast<std::size_t>(k - 1)] && (k + 1 >= m.strips - 1 || done[static_cast<std::size_t>(k + 1)]);
    }
};

// The seams in the order they are joined: the first round, then the second.
std::vector<int> seam_order(int strips)
{
    std::vector<int> order;
    for (int round = 0; round < 2; ++round)
        for (int k = round; k + 1 < strips; k += 2) order.push_back(k);
    return order;
}

// What a seam being joined holds, a point of its two strips: the strips'
// records and rings and the seam fill's tables of their nodes and edges
// (measured: some 615 bytes, from the peak of a 10 000 000-point project
// joined on 6 to 15 threads).
constexpr double SEAM_BYTES_A_POINT = 650.0;
// The memory the seams being joined at once may take together: a little
// more than facetgen's builders take on the same project (at 10 000 000
// points seamjoin then peaks at some 245-260 MB on 12 threads against
// facetgen's 205-237 MB, where 220 MB gave 11 threads and 221-226 MB, and
// the join took about a twelfth longer), so that a build's peak stays
// within a tenth of what one whole triangulation of the points in memory
// takes.
constexpr double SEAMS_IN_FLIGHT_BYTES = 240.0 * 1024 * 1024;

// The threads that join seams: jobs, or fewer where that many seams of
// `pair` points (the largest pair of strips) would take more than
// SEAMS_IN_FLIGHT_BYTES, so that memory stays bounded whatever the size of
// the project.
int seam_threads(int jobs, int pair)
{
    if (jobs <= 1 || pair <= 0) return jobs;
    const double fit = SEAMS_IN_FLIGHT_BYTES / (SEAM_BYTES_A_POINT * pair);
    return std::clamp(static_cast<int>(fit), 1, jobs);
}

// What a seam joined but not yet taken holds, a point of its two strips:
// the lines of the strips it drew.
constexpr double DRAWN_BYTES_A_POINT = 100.0;
// The memory such seams may take together.
constexpr double SEAMS_WAITING_BYTES = 32.0 * 1024 * 1024;

// How many seams of the second round may be handed out beyond the one
// taken next: one a thread and two more, and as many again as fit
// SEAMS_WAITING_BYTES, so that a seam of the second round starts as soon
// as its neighbours of the first are in place, not only once the first
// round is nearly taken (a slow seam there would hold up the end of the
// run). A seam of the first round draws nothing (a strip is drawn once
// both its seams are joined), so joined and not yet taken it holds next to
// nothing: those are all handed out at once, and a slow one keeps no
// thread waiting.
std::size_t seams_ahead(int threads, int pair)
{
    const double waiting = pair > 0 ? SEAMS_WAITING_BYTES / (DRAWN_BYTES_A_POINT * pair) : 0.0;
    return static_cast<std::size_t>(threads) + 2 + static_cast<std::size_t>(std::min(waiting, 1e6));
}

// facetgen's option J as dtmbuild passes it on: the second character the
// letter in either case, the value after it; the last one counts.
std::string jobs_option(int argc, char** argv)
{
    std::string text;
    for (int i = 2; i < argc; ++i)
        if (argv[i][0] && (argv[i][1] == 'J' || argv[i][1] == 'j')) text = argv[i] + 2;
    return text;
}

} // namespace

const char HELP[] =
    "Usage: seamjoin <project id> [-J<n>]\n"
    "Joins the strip TIN files \\qorv\\data\\<id>m<k>.bin that facetgen wrote along\n"
    "their seams, writes them back and draws the whole network anew into\n"
    "<id>msh.dxb. The strip count comes from <id>msh.dta. A successful join leaves\n"
    "err.log as facetgen left it; <id>log.txt tells what the run did.\n"
    "  -J<n>         join on n threads (default: DTM_JOBS, else every processor);\n"
    "                the files are the same whatever n\n"
    "  -h, --help    this text\n";

void seamjoin_main(int argc, char** argv)
{
    help_exit(argc, argv, HELP);
    if (argc < 2) fatal_err("Usage --> seamjoin <projid>");
    const int jobs = job_count(jobs_option(argc, argv));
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
    m.strips = h.strips;
    log_count("strips", m.strips);
    m.axis = cut_axis(h.xmin, h.ymin, h.xmax, h.ymax);
    if (m.strips <= 1) end_prog();
    m.lines = read_seam_lines(m.ctx);

    // All strips must be there before the drawing is made anew. With more
    // than one thread their point counts say how many seams fit in memory
    // at once.
    std::vector<int> counts(static_cast<std::size_t>(m.strips), 0);
    for (int k = 0; k < m.strips; ++k) {
        const std::string name = strip_file(m.ctx, k);
        DosFilePtr f(dos_fopen(name, "rb"));
        if (f) {
            unsigned char head[6];
            if (jobs > 1 && dos_fread(head, 1, 6, f.get()) == 6) counts[static_cast<std::size_t>(k)] = dec_i16(head + 4);
            continue;
        }
        log_failure_file(name);
        if (k <= 1) fatal_err("\nMerge Step Unnecessary");
        fatal_err("Unable to open strip TIN file " + name);
    }
    // The points of the largest pair of strips (0 with one thread).
    int pair = 0;
    for (std::size_t k = 0; k + 1 < counts.size(); ++k) pair = std::max(pair, counts[k] + counts[k + 1]);
    const int threads = seam_threads(jobs, pair);

    const std::vector<int> order = seam_order(m.strips);
    Walk w(m);
    if (threads <= 1 || order.size() < 2) {
        // One seam after another on this thread: the seam fill's tables
        // take the same room each time (a 1 000 000-point join paged in
        // 75 000 pages where 4500 serve).
        dos_keep_heap_top(std::size_t{64} << 20);
        for (std::size_t i = 0; i < order.size(); ++i) {
            SeamJob j;
            j.k = order[i];
            j.may_keep = w.may_keep(j.k);
            show_pair(j.k, i == 0);
            run_seam(m, j, show_on_panel);
            w.take(j);
        }
    } else {
        // The strips in memory are those of the seams being joined, not the
        // project's; the seams joined and not yet taken hold their lines.
        const std::size_t ahead = seams_ahead(threads, pair);
        const std::size_t second = static_cast<std::size_t>(m.strips / 2);   // the first seam of the second round
        Workers pool(m, threads);
        std::deque<std::unique_ptr<SeamJob>> out;
        std::size_t next = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            while (next < order.size() && (next < second || next - std::max(i, second) < ahead) &&
                   w.can_start(order[next])) {
                auto j = std::make_unique<SeamJob>();
                j->k = order[next];
                j->may_keep = w.may_keep(j->k);
                pool.hand(j.get());
                out.push_back(std::move(j));
                ++next;
            }
            SeamJob& j = *out.front();
            pool.wait(&j);
            show_pair(j.k, i == 0);
            for (const Note& n : j.notes) show_on_panel(n.line, n.text.c_str());
            if (j.stopped) {
                // The seams after it that workers joined leave no files
                // beside the strips', as one thread would not have joined
                // them.
                pool.close();
                for (std::size_t later = 1; later < out.size(); ++later)
                    for (int n : {out[later]->k, out[later]->k + 1}) dos_remove(part_file(m.ctx, n));
                raise_worker_stop(j.stop);
            }
            w.take(j);
            out.pop_front();
        }
    }
    if (!w.last_lines.empty() || w.last_count) w.draw(w.last_lines, w.last_count);
    DosFile* dxb = w.dxb;
    dxb_end(dxb);
    close_alien_files();
    // A drawing that cannot be closed cleanly is not a finished drawing.
    if (dos_fclose(dxb) != 0) fatal_err("Error Writing to binary file");
    const int k = m.strips - 1;
    log_count("seams joined", k);
    if (w.kept_seams) log_count("seams kept as an earlier run joined them", w.kept_seams);
    log_file(get_fname(m.ctx, fname_table[F_MSH_DXB]));
    log_files(strip_file(m.ctx, 0), strip_file(m.ctx, k), k + 1, "strip TIN files");
    log_end(true, "");
    dos_exit(0);
}
