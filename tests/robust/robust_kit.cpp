/*
 * Runs the programs as child processes inside scratch directory trees and builds the input files
 * they are run on. A run fills a fresh tree with a map of file names to contents, starts the
 * program with that tree named in its environment, collects both output streams and the exit
 * status, and reads files back for comparison. The fixtures come from a seeded generator, so
 * repeated runs see the same bytes. Helpers for sweeping a failure point over a run and for
 * spreading runs over threads sit on top, which is why the process code has to work while other
 * threads fork too.
 */
#include "robust_kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared by hand because POSIX leaves the declaration of environ to the program.
extern char** environ;

#include <gtest/gtest.h>

#include "gridkit.h"

namespace fs = std::filesystem;

Root::Root()
{
    // Many runs at once: a memory file system where there is one.
    std::string base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/dtmrobust.XXXXXX";
    // mkdtemp replaces the X's in place and creates the directory, so parallel runs get separate
    // trees; it needs the writable buffer that tmpl.data() gives.
    char* p = ::mkdtemp(tmpl.data());
    path = p ? p : base + "/dtmrobust.fallback";
    fs::create_directories(path + "/qorv/data");
    // With an error_code a link that cannot be made does not throw out of the constructor.
    std::error_code ec;
    fs::create_symlink(bin_path("facetgen"), path + "/qorv/facetgen", ec);
    fs::create_symlink(bin_path("seamjoin"), path + "/qorv/seamjoin", ec);
}

Root::~Root()
{
    // The error_code form is needed here: an exception leaving a destructor would end the test
    // process.
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Starts the program in a process group of its own, reads both pipes until they close, and only
// then reaps it. Reading both at once matters: a child blocked on a full stderr pipe would never
// finish its stdout. On the way it may send one SIGINT after a delay and a SIGKILL at the timeout,
// both to the whole group. If a pipe or the fork fails, the untouched default result is returned.
RunResult run_child(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const ChildOpts& opts)
{
    RunResult r;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps these ends out of children that other threads start at the same moment;
    // a stray write end held there would delay the end of file here. The copies dup2 makes on 1
    // and 2 do not carry the flag.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return r;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return r;
    }
    // Everything the child needs is built before the fork: after it, in a
    // process with other threads, only async-signal-safe calls are sound.
    std::vector<std::string> envs;
    // An inherited variable is dropped when env names the same key, so the child does not see both
    // values: with A=2 in env, an inherited A=1 is left out.
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool replaced = false;
        for (const auto& n : env)
            if (n.substr(0, n.find('=')) == key) replaced = true;
        if (!replaced) envs.push_back(kv);
    }
    for (const auto& n : env) envs.push_back(n);
    // The pointers are taken only once envs is complete, since a further push_back could move the
    // strings. The same holds for argstore and argv, and execve wants a null at the end of both.
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argstore;
    argstore.push_back(program);
    for (const auto& a : args) argstore.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argstore) argv.push_back(a.data());
    argv.push_back(nullptr);

    // From here the child only makes system calls on prepared data; an exec that fails ends it
    // with code 127, without running the parent's exit handlers.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close_range(3, ~0U, 0);
        // The test process may ignore SIGINT; the program starts as from a
        // shell, with the default action.
        ::signal(SIGINT, SIG_DFL);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return r;
    }
    ::setpgid(pid, pid);   // also here, so that a signal sent at once finds the group

    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    auto elapsed_ms = [&] {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
    };
    if (opts.sigint_after_ms >= 0) {
        // The delay counts from the moment the program can take a Ctrl-C:
        // before its handler is in place the default action would end it.
        while (!group_takes_sigint(pid) && elapsed_ms() < opts.timeout_ms) {
            // WNOWAIT leaves an ended child in place, so that the waitpid at the end can still
            // fetch its status.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
                break;
            ::usleep(200);
        }
        // The clock starts again, so the timeout is also counted afresh from here and the whole
        // call may take up to about twice timeout_ms.
        start = clock::now();
    }
    bool interrupted = false, killed = false;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[8192];
    while (open_fds > 0) {
        int wait = opts.timeout_ms - elapsed_ms();
        // Sleep no longer than to the next event: with a timeout of 5000, a SIGINT due at 50 and
        // 20 ms gone, poll waits 30 ms.
        if (!interrupted && opts.sigint_after_ms >= 0) wait = std::min(wait, opts.sigint_after_ms - elapsed_ms());
        if (wait < 0) wait = 0;
        int n = ::poll(fds, 2, wait);
        if (n < 0 && errno != EINTR) break;
        if (!interrupted && opts.sigint_after_ms >= 0 && elapsed_ms() >= opts.sigint_after_ms) {
            interrupted = true;
            siginfo_t info{};
            bool ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                         info.si_pid != 0;
            // The group may have changed since the first check: a newly started member without its
            // handler would die of the signal, so wait until all of them take it or the program
            // has ended.
            while (!ended && !group_takes_sigint(pid)) {
                ::usleep(100);
                ended = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                        info.si_pid != 0;
            }
            if (!ended) {
                ::kill(-pid, SIGINT);
                // Set only on this path, so a caller can tell a run that was signalled from one
                // that ended before its time came.
                if (opts.interrupted) *opts.interrupted = true;
            }
        }
        if (!killed && elapsed_ms() >= opts.timeout_ms) {
            ::kill(-pid, SIGKILL);
            // The loop goes on after the kill to drain what is left in the pipes; the flag keeps
            // the signal from being sent again on every turn.
            killed = true;
        }
        // After a timeout or an EINTR there is nothing to read, and after EINTR revents is not to
        // be relied on.
        if (n <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hangup can arrive with data still in the pipe, so it is read like input until read
            // returns 0.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
                if (got <= 0) {
                    ::close(fds[i].fd);
                    // poll skips negative descriptors, which retires this entry while the other
                    // stream is still open.
                    fds[i].fd = -1;
                    --open_fds;
                } else {
                    sinks[i]->append(buf, static_cast<size_t>(got));
                }
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run stopped by the timeout appears as signal SIGKILL with code left at its default.
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

// A /proc file of a process that may end while it is read: its read then
// fails (ESRCH), which is no error here, just an empty text.
static std::string proc_text(const std::string& path)
{
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    // A failed read also discards the part already read, so callers get the text up to its end or
    // nothing.
    return n < 0 ? std::string() : out;
}

// True when the group has at least one live member and each one found either catches or ignores
// SIGINT. It scans /proc anew on each call, so the answer holds only for the moment of the scan.
bool group_takes_sigint(int pgid)
{
    int members = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Field 5 of stat is the process group; the name before it may hold
        // blanks, so count from the closing parenthesis.
        std::string stat = proc_text("/proc/" + name + "/stat");
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state;
        int ppid, pgrp;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3 || pgrp != pgid) continue;
        // A zombie can no longer receive a signal and must not hold up the answer.
        if (state == 'Z') continue;
        std::string status = proc_text("/proc/" + name + "/status");
        if (status.empty()) continue;
        unsigned long long caught = 0, ignored = 0;
        if (std::size_t at = status.find("SigCgt:"); at != std::string::npos)
            caught = std::strtoull(status.c_str() + at + 7, nullptr, 16);
        if (std::size_t at = status.find("SigIgn:"); at != std::string::npos)
            ignored = std::strtoull(status.c_str() + at + 7, nullptr, 16);
        // Signal n is bit n - 1 of these masks: SIGINT is 2, so a mask of 0x2 has it set. One
        // member still on the default action settles the answer.
        if (!(((caught | ignored) >> (SIGINT - 1)) & 1)) return false;
        ++members;
    }
    // An empty group gives false, so a program that is gone is not taken for one that is ready;
    // callers check for its end separately.
    return members > 0;
}

RunResult run_in(const Root& root, const std::string& prog, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const ChildOpts& opts)
{
    std::vector<std::string> e = env;
    e.push_back(root.env());
    return run_child(bin_path(prog), args, e, opts);
}

void put_files(const Root& root, const Files& files)
{
    for (const auto& [name, bytes] : files) write_text(root.data(name), bytes);
}

// A file that does not exist gets no entry, so comparing two maps also compares which files are
// there.
Files get_files(const Root& root, const std::vector<std::string>& names)
{
    Files f;
    for (const auto& n : names)
        if (host_exists(root.data(n))) f[n] = read_text(root.data(n));
    return f;
}

namespace {

// A small deterministic generator, so that fixtures are the same on every
// machine.
struct Lcg {
    unsigned long long s;
    double next()
    {
        // The unsigned product wraps modulo 2^64, which is well defined and part of the generator.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low 11 bits are dropped, as the low bits of such a generator repeat soonest. The
        // next 40 fit a double exactly, and dividing by 2^40 gives a value from 0 up to but not
        // including 1.
        return static_cast<double>((s >> 11) & ((1ULL << 40) - 1)) / static_cast<double>(1ULL << 40);
    }
};

struct Pt {
    double x, y, z;
};

std::string xyz(const Pt& p)
{
    char b[96];
    std::snprintf(b, sizeof b, "%.3f %.3f %.3f", p.x, p.y, p.z);
    return b;
}

std::string xy(const Pt& p)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.3f,%.3f", p.x, p.y);
    return b;
}

double ground(double x, double y) { return 100.0 + 0.02 * x + 0.03 * y + 5.0 * std::sin(x / 40.0) * std::cos(y / 55.0); }

std::string point_file(const std::vector<Pt>& pts)
{
    std::string s;
    // Points are numbered from 1 in the file, while the indices passed to fault() count from 0.
    for (std::size_t i = 0; i < pts.size(); ++i) s += std::to_string(i + 1) + " " + xyz(pts[i]) + "\n";
    return s;
}

// A fault through the given points, in the fault file's layout.
std::string fault(const std::vector<Pt>& pts, const std::vector<int>& idx)
{
    std::string s;
    for (std::size_t k = 0; k < idx.size(); ++k) s += (k == 0 ? "S" : " ") + xyz(pts[idx[k]]) + "\n";
    return s;
}

} // namespace

Files small_facetgen_project()
{
    // A jittered 15 x 10 lattice, 10 units apart.
    Lcg r{7};
    std::vector<Pt> pts;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 15; ++j) {
            // The shift stays within 1.5 either way, so neighbours remain at least 7 apart and no
            // two points coincide.
            double x = 10.0 * j + 3.0 * (r.next() - 0.5);
            double y = 10.0 * i + 3.0 * (r.next() - 0.5);
            pts.push_back({std::round(x * 1000) / 1000, std::round(y * 1000) / 1000, 0});
        }
    // Heights are taken from the rounded x and y, so they belong to the coordinates that the
    // file's three decimals show.
    for (auto& p : pts) p.z = std::round(ground(p.x, p.y) * 1000) / 1000;
    Files f;
    f["rbpnt.txt"] = point_file(pts);
    // The index is 15 * row + column: the first fault runs through (2, 2), (3, 4), (4, 6) and (4,
    // 8), the second through (7, 3), (7, 5) and (8, 7).
    f["rbflt.txt"] = fault(pts, {15 * 2 + 2, 15 * 3 + 4, 15 * 4 + 6, 15 * 4 + 8}) +
                     fault(pts, {15 * 7 + 3, 15 * 7 + 5, 15 * 8 + 7});
    // A polygon a little inside the points.
    std::vector<Pt> ring = {{15, 12, 0}, {80, 5, 0}, {135, 18, 0}, {128, 70, 0}, {90, 86, 0}, {20, 80, 0}, {15, 12, 0}};
    std::string b;
    // The first vertex is marked S and the rest L; the ring closes because its last vertex repeats
    // the first.
    for (std::size_t k = 0; k < ring.size(); ++k) b += (k == 0 ? "S" : "L") + xy(ring[k]) + "\n";
    f["rbbnd.dta"] = b;
    return f;
}

Files three_strip_points()
{
    // 21 windows of 100 along x: windows 0-1 and 2-3 hold 250 points each,
    // 4-18 hold 10 each and 19-20 the other 851, so the strips are built
    // from windows 0-1, 2-3 and 4-20.
    Lcg r{11};
    std::vector<Pt> pts;
    auto band = [&](double x0, double x1, int n) {
        for (int k = 0; k < n; ++k) {
            double x = x0 + (x1 - x0) * r.next();
            double y = 500.0 * r.next();
            pts.push_back({std::round(x * 1000) / 1000, std::round(y * 1000) / 1000, 0});
        }
    };
    // These two corners pin the extent to 0..2100 by 0..500, whatever the random points do. They
    // count too: 499 + 1 = 500 points in windows 0-1 and 850 + 1 = 851 in windows 19-20.
    pts.push_back({0, 0, 0});
    pts.push_back({2100, 500, 0});
    band(0.5, 199.5, 499);
    band(200.5, 399.5, 500);
    // Bands stop 0.5 short of the window edges, so rounding cannot push a point into the next
    // window.
    for (int w = 4; w <= 18; ++w) band(100.0 * w + 0.5, 100.0 * w + 99.5, 10);
    band(1900.5, 2099.5, 850);
    for (auto& p : pts) p.z = std::round(ground(p.x, p.y) * 1000) / 1000;
    Files f;
    f["rbpnt.txt"] = point_file(pts);
    // Indices 10 to 12 fall in the first band, after the two corners, so this fault lies within
    // windows 0-1. Reordering the bands would move it.
    f["rbflt.txt"] = fault(pts, {10, 11, 12});
    return f;
}

Files small_project_grid()
{
    TestGrid g;
    g.x0 = 1000;
    g.y0 = 2000;
    g.row_spacing = 10;
    g.col_spacing = 8;
    g.rows = 12;
    g.cols = 15;
    // The remainder adds steps of 0 to 4 to a gentle slope, so the cells are not all coplanar:
    // node (0, 0) is 50 and node (0, 1) is 50.25 + 3 = 53.25.
    for (int i = 0; i < g.rows; ++i)
        for (int j = 0; j < g.cols; ++j) g.at(i, j) = 50.0 + 0.5 * i + 0.25 * j + ((i * 7 + j * 3) % 5);
    std::vector<uint8_t> bytes = grid_bytes(g);
    Files f;
    f["rbgrd.bin"] = std::string(bytes.begin(), bytes.end());
    Lcg r{3};
    std::string lines;
    for (int k = 0; k < 40; ++k) {
        // 112 is 14 columns of 8 and 110 is 11 rows of 10, so both ends stay on the grid.
        double x1 = 1000 + 112 * r.next(), y1 = 2000 + 110 * r.next();
        double x2 = 1000 + 112 * r.next(), y2 = 2000 + 110 * r.next();
        // y2 is drawn first and then overwritten, so the random sequence for later lines does not
        // depend on this choice.
        if (k % 8 == 0) y2 = y1;   // some axis-parallel ones
        char b[128];
        std::snprintf(b, sizeof b, "%.3f %.3f %.3f %.3f\n", x1, y1, x2, y2);
        lines += b;
    }
    f["rbprj.dta"] = lines;
    return f;
}

Files large_points()
{
    Lcg r{23};
    std::vector<Pt> pts;
    for (int k = 0; k < 32767; ++k) {
        double x = std::round(30000.0 * r.next() * 1000) / 1000;
        double y = std::round(30000.0 * r.next() * 1000) / 1000;
        // Dividing by 50 stretches the surface's waves to suit an area 30000 wide.
        pts.push_back({x, y, std::round(ground(x / 50, y / 50) * 1000) / 1000});
    }
    return Files{{"rbpnt.txt", point_file(pts)}};
}

Files large_project()
{
    TestGrid g;
    g.x0 = 1000;
    g.y0 = 1000;
    g.row_spacing = 90;
    g.col_spacing = 75;
    g.rows = 300;
    g.cols = 300;
    for (int i = 0; i < g.rows; ++i)
        for (int j = 0; j < g.cols; ++j) g.at(i, j) = ground(j * 2.0, i * 2.0);
    std::vector<uint8_t> bytes = grid_bytes(g);
    Files f;
    f["rbgrd.bin"] = std::string(bytes.begin(), bytes.end());
    Lcg r{5};
    std::string lines;
    lines.reserve(150000 * 48);
    for (int k = 0; k < 150000; ++k) {
        // The grid spans x 1000 to 23425 and y 1000 to 27910. Starting points lie inside it, but a
        // line of up to 600 may run over an edge.
        double x1 = 1100 + 22000 * r.next(), y1 = 1100 + 26000 * r.next();
        double a = 6.2831853 * r.next(), len = 30 + 570 * r.next();
        char b[128];
        std::snprintf(b, sizeof b, "%.3f %.3f %.3f %.3f\n", x1, y1, x1 + len * std::cos(a), y1 + len * std::sin(a));
        lines += b;
    }
    f["rbprj.dta"] = lines;
    return f;
}

// Returns everything in the data directory except err.log, the inputs included, so the map can be
// put into another root as it stands.
Files facetgen_output(const Files& inputs, const std::string& id)
{
    Root root;
    put_files(root, inputs);
    RunResult r = run_in(root, "facetgen", {id});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(err_log(root), "1");
    Files out;
    for (const auto& e : fs::directory_iterator(root.path + "/qorv/data"))
        out[e.path().filename().string()] = read_text(e.path().string());
    out.erase("err.log");
    return out;
}

// Measures an undisturbed run: its allocation and write totals are the last failure points worth
// trying.
Counts count_run(const Files& inputs, const std::string& prog, const std::string& id)
{
    Root root;
    put_files(root, inputs);
    std::string counts = root.path + "/counts.txt";
    RunResult r = run_in(root, prog, {id}, {"DOS_COUNT_FILE=" + counts});
    EXPECT_EQ(r.code, 0) << prog << ": " << r.out << r.err;
    Counts c;
    std::string text = read_text(counts);
    EXPECT_EQ(std::sscanf(text.c_str(), "alloc %ld\nwrite %ld", &c.alloc, &c.write), 2) << text;
    return c;
}

std::vector<long> sweep_points(long last, long limit)
{
    std::vector<long> ks;
    if (last <= limit) {
        for (long k = 1; k <= last; ++k) ks.push_back(k);
    } else {
        // Spreads limit points evenly with both ends included: last 1000 and limit 4 give 1, 334,
        // 667 and 1000. The division needs a limit of at least 2.
        for (long i = 0; i < limit; ++i) ks.push_back(1 + (last - 1) * i / (limit - 1));
        ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
    }
    long step = 1;
    if (const char* s = std::getenv("ROBUST_SWEEP_STEP"); s && std::atol(s) > 1) step = std::atol(s);
    if (step > 1) {
        std::vector<long> thin;
        for (std::size_t i = 0; i < ks.size(); i += static_cast<std::size_t>(step)) thin.push_back(ks[i]);
        // The last point is kept whatever the step: 1 to 8 with step 3 gives 1, 4, 7 and then 8.
        if (thin.back() != ks.back()) thin.push_back(ks.back());
        ks = thin;
    }
    return ks;
}

// Calls fn once for each index below n, in no fixed order and from several threads at once, so fn
// must guard what it shares. An exception leaving fn would end the process.
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn)
{
    long jobs = 4;
    if (const char* j = std::getenv("ROBUST_JOBS"); j && std::atol(j) > 0) jobs = std::atol(j);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (long t = 0; t < jobs; ++t)
        pool.emplace_back([&] {
            // The atomic increment hands each index to one thread; a thread stops at its first
            // index past the end.
            for (std::size_t i; (i = next++) < n;) fn(i);
        });
    for (auto& t : pool) t.join();
}

std::string err_log(const Root& root)
{
    return host_exists(root.data("err.log")) ? read_text(root.data("err.log")) : "";
}

// Takes the text out of a fatal status: "-1\r\nDisk full\r\n" gives "Disk full". A success status,
// or a log without its closing CR LF, gives an empty string.
std::string fatal_message(const std::string& errlog)
{
    if (errlog.rfind("-1\r\n", 0) != 0) return "";
    std::string rest = errlog.substr(4);
    if (rest.size() < 2 || rest.compare(rest.size() - 2, 2, "\r\n") != 0) return "";
    return rest.substr(0, rest.size() - 2);
}
