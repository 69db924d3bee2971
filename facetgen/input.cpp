#include "input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "bnd_cuts.h"
#include "console.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "fatal.h"
#include "geom.h"
#include "numtext.h"
#include "point_scan.h"
#include "pfile.h"
#include "polyfile.h"
#include "runlog.h"
#include "sub_writers.h"

namespace {

// A fault vertex lying outside the strip's rectangle.
constexpr uint8_t FAULT_OUT = 100;

// One line of at most LINE_LIMIT characters, without its line end; the
// rest of a longer line is read and dropped, so that its tail is never
// taken for a point of its own. A NUL ends the text, as it ends a C string,
// but not the line. The text stays valid until the next read of f. False at
// the end of the file.
bool read_line(DosFile* f, std::string_view& line)
{
    const char* text;
    long n = dos_fgetline(f, &text);
    if (n < 0) return false;
    std::size_t len = n < LINE_LIMIT ? static_cast<std::size_t>(n) : static_cast<std::size_t>(LINE_LIMIT);
    if (const void* nul = std::memchr(text, '\0', len)) len = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    line = std::string_view(text, len);
    return true;
}

void passed_over(const PointSource& src, const char* fmt, const char* reason)
{
    char msg[80];
    std::snprintf(msg, sizeof msg, fmt, src.line);
    show_warning(msg);
    if (!src.log_name.empty()) log_skip(src.log_name, reason, src.line);
}

// The warning and log entry of a line passed over (src.line its number).
void passed_over(const PointSource& src, LineKind kind)
{
    switch (kind) {
    case LINE_GOOD: break;
    case LINE_BLANK: passed_over(src, "Blank line in input: %-ld--ignored", "blank line"); break;
    case LINE_SHORT: passed_over(src, "Insufficient data: line %-ld", "insufficient data (fewer than four fields)"); break;
    case LINE_BAD: passed_over(src, "Bad data: line %-ld", "bad data (a field is not a plain number)"); break;
    }
}

std::string point_subfile(int i) { return get_subfname(data_dir, "t", "p", i, "txt"); }

} // namespace

int is_number(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c - '0') >= 10 && c != '.') return 0;
    return 1;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first four fields split as the point file was always read: at spaces
// only. The count of fields found (at most 4).
int space_fields(std::string_view line, std::string_view (&field)[4])
{
    int n = 0;
    const char* c = line.data();
    const char* const end = c + line.size();
    while (n < 4) {
        while (c < end && *c == ' ') ++c;
        if (c == end) break;
        const char* start = c;
        while (c < end && *c != ' ') ++c;
        field[n++] = std::string_view(start, static_cast<std::size_t>(c - start));
    }
    return n;
}

// The first four fields split at spaces, tabs or one comma with blanks
// around it; two commas in a row hold an empty field.
int sep_fields(std::string_view line, std::string_view (&field)[4])
{
    int n = 0;
    const char* c = line.data();
    const char* const end = c + line.size();
    while (c < end && is_blank(*c)) ++c;
    if (c == end) return 0;
    while (n < 4) {
        const char* start = c;
        while (c < end && !is_blank(*c) && *c != ',') ++c;
        field[n++] = std::string_view(start, static_cast<std::size_t>(c - start));
        while (c < end && is_blank(*c)) ++c;
        if (c < end && *c == ',') {
            ++c;
            while (c < end && is_blank(*c)) ++c;
        }
        if (c == end) break;
    }
    return n;
}

// A coordinate text of the signed form: one optional sign, then digits and
// points, at most COORD_CHARS after the sign.
bool signed_number(std::string_view t, double& v)
{
    bool neg = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.size() > COORD_CHARS || !is_number(t)) return false;
    v = scan_decimal(t);
    // A sign on zero means nothing; -0 would print as "-0.000000".
    if (neg && v != 0) v = -v;
    return true;
}

// A point reaches its strip through a point sub-file as "%lf" text, which
// the strip reader takes back only when it fits a field: a coordinate too
// large for that (over 17 digits before the point) is bad data here, where
// the line is named, rather than lost in the strip. Below 1e16 the text
// has at most 17 digits before the point.
bool fits_subfile(double v)
{
    char text[LF_TEXT_MAX];
    if (std::fabs(v) < 1e16) return true;
    long len = put_lf(text, v) - text;
    return len - (v < 0 ? 1 : 0) <= COORD_CHARS;
}

LineKind take_fields(const std::string_view (&field)[4], PointRecord& p)
{
    if (field[0].size() > NUMBER_CHARS) return LINE_BAD;
    double xyz[3];
    for (int k = 1; k < 4; ++k)
        if (!signed_number(field[k], xyz[k - 1]) || !fits_subfile(xyz[k - 1])) return LINE_BAD;
    p.x = xyz[0];
    p.y = xyz[1];
    p.z = xyz[2];
    p.num = 0;
    return LINE_GOOD;
}

} // namespace

LineKind parse_pnt_line(std::string_view line, PointRecord& p)
{
    if (line.empty()) return LINE_BLANK;
    std::string_view field[4];
    // A line that reads as a point with its fields split at spaces alone
    // keeps that reading, whatever its first field holds; only the lines
    // that did not read so are split at tabs and commas as well.
    if (space_fields(line, field) == 4 && take_fields(field, p) == LINE_GOOD) return LINE_GOOD;
    if (sep_fields(line, field) < 4) return LINE_SHORT;
    return take_fields(field, p);
}

PointRecord* get_pnt(PointSource& src)
{
    auto* p = dos_new<PointRecord>();
    if (!p) {
        dos_perror("\n FATAL ERROR: Memory Allocation Error");
        std::fputs("Abnormal program termination\n", stderr);
        lib_stop("Memory Allocation Error: get_pnt", 3);
    }
    std::string_view line;
    while (read_line(src.f, line)) {
        ++src.line;
        const LineKind kind = parse_pnt_line(line, *p);
        if (kind == LINE_GOOD) return p;
        passed_over(src, kind);
    }
    dos_free(p);
    return nullptr;
}

namespace {

// Widens e by the extents f of some points, as widening by each of them
// would: each bound is the least or the greatest of them.
void widen_by(Extents& e, const Extents& f)
{
    widen(e, PointRecord{f.xmin, f.ymin, f.zmin, 0});
    widen(e, PointRecord{f.xmax, f.ymax, f.zmax, 0});
}

// The first pass's sums of one block of lines.
struct CountPart : ScanPart {
    int skip_zero_z = 0;
    long n = 0;
    Extents ext = START_EXTENTS;
    void add(const ScanLine& l) override
    {
        if (skip_zero_z == 1 && std::fabs(l.p.z) < 1e-20) return;
        widen(ext, l.p);
        ++n;
    }
};

} // namespace

long count_pnts(RunState& run, PointSource& src, int jobs)
{
    src.line = 0;
    long n = 0;
    if (jobs > 1 && !src.log_name.empty()) {
        // The points are counted and their extents taken block by block on
        // the scan's threads; only the lines passed over come back here.
        auto take = [&](const ScanLine& l, std::string_view) {
            src.line = l.line;
            passed_over(src, l.kind);
        };
        const ScanFold fold{[&] {
                                auto part = std::make_unique<CountPart>();
                                part->skip_zero_z = run.skip_zero_z;
                                return std::unique_ptr<ScanPart>(std::move(part));
                            },
                            [&](ScanPart& p) {
                                const auto& part = static_cast<const CountPart&>(p);
                                if (part.n == 0) return;
                                n += part.n;
                                widen_by(run.ext, part.ext);
                            }};
        long lines = 0;
        if (scan_points(src.log_name, jobs, [](ScanLine&, std::string&) {}, take, nullptr, &fold, &lines)) {
            src.line = lines;
            return n;
        }
    }
    while (PointRecord* p = get_pnt(src)) {
        if (!(run.skip_zero_z == 1 && std::fabs(p->z) < 1e-20)) {
            widen(run.ext, *p);
            ++n;
        }
        dos_free(p);
    }
    return n;
}

namespace {

// A coordinate as the strip reader takes back its "%lf" text.
double read_back(double v)
{
    char text[LF_TEXT_MAX];
    double r = 0;
    signed_number(std::string_view(text, static_cast<std::size_t>(put_lf(text, v) - text)), r);
    return r;
}

} // namespace

namespace {

// The most a split keeps in memory: the windows' texts of a project of a
// million points or so (a line of a sub-file takes some 40 to 48 bytes). A
// larger project is split into sub-files from the start, so that memory
// grows with the strips being built, not with the project; one whose lines
// turn out longer than that goes on in sub-files once the texts reach it.
constexpr std::size_t KEEP_BYTES = std::size_t{64} << 20;
constexpr long KEEP_POINTS = static_cast<long>(KEEP_BYTES / 48);

// The writer threads of a split whose lines are read on jobs threads: at
// 10 000 000 points one thread writing took the split from about 0.9 s to
// 1.7 s; past four the host's writes gain nothing more, and the threads
// would only take cores from the parsing.
int split_writers(int jobs) { return std::clamp(jobs / 3, 1, 4); }

// The windows' texts a split kept in memory, byte for byte what their
// sub-files would hold: the blocks of the scan as they came, a window's
// text its runs in them in block order (gathering them is left to the strip
// builders that take them, off the thread that hands the blocks over). A
// window's text is handed out once; what no strip has taken when the run
// ends early is written to its sub-file then.
struct KeptWindows {
    std::mutex m;
    bool on = false;
    std::vector<std::shared_ptr<const WindowRuns>> blocks;
    std::vector<char> held;   // 1 while the window's text is here to take
    std::size_t left = 0;     // windows held; the blocks go with the last
    void clear()
    {
        on = false;
        blocks.clear();
        held.clear();
        left = 0;
    }
};
KeptWindows kept;

// Window i's kept text; under kept.m.
std::string kept_text(std::size_t i)
{
    std::size_t len = 0;
    for (const auto& b : kept.blocks) len += b->run(static_cast<int>(i)).size();
    std::string text;
    text.reserve(len);
    for (const auto& b : kept.blocks) text += b->run(static_cast<int>(i));
    return text;
}

// Window i handed out; under kept.m.
void let_go(std::size_t i)
{
    kept.held[i] = 0;
    if (--kept.left == 0) kept.blocks.clear();
}

// Takes the text of window i when the split kept it; false when the window
// has a sub-file instead (or none at all).
bool take_kept(int i, std::string& text)
{
    std::lock_guard<std::mutex> lk(kept.m);
    if (!kept.on || !kept.held[static_cast<std::size_t>(i)]) return false;
    text = kept_text(static_cast<std::size_t>(i));
    let_go(static_cast<std::size_t>(i));
    return true;
}

// Every good point of a kept window's text as the strip reader takes it
// from the sub-file (opened as text: a CR before the line feed goes), to
// put; a line passed over is reported as get_pnt reports it.
template <class Put> void kept_points(std::string_view text, Put&& put)
{
    PointSource src(nullptr);
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::size_t n = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(0, n);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > static_cast<std::size_t>(LINE_LIMIT)) line = line.substr(0, LINE_LIMIT);
        if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
        ++src.line;
        PointRecord at{};
        const LineKind kind = parse_pnt_line(line, at);
        if (kind != LINE_GOOD) {
            passed_over(src, kind);
            continue;
        }
        auto* p = dos_new<PointRecord>();
        if (!p) {
            dos_perror("\n FATAL ERROR: Memory Allocation Error");
            std::fputs("Abnormal program termination\n", stderr);
            lib_stop("Memory Allocation Error: get_pnt", 3);
        }
        *p = at;
        put(p);
    }
}

// Deletes the sub-files of windows 0 to n - 1. With listed, the folder is
// listed first and only the sub-files it holds are deleted (a run of many
// windows finds none of them after a run that ended well).
void remove_subfiles(int n, bool listed)
{
    std::vector<std::string> names;
    if (!listed || !dos_list_dir(data_dir, names)) {
        for (int i = 0; i < n; ++i) dos_remove(point_subfile(i));
        return;
    }
    const std::set<std::string> present(names.begin(), names.end());
    for (int i = 0; i < n; ++i) {
        const std::string name = point_subfile(i);
        const std::string host = dos_host_path(name);
        const std::size_t slash = host.find_last_of('/');
        if (present.count(slash == std::string::npos ? host : host.substr(slash + 1))) dos_remove(name);
    }
}

} // namespace

void write_kept_windows()
{
    std::lock_guard<std::mutex> lk(kept.m);
    if (!kept.on) return;
    for (std::size_t i = 0; i < kept.held.size(); ++i) {
        if (!kept.held[i]) continue;
        const std::string text = kept_text(i);
        let_go(i);
        // The run is ending already: a sub-file that cannot be written is
        // passed over.
        if (DosFile* f = dos_fopen(point_subfile(static_cast<int>(i)), "ab")) {
            dos_fwrite(text.data(), 1, text.size(), f);
            dos_fclose(f);
        }
    }
}

std::vector<WindowStat> split_pnts(const RunState& run, PointSource& src, int n, int axis, int jobs, bool keep)
{
    {
        std::lock_guard<std::mutex> lk(kept.m);
        kept.clear();
    }
    remove_subfiles(n, keep && jobs > 1);
    const Extents& e = run.ext;
    double wx = (e.xmax - e.xmin) / n;
    double wy = (e.ymax - e.ymin) / n;

    // Every window's sub-file stays open once it has been opened (the
    // handle count is raised to fit them where the host allows); only when
    // the host runs out of handles are they all closed and reopened on need.
    std::vector<DosFilePtr> sub(n);
    int open_count = 0;
    bool room_asked = false;
    auto close_all = [&] {
        for (auto& s : sub) {
            if (s && dos_fclose(s.release()) != 0) fatal_err("Unable to write point sub-file");
        }
        open_count = 0;
    };

    // The extents of each window's points as read here; reading back
    // rounds each coordinate to its text, which keeps their order, so the
    // extents read back are these rounded.
    std::vector<WindowStat> stats(static_cast<std::size_t>(n));
    auto window = [&](const PointRecord& p) {
        return axis == 0 ? window_of(p.x, e.xmin, wx, n) : window_of(p.y, e.ymin, wy, n);
    };
    // "%d %lf %lf %lf\n" with the number 0; with crlf its line end as the
    // text stream writes it.
    auto format = [](const PointRecord& p, char* text, bool crlf = false) {
        char* e = text;
        *e++ = '0';
        for (double v : {p.x, p.y, p.z}) {
            *e++ = ' ';
            e = put_lf(e, v);
        }
        if (crlf) *e++ = '\r';
        *e++ = '\n';
        return static_cast<std::size_t>(e - text);
    };
    const char* const sub_mode = "a";
    // Writes text to window i's sub-file, as one write.
    auto write_file = [&](int i, const char* text, std::size_t len) {
        if (!sub[i]) {
            // Asked once sub-files are written at all: a split that keeps
            // its windows in memory opens none.
            if (!room_asked) {
                dos_set_handle_count(n);
                room_asked = true;
            }
            std::string name = point_subfile(i);
            DosFile* s = dos_fopen(name, sub_mode);
            if (!s && open_count > 0) {
                close_all();
                s = dos_fopen(name, sub_mode);
            }
            if (!s) fatal_err("Unable to open point sub-file");
            sub[i].reset(s);
            ++open_count;
        }
        if (dos_fwrite(text, 1, len, sub[i].get()) != len) fatal_err("Unable to write point sub-file");
    };
    auto count = [&](const PointRecord& p, int i) {
        WindowStat& w = stats[static_cast<std::size_t>(i)];
        ++w.written;
        if (!(run.skip_zero_z == 1 && std::fabs(read_back(p.z)) < 1e-20)) {
            ++w.count;
            widen(w.ext, p);
        }
    };
    src.line = 0;
    bool scanned = false;
    if (jobs > 1 && !src.log_name.empty()) {
        // The lines are read and their texts made on the scan's threads,
        // line ends included (the sub-files are written as they are), and
        // gathered there a block at a time by window. The blocks go to the
        // sub-files on writer threads (made with the first sub-file), each
        // window's runs in file order; or they are kept, while they total
        // at most KEEP_BYTES, and beyond that written out as they stand,
        // the split going on in the sub-files.
        std::unique_ptr<SubWriters> writers;
        auto end_writers = [&] {
            if (!writers) return;
            const SubFailure f = writers->finish();
            writers.reset();
            if (f == SUB_OPEN) fatal_err("Unable to open point sub-file");
            if (f == SUB_WRITE) fatal_err("Unable to write point sub-file");
        };
        auto to_files = [&](std::shared_ptr<const WindowRuns> b) {
            if (!writers) writers = std::make_unique<SubWriters>(n, split_writers(jobs), point_subfile, "ab");
            writers->put(std::move(b));
            if (writers->failed()) end_writers();
        };
        std::vector<std::shared_ptr<const WindowRuns>> held;
        std::size_t held_bytes = 0;
        bool holding = keep && run.point_count <= KEEP_POINTS;
        auto prep = [&](ScanLine& l, std::string& text) {
            if (run.skip_zero_z == 1 && std::fabs(l.p.z) < 1e-20) return;
            l.window = window(l.p);
            char line[3 * LF_TEXT_MAX + 8];
            text.append(line, format(l.p, line, true));
        };
        auto take = [&](const ScanLine& l, std::string_view) {
            src.line = l.line;
            passed_over(src, l.kind);
        };
        // Each window's account is kept block by block on the scan's
        // threads and summed here in file order.
        struct SplitPart : ScanPart {
            const RunState* run = nullptr;
            std::vector<WindowStat> stats;
            void add(const ScanLine& l) override
            {
                if (run->skip_zero_z == 1 && std::fabs(l.p.z) < 1e-20) return;
                WindowStat& w = stats[static_cast<std::size_t>(l.window)];
                ++w.written;
                if (!(run->skip_zero_z == 1 && std::fabs(read_back(l.p.z)) < 1e-20)) {
                    ++w.count;
                    widen(w.ext, l.p);
                }
            }
        };
        const ScanFold fold{[&] {
                                auto part = std::make_unique<SplitPart>();
                                part->run = &run;
                                part->stats.resize(static_cast<std::size_t>(n));
                                return std::unique_ptr<ScanPart>(std::move(part));
                            },
                            [&](ScanPart& p) {
                                const auto& part = static_cast<const SplitPart&>(p);
                                for (std::size_t i = 0; i < part.stats.size(); ++i) {
                                    const WindowStat& from = part.stats[i];
                                    if (from.written == 0) continue;
                                    WindowStat& w = stats[i];
                                    w.written += from.written;
                                    w.count += from.count;
                                    if (from.count > 0) widen_by(w.ext, from.ext);
                                }
                            }};
        const ScanRuns runs{n, [&](std::shared_ptr<const WindowRuns> b) {
                                if (holding) {
                                    held_bytes += b->text.size();
                                    if (held_bytes <= KEEP_BYTES) {
                                        held.push_back(std::move(b));
                                        return;
                                    }
                                    holding = false;
                                    for (auto& h : held) to_files(std::move(h));
                                    held.clear();
                                }
                                to_files(std::move(b));
                            }};
        long lines = 0;
        scanned = scan_points(src.log_name, jobs, prep, take, &runs, &fold, &lines);
        // The last pass over the file: the strip builders come next.
        scan_end();
        end_writers();
        if (scanned) src.line = lines;
        if (holding) {
            std::lock_guard<std::mutex> lk(kept.m);
            kept.on = true;
            kept.held.assign(static_cast<std::size_t>(n), 0);
            for (const auto& b : held)
                for (int w = 0; w < n; ++w)
                    if (!b->run(w).empty()) kept.held[static_cast<std::size_t>(w)] = 1;
            kept.left = static_cast<std::size_t>(std::count(kept.held.begin(), kept.held.end(), 1));
            if (kept.left > 0) kept.blocks = std::move(held);
        }
    }
    while (!scanned) {
        PointRecord* p = get_pnt(src);
        if (!p) break;
        if (run.skip_zero_z == 1 && std::fabs(p->z) < 1e-20) {
            dos_free(p);
            continue;
        }
        char text[3 * LF_TEXT_MAX + 8];
        const int i = window(*p);
        write_file(i, text, format(*p, text));
        count(*p, i);
        dos_free(p);
    }
    close_all();
    for (WindowStat& w : stats) {
        if (w.count == 0) continue;
        for (double* v : {&w.ext.xmin, &w.ext.ymin, &w.ext.xmax, &w.ext.ymax, &w.ext.zmin, &w.ext.zmax})
            *v = read_back(*v);
    }
    return stats;
}

bool take_window(const RunState& run, int i, const std::function<void(PointRecord*)>& put)
{
    std::string text;
    if (take_kept(i, text)) {
        kept_points(text, [&](PointRecord* p) {
            if (run.skip_zero_z == 1 && std::fabs(p->z) < 1e-20) dos_free(p);
            else put(p);
        });
        return true;
    }
    // A kept window with no text got no point; one written out as the run
    // ends is read from its sub-file.
    const std::string name = point_subfile(i);
    if (!dos_exists(name)) return false;
    {
        DosFilePtr f(dos_fopen(name, "r"));
        if (!f) fatal_err("Unable to open point sub-file");
        PointSource src(f.get());
        while (PointRecord* p = get_pnt(src)) {
            if (run.skip_zero_z == 1 && std::fabs(p->z) < 1e-20) dos_free(p);
            else put(p);
        }
    }
    dos_remove(name);
    return true;
}

bool load_window(const RunState& run, int i, DList* list)
{
    return take_window(run, i, [&](PointRecord* p) {
        if (!app_dbly(p, list)) fatal_err("Memory Allocation Error : load_pnts, app_dbly");
    });
}

DList* load_pnts(RunState& run, DosFile* f)
{
    DList* list = new_dlist();
    PointSource src(f);
    while (PointRecord* p = get_pnt(src)) {
        if (run.skip_zero_z == 1 && std::fabs(p->z) < 1e-20) {
            dos_free(p);
            continue;
        }
        if (!app_dbly(p, list)) {
            // Going on without the point would leave it out of the model
            // and still report success.
            dos_perror("FATAL ERROR: Point List");
            fatal_err("Memory Allocation Error : load_pnts, app_dbly");
        }
        widen(run.ext, *p);
    }
    return list;
}

std::string fault_subfile(const ProjectContext& ctx, int k) { return get_subfname(ctx.dir, ctx.id, "f", k, "txt"); }

void free_fault(List* fault)
{
    int k = 0;
    for (Link* l = fault->first; l && k < fault->count; l = l->next, ++k) dos_free(l->data);
    clear_list(fault);
    dos_free(fault);
}

void put_fault(const RunState& run, List* fault)
{
    uint8_t prev = FAULT_OUT;
    DosFilePtr out;
    std::string name = fault_subfile(run.ctx, run.strip);
    auto put = [&](int r) {
        if (r < 0) fatal_err("error writing to fault file");
    };
    int k = 0;
    for (Link* l = fault->first; l && k < fault->count; l = l->next, ++k) {
        if (l->mark != prev) {
            if (out && dos_fclose(out.release()) != 0) fatal_err("error writing to fault file");
            if (l->mark != FAULT_OUT) {
                out.reset(dos_fopen(name, "a"));
                if (!out) fatal_err("error writing to fault file");
                put(dos_fputs("S", out.get()));
            }
            prev = l->mark;
        } else if (l->mark != FAULT_OUT) {
            put(dos_fputs(" ", out.get()));
        }
        if (l->mark != FAULT_OUT) {
            auto* v = static_cast<PointRecord*>(l->data);
            put(dos_fprintf(out.get(), "%lf %lf %lf\n", v->x, v->y, v->z));
        }
    }
    if (out && dos_fclose(out.release()) != 0) fatal_err("error writing to fault file");
}

FaultFile read_fault_file(const std::string& name)
{
    FaultFile out;
    PolyReader text;
    {
        DosFilePtr f(dos_fopen(name, "r"));
        if (!f) return out;
        out.present = true;
        text = poly_stream(f.get(), POLY_FAULT);
    }
    PolyVertex pv;
    while (poly_next(text, pv)) out.vertices.push_back(pv);
    out.skips = std::move(text.skips);
    return out;
}

std::shared_ptr<const FaultFile> keep_fault_file(const ProjectContext& ctx, const std::vector<BoundarySeg>& boundary)
{
    auto f = std::make_shared<FaultFile>(read_fault_file(get_fname(ctx, fname_table[F_FLT])));
    if (!f->present || boundary.empty()) return f;
    f->cuts.resize(f->vertices.size());
    for (std::size_t k = 1; k < f->vertices.size(); ++k) {
        if (f->vertices[k].starts) continue;
        const PolyVertex& a = f->vertices[k - 1];
        const PolyVertex& b = f->vertices[k];
        f->cuts[k] = boundary_cuts(boundary, PointRecord{a.x, a.y, a.z, 0}, PointRecord{b.x, b.y, b.z, 0});
    }
    f->has_cuts = true;
    return f;
}

const FaultFile* strip_faults(const RunState& run, FaultFile& local, const std::string* name)
{
    if (run.faults) return run.faults->present ? run.faults.get() : nullptr;
    local = read_fault_file(name ? *name : get_fname(run.ctx, fname_table[F_FLT]));
    return local.present ? &local : nullptr;
}

const std::vector<PointRecord>& segment_cuts(const RunState& run, const FaultFile& f, std::size_t k,
                                             std::vector<PointRecord>& scratch)
{
    if (f.has_cuts) return f.cuts[k];
    const PolyVertex& a = f.vertices[k - 1];
    const PolyVertex& b = f.vertices[k];
    scratch = boundary_cuts(run.boundary, PointRecord{a.x, a.y, a.z, 0}, PointRecord{b.x, b.y, b.z, 0});
    return scratch;
}

void chk_for_faults(RunState& run)
{
    dos_remove(fault_subfile(run.ctx, run.strip));
    const std::string flt = get_fname(run.ctx, fname_table[F_FLT]);
    FaultFile local;
    const FaultFile* file = strip_faults(run, local, &flt);
    if (!file) return;
    run.have_faults = true;

    // Only the mark's equality matters; a strip number whose low byte is
    // the outside mark must not pass for outside.
    uint8_t in_mark = static_cast<uint8_t>(run.strip);
    if (in_mark == FAULT_OUT) in_mark = FAULT_OUT + 1;
    const Extents& e = run.ext;

    List* fault = nullptr;
    std::vector<PointRecord> scratch;
    auto append = [&](const PointRecord& at, uint8_t mark) {
        auto* v = dos_new<PointRecord>();
        if (!v) fatal_err("Out of RAM: chk_for_faults");
        *v = at;
        if (!app_node(v, fault)) fatal_err("error appending fault");
        fault->last->mark = mark;
    };
    for (std::size_t k = 0; k < file->vertices.size(); ++k) {
        const PolyVertex& pv = file->vertices[k];
        const PointRecord here{pv.x, pv.y, pv.z, 0};
        if (pv.starts || !fault) {
            if (fault) {
                put_fault(run, fault);
                free_fault(fault);
            }
            fault = new_list();
            if (!fault) fatal_err("Out of RAM: chk_for_faults");
        } else if (run.cut_at_boundary) {
            // Where the segment runs over the boundary it ends there: the
            // vertex on the boundary is inside when the strip holds it.
            for (const PointRecord& c : segment_cuts(run, *file, k, scratch))
                append(c, holds_cut(run, c) ? in_mark : FAULT_OUT);
        }
        bool inside = e.xmin < here.x && here.x <= e.xmax && e.ymin < here.y && here.y <= e.ymax;
        append(here, inside ? in_mark : FAULT_OUT);
    }
    if (fault) {
        put_fault(run, fault);
        free_fault(fault);
    }
    for (const PolySkip& skip : file->skips) log_skip(flt, skip.reason, skip.line);
}
