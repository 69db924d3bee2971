// Host start-and-wait with a progress pipe (see host_run.h).
#include "host_run.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The child's environment: ours with r.env laid over it.
std::vector<std::string> child_env(const HostRun& r)
{
    // Names are compared whole, up to the first "=". With A=1 inherited and A set to 2 in r.env,
    // the inherited entry is dropped and "A=2" is appended, so the child does not see both.
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string key = kv.substr(0, kv.find('='));
        bool replaced = false;
        for (const auto& [k, v] : r.env) replaced = replaced || k == key;
        if (!replaced) out.push_back(kv);
    }
    for (const auto& [k, v] : r.env) out.push_back(k + "=" + v);
    return out;
}

// Closes its descriptor on every return path. Whoever closes it by hand must set fd to -1, or the
// destructor would close that number again, perhaps after it has been reused. Copying one would
// likewise close twice.
struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

}  // namespace

int host_run(const HostRun& r, const std::function<void(const std::string&)>& on_line,
             std::string& why)
{
    int pipefd[2];
    // Close-on-exec keeps both original ends out of the child, which inherits only the duplicate
    // made below.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }
    Fd rd{pipefd[0]}, wr{pipefd[1]};
    // The child's end sits at descriptor 3 or above, without close-on-exec.
    int child_fd = ::fcntl(wr.fd, F_DUPFD, 10);
    Fd child{child_fd};
    if (child_fd < 0) {
        why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return -1;
    }

    HostRun run = r;
    // The duplicate keeps its number across the spawn, so the child can use this value as it
    // stands.
    run.env.emplace_back("DOS_PROGRESS_FD", std::to_string(child_fd));
    std::vector<std::string> envs = child_env(run);
    std::vector<char*> envp;
    // These pointers, like those in argv, point into the strings themselves, so envs and args must
    // stay unchanged until the spawn returns.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args;
    args.push_back(r.program);
    args.insert(args.end(), r.args.begin(), r.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child reads end of file at once instead of taking the caller's input.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!r.out_file.empty())
        posix_spawn_file_actions_addopen(&fa, 1, r.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!r.err_file.empty())
        posix_spawn_file_actions_addopen(&fa, 2, r.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string prog = r.program;
    if (!r.cwd.empty()) {
        // posix_spawn_file_actions_addchdir_np runs before the exec, so a
        // relative program path would be taken from the new directory.
        if (prog.find('/') != std::string::npos && prog[0] != '/') {
            char here[4096];
            // Started from /w, "bin/x" becomes "/w/bin/x".
            if (::getcwd(here, sizeof here)) prog = std::string(here) + "/" + prog;
        }
        posix_spawn_file_actions_addchdir_np(&fa, r.cwd.c_str());
    }
    pid_t pid;
    int rc = ::posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns its error number, so the text comes from rc and not from errno.
    if (rc != 0) {
        why = "cannot start " + r.program + ": " + std::strerror(rc);
        return -1;
    }
    ::close(child.fd);
    // Both of the parent's writing ends must be closed before the loop below: read reports the end
    // only when no writer is left, and an open one here would make it wait forever.
    child.fd = -1;
    ::close(wr.fd);
    wr.fd = -1;

    // Holds text whose line end has not come yet. Reads of "a 1" and then " 2\nb" hand on "a 1 2"
    // and keep "b"; a last piece that never gets its line end is not handed on.
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(rd.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            if (on_line) on_line(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    int status = 0;
    // The pipe can reach its end while the child still runs, so this may block; it also collects
    // the child's status, leaving no zombie.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            why = std::string("lost the child: ") + std::strerror(errno);
            return -1;
        }
    }
    // A child killed by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string host_program_dir()
{
    char buf[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    const std::string p(buf, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}
