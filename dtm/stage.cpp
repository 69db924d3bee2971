// One suite program run for dtm (see stage.h).
#include "stage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "host_run.h"

namespace {

// Runs one program through host_run and turns its end into a StageResult. While it runs, the lines
// handed to the callback drive a progress bar on standard error; afterwards the exit code and the
// err.log under the project root decide between success, refused data and other failures. A file
// that cannot be opened reads as empty here, which err_log_message passes on as an empty message.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// err.log: "1" on success, "-1" and the message on failure (CR LF line ends).
std::string err_log_message(const std::string& root)
{
    std::string t = read_file(root + "/qorv/data/err.log");
    std::string out;
    for (char c : t)
        if (c != '\r') out += c;
    // The first line is the status and is dropped: "-1", then "Out of RAM", gives "Out of RAM". A
    // log of one unended line gives an empty message.
    std::size_t nl = out.find('\n');
    if (nl == std::string::npos) return "";
    out = out.substr(nl + 1);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Messages about the machine or the files rather than the data.
bool machine_message(const std::string& m)
{
    static const char* prefixes[] = {"Out of RAM", "Unable to", "Error writing", "Error Writing",
                                     "Error reading", "Mode not supported", "User Abort",
                                     "Abnormal program", "readmesh,", "Unable to set"};
    // rfind from position 0 matches only at the start, so the same words later in a message do not
    // count.
    for (const char* p : prefixes)
        if (m.rfind(p, 0) == 0) return true;
    return m.empty();
}

void draw_bar(const std::string& program, const std::string& stage, long long done, long long total)
{
    const int width = 30;
    // 45 of 60 gives 75 %, and 75 * 30 / 100 fills 22 of the 30 places. A total of 0 shows 0 %
    // instead of dividing by it.
    int pct = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    int fill = pct * width / 100;
    std::string bar(static_cast<std::size_t>(fill), '#');
    bar.append(static_cast<std::size_t>(width - fill), '.');
    // The carriage return redraws over the previous bar. The stage name is padded or cut to 24
    // characters, so a shorter one leaves no remains of a longer one.
    std::fprintf(stderr, "\r  %-10s [%s] %3d%%  %-24.24s", program.c_str(), bar.c_str(), pct,
                 stage.c_str());
    std::fflush(stderr);
}

}  // namespace

std::string program_dir()
{
    // An empty DTM_BIN counts as unset.
    if (const char* b = std::getenv("DTM_BIN"); b && *b) return b;
    const std::string here = host_program_dir();
    return here.empty() ? "." : here;
}

StageResult run_stage(const std::string& program, const std::vector<std::string>& args,
                      const std::string& root, const std::string& log_dir, const Feedback& fb)
{
    StageResult res;
    HostRun r;
    r.program = program_dir() + "/" + program;
    r.args = args;
    r.env.emplace_back("DOS_ROOT", root);
    r.out_file = log_dir + "/" + program + ".out";
    r.err_file = log_dir + "/" + program + ".err";
    auto t0 = std::chrono::steady_clock::now();
    bool drew = false;
    if (fb.bar && !fb.quiet) {
        draw_bar(program, "starting", 0, 1);
        drew = true;
    }
    std::string why;
    int code = host_run(r, [&](const std::string& line) {
        if (!fb.bar || fb.quiet) return;
        std::istringstream s(line);
        std::string stage;
        long long done = 0, total = 0;
        // Only lines of the form "word number number" move the bar, such as "sorting 45 60";
        // others are ignored.
        if (s >> stage >> done >> total) {
            draw_bar(program, stage, done, total);
            drew = true;
        }
    }, why);
    res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    res.code = code;
    // The program never started, so err.log could only hold an earlier run's status and is not
    // read.
    if (code == -1) {
        res.message = why;
    } else if (code != 0) {
        res.message = err_log_message(root);
        if (res.message.empty()) res.message = program + " ended with exit code " + std::to_string(code);
        res.data_refused = code == 1 && !machine_message(res.message);
    } else {
        // A program ended by the user may still exit with 0, so err.log is checked here too. In
        // that case code stays 0 while ok is false: callers must test ok.
        std::string m = err_log_message(root);
        if (m.rfind("User Abort", 0) == 0) res.message = "interrupted (User Abort)";
        else res.ok = true;
    }
    // Blanks the bar with 80 spaces and returns to the line's start, so the next output begins on
    // a clear line.
    if (drew) std::fprintf(stderr, "\r%-80s\r", "");
    if (!fb.quiet && res.ok)
        std::fprintf(stderr, "  %-10s done in %.2f s\n", program.c_str(), res.seconds);
    return res;
}
