/*
 * Gives tests a scratch drive tree, whole-file reads and writes, and a runner that captures a
 * child's output. A DosRoot publishes its directory as DOS_ROOT in the process environment, and
 * run_prog copies that environment to the child, so a program started while the object lives gets
 * the same root unless the call overrides it. The variable is process-wide, so keep one DosRoot
 * alive at a time: a second replaces the setting, and the first one destroyed clears it.
 */
#include "testkit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos_path.h"

namespace fs = std::filesystem;

extern char** environ;

DosRoot::DosRoot()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/dosroot.XXXXXX";
    char* p = ::mkdtemp(tmpl);
    path = p ? p : "/tmp/dosroot.fallback";
    fs::create_directories(path + "/qorv/data");
    ::setenv("DOS_ROOT", path.c_str(), 1);
    dos_reset_cwd();
}

DosRoot::~DosRoot()
{
    // With an error code, a failed removal is reported here instead of thrown as a filesystem
    // error, which would end the test program if it left a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
    ::unsetenv("DOS_ROOT");
}

std::string DosRoot::host(const std::string& rel) const { return path + "/" + rel; }
std::string DosRoot::data(const std::string& name) const { return path + "/qorv/data/" + name; }

std::vector<uint8_t> read_bytes(const std::string& hostpath)
{
    std::ifstream in(hostpath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& hostpath)
{
    std::ifstream in(hostpath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::string& hostpath, const std::string& bytes)
{
    fs::create_directories(fs::path(hostpath).parent_path());
    std::ofstream out(hostpath, std::ios::binary);
    out << bytes;
}

void write_bytes(const std::string& hostpath, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(hostpath).parent_path());
    std::ofstream out(hostpath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool host_exists(const std::string& hostpath) { return fs::exists(hostpath); }

RunResult run_prog(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& input)
{
    RunResult r;
    // Everything the child needs is built before the fork: tests run children
    // from several threads, and only async-signal-safe calls are allowed
    // between fork and exec there.
    std::vector<std::string> envs;
    for (char** e = environ; e && *e; ++e) {
        std::string cur = *e;
        // The whole name up to '=' is compared, so an override of DOS_ROOT leaves a variable such
        // as DOS_ROOT2 alone.
        std::string name = cur.substr(0, cur.find('='));
        bool overridden = false;
        for (const auto& o : env)
            if (o.substr(0, o.find('=')) == name) overridden = true;
        if (!overridden) envs.push_back(cur);
    }
    for (const auto& o : env) envs.push_back(o);
    std::vector<char*> envp;
    // These pointers lead into the strings of envs, so envs must not change from here until the
    // child has started.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Close-on-exec, so that a child started by another thread at the same
    // time does not inherit these ends and keep a pipe open for ever.
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(in_pipe, O_CLOEXEC) != 0)
        return r;
    ::signal(SIGPIPE, SIG_IGN);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    size_t in_off = 0;
    // Closing the write end at once lets the child read end-of-file; the -1 makes poll pass over
    // this entry.
    if (input.empty()) {
        ::close(in_pipe[1]);
        in_pipe[1] = -1;
    }
    struct pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    char buf[8192];
    // Both outputs are drained in one loop, since a child blocked on a full error pipe would never
    // finish the output a parent was waiting for. It ends when both have reached end-of-file.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up still leads to a read, because bytes may remain in the pipe; the entry is
            // retired only when read returns 0 or fails.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                } else {
                    sinks[i]->append(buf, static_cast<size_t>(n));
                }
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // SIGPIPE is ignored, so a child that stops reading early makes this write return -1,
            // which closes the pipe below. A short write moves in_off on, and the next round sends
            // the rest.
            ssize_t w = (fds[2].revents & POLLOUT) ? ::write(fds[2].fd, input.data() + in_off, input.size() - in_off) : -1;
            if (w > 0) in_off += static_cast<size_t>(w);
            if (w <= 0 || in_off >= input.size()) {
                ::close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    if (fds[2].fd >= 0) ::close(fds[2].fd);
    int status = 0;
    // Waiting comes after the pipes are drained, and a wait broken by a signal is repeated so that
    // the status is really collected.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::string bin_path(const std::string& name) { return std::string(DTM_BIN_DIR) + "/" + name; }
std::string source_path(const std::string& rel) { return std::string(DTM_SOURCE_DIR) + "/" + rel; }

int16_t le16(const std::vector<uint8_t>& b, size_t off)
{
    // at() throws when the buffer is too short, and the cast restores the sign: bytes ff ff give
    // -1.
    return static_cast<int16_t>(b.at(off) | (b.at(off + 1) << 8));
}

int32_t le32(const std::vector<uint8_t>& b, size_t off)
{
    uint32_t v = 0;
    // Goes from the highest byte down, so bytes 01 02 00 00 end as 0x0201, which is 513.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(off + static_cast<size_t>(i));
    return static_cast<int32_t>(v);
}

double le64f(const std::vector<uint8_t>& b, size_t off)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b.at(off + static_cast<size_t>(i));
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

CrossingBreakline crossing_breakline_project()
{
    CrossingBreakline out;
    std::vector<std::array<double, 3>> pts;
    for (int j = 0; j < 36; ++j)
        for (int i = 0; i < 60; ++i) {
            // The remainders shift each point off its 10-unit lattice by at most 3.2 in x and 3.6
            // in y, so neighbours keep their order. For i = 1, j = 0 the point is (11.6, 1.8,
            // 101).
            pts.push_back({10.0 * i + ((i * 7 + j * 3) % 5) * 0.8, 10.0 * j + ((i * 3 + j * 5) % 7) * 0.6, 100.0 + i + j});
            char line[96];
            std::snprintf(line, sizeof line, "%zu %.3f %.3f %.3f\n", pts.size(), pts.back()[0], pts.back()[1], pts.back()[2]);
            out.pnt += line;
        }
    // Points are stored row by row, 60 to a row, so j * 60 + i picks existing points and the
    // breakline's vertices coincide with survey points.
    out.fault = {pts[1 * 60 + 10], pts[18 * 60 + 30], pts[35 * 60 + 50]};
    for (std::size_t k = 0; k < out.fault.size(); ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "%s%.3f %.3f %.3f\n", k ? " " : "S", out.fault[k][0], out.fault[k][1], out.fault[k][2]);
        out.flt += line;
    }
    return out;
}
