#include "testkit.h"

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

DosRoot::DosRoot()
{
    char tmpl[] = "/tmp/dosroot.XXXXXX";
    char* p = ::mkdtemp(tmpl);
    path = p ? p : "/tmp/dosroot.fallback";
    fs::create_directories(path + "/qorv/data");
    ::setenv("DOS_ROOT", path.c_str(), 1);
    dos_reset_cwd();
}

DosRoot::~DosRoot()
{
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
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0 || ::pipe(in_pipe) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(in_pipe[1]);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        for (const auto& e : env) ::putenv(::strdup(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (!input.empty()) {
        ssize_t w = ::write(in_pipe[1], input.data(), input.size());
        (void)w;
    }
    ::close(in_pipe[1]);
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    char buf[8192];
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_fds;
                } else {
                    sinks[i]->append(buf, static_cast<size_t>(n));
                }
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

std::string bin_path(const std::string& name) { return std::string(DTM_BIN_DIR) + "/" + name; }
std::string source_path(const std::string& rel) { return std::string(DTM_SOURCE_DIR) + "/" + rel; }

int16_t le16(const std::vector<uint8_t>& b, size_t off)
{
    return static_cast<int16_t>(b.at(off) | (b.at(off + 1) << 8));
}

int32_t le32(const std::vector<uint8_t>& b, size_t off)
{
    uint32_t v = 0;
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
