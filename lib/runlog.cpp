// The run log (see runlog.h).
#include "runlog.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dos_file.h"
#include "dos_path.h"

namespace {

// The one log of the run, shared by the functions below. log_begin replaces it whole, so nothing
// recorded earlier survives, while log_end only clears open, leaving counts and skips readable
// afterwards. No lock guards it, so a worker thread must capture its reports and leave the replay
// to the program's thread.
struct RunLog {
    bool open = false;
    std::string prog, id;
    std::string dir;   // where the log file lies
    std::vector<std::pair<std::string, long>> counts;
    std::vector<LogSkip> skips;
    std::vector<std::string> notes;
    std::vector<std::string> files;
    std::string failure_file;
};

RunLog the_log;

// Where this thread's reports go instead of the log (see log_capture).
thread_local LogCapture* capture = nullptr;

// True when the report was kept for later: op is replayed in its place.
template <class F> bool captured(F op)
{
    if (!capture) return false;
    capture->ops.emplace_back(std::move(op));
    return true;
}

// Appends an unknown name at 0, which keeps the order of first setting that log_text prints. The
// pointer goes into the vector, so it holds only until the next new name is added.
long* count_of(const std::string& what)
{
    for (auto& c : the_log.counts)
        if (c.first == what) return &c.second;
    the_log.counts.emplace_back(what, 0);
    return &the_log.counts.back().second;
}

std::string line_list(const std::vector<long>& lines)
{
    std::string s;
    for (std::size_t k = 0; k < lines.size() && k < LOG_FIRST_LINES; ++k) {
        if (k) s += ", ";
        s += std::to_string(lines[k]);
    }
    if (lines.size() > LOG_FIRST_LINES) s += ", ...";
    return s;
}

// The sections of an old log file other than prog's, each with its lines.
std::string other_sections(const std::string& old, const std::string& prog)
{
    std::string keep;
    bool mine = false;
    std::size_t at = 0;
    while (at < old.size()) {
        std::size_t end = old.find('\n', at);
        std::string line = old.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? old.size() : end + 1;
        // Without this skip an empty line would pass for a section head in the next test and end
        // prog's own section early.
        if (line.empty()) continue;
        // Only an unindented line can switch sections; indented ones follow the head above them.
        // The space after the name matters: for prog "tin", a head "tin2 job: finished" belongs to
        // another program.
        if (line[0] != ' ') mine = line.compare(0, prog.size() + 1, prog + " ") == 0;
        if (!mine) keep += line + "\n";
    }
    return keep;
}

std::string read_all(const std::string& name)
{
    std::string text;
    DosFilePtr f(dos_fopen(name, "r"));
    if (!f) return text;
    char buf[4096];
    std::size_t got;
    while ((got = dos_fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, got);
    return text;
}

} // namespace

void log_begin(const std::string& prog, const ProjectContext& ctx)
{
    the_log = RunLog{};
    the_log.open = true;
    the_log.prog = prog;
    the_log.id = ctx.id;
    the_log.dir = ctx.dir;
}

void log_capture(LogCapture* into) { capture = into; }

void log_replay(LogCapture& kept)
{
    LogCapture* was = capture;
    // Were capture still set, each op would be kept again instead of applied, and with kept as the
    // target the list would grow while it is walked.
    capture = nullptr;
    for (auto& op : kept.ops) op();
    kept.ops.clear();
    capture = was;
}

void log_count(const std::string& what, long n)
{
    // The lambda copies its arguments, because the caller's strings may be gone when the replay
    // runs.
    if (captured([=] { log_count(what, n); })) return;
    *count_of(what) = n;
}

void log_add(const std::string& what, long n)
{
    if (captured([=] { log_add(what, n); })) return;
    *count_of(what) += n;
}

long log_value(const std::string& what)
{
    for (const auto& c : the_log.counts)
        if (c.first == what) return c.second;
    return 0;
}

void log_skip(const std::string& file, const std::string& reason, long line)
{
    if (captured([=] { log_skip(file, reason, line); })) return;
    auto it = std::find_if(the_log.skips.begin(), the_log.skips.end(),
                           [&](const LogSkip& s) { return s.file == file && s.reason == reason; });
    if (it == the_log.skips.end()) {
        the_log.skips.push_back(LogSkip{file, reason, {}});
        it = the_log.skips.end() - 1;
    }
    // Inserting at the lower bound keeps lines ascending and distinct: 4, 9 and then 7 gives 4, 7,
    // 9, and a second 7 changes nothing.
    auto at = std::lower_bound(it->lines.begin(), it->lines.end(), line);
    if (at == it->lines.end() || *at != line) it->lines.insert(at, line);
}

void log_note(const std::string& text)
{
    if (captured([=] { log_note(text); })) return;
    if (std::find(the_log.notes.begin(), the_log.notes.end(), text) == the_log.notes.end())
        the_log.notes.push_back(text);
}

void log_file(const std::string& dosname)
{
    if (captured([=] { log_file(dosname); })) return;
    std::string shown = log_host(dosname);
    if (std::find(the_log.files.begin(), the_log.files.end(), shown) == the_log.files.end())
        the_log.files.push_back(shown);
}

void log_files(const std::string& first, const std::string& last, long count, const std::string& what)
{
    if (captured([=] { log_files(first, last, count, what); })) return;
    if (count <= 0) return;
    // A single file goes through log_file and so is listed once; a longer run is appended without
    // that check.
    if (count == 1) {
        log_file(first);
        return;
    }
    std::string to = log_host(last);
    std::size_t base = to.find_last_of("/\\");
    the_log.files.push_back(log_host(first) + " to " + (base == std::string::npos ? to : to.substr(base + 1)) + " (" +
                            std::to_string(count) + " " + what + ")");
}

void log_failure_file(const std::string& dosname)
{
    if (captured([=] { log_failure_file(dosname); })) return;
    the_log.failure_file = dosname;
}

const std::vector<LogSkip>& log_skips() { return the_log.skips; }

std::string log_host(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    return host.empty() ? dosname : host;
}

std::string log_text(bool ok, const std::string& message)
{
    const RunLog& g = the_log;
    std::string t = g.prog + " " + g.id + ": " + (ok ? "finished" : "FAILED: " + message) + "\n";
    if (!ok && !g.failure_file.empty()) t += "  file concerned: " + log_host(g.failure_file) + "\n";
    for (const auto& c : g.counts) t += "  " + c.first + ": " + std::to_string(c.second) + "\n";
    std::string file;
    for (const LogSkip& s : g.skips) {
        // Skips stand in the order first reported, so a heading is due whenever the file differs
        // from the previous skip's.
        if (s.file != file) {
            file = s.file;
            t += "  lines passed over in " + log_host(file) + ":\n";
        }
        t += "    " + s.reason + ": " + std::to_string(s.lines.size()) + (s.lines.size() == 1 ? " line" : " lines") +
             " (" + (s.lines.size() == 1 ? "line " : "first: ") + line_list(s.lines) + ")\n";
    }
    for (const auto& n : g.notes) t += "  note: " + n + "\n";
    for (const auto& f : g.files) t += "  wrote " + f + "\n";
    return t;
}

void log_end(bool ok, const std::string& message)
{
    if (!the_log.open) return;
    // Closed before any output, so a failure below that ended the program through here again would
    // find nothing left to do.
    the_log.open = false;
    std::string text = log_text(ok, message);
    std::fflush(stdout);
    std::fputs("\n", stderr);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);

    std::string name = the_log.dir + the_log.id + LOG_ENTRY;
    // The old text must be read before the write replaces it. This run's section goes last, which
    // keeps the sections in the order the runs ended.
    std::string all = other_sections(read_all(name), the_log.prog) + text;
    dos_write_note_file(name, all);
}
