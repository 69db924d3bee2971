// Start-and-wait (spawnv with P_WAIT) on the host.
//
// The failure codes are those the DOS C library's spawn leaves in errno:
// 2 file or path not found, 7 argument list or environment too big, 8 not a
// valid program file, 12 not enough memory, 22 invalid wait mode. Host
// failures are translated here and nowhere else; a host failure of another
// kind keeps its own number, which callers treat as "any other".
//
// Tests force a failure without starting anything: DOS_SPAWN_FAIL=<code>
// makes every start fail with that code; DOS_SPAWN_FAIL=<code>,<n> spares
// the first n - 1 starts. inject_spawn_fail does the same in-process.
#include "dos_path.h"
#include "dos_sys.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

int doserr_of(int e)
{
    switch (e) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 2;
    case E2BIG: return 7;
    case ENOEXEC: case EACCES: case EISDIR: case ETXTBSY: return 8;
    case ENOMEM: case EAGAIN: return 12;
    case EINVAL: return 22;
    default: return e;
    }
}

struct SpawnFail {
    bool primed = false;
    int code = 0;      // 0: no forced failure
    long from = 1;     // the first start that fails
    long starts = 0;   // starts seen
};
SpawnFail forced;

// True (with the code) when this start is to fail by injection.
bool forced_failure(int& code)
{
    if (!forced.primed) {
        forced.primed = true;
        if (const char* v = std::getenv("DOS_SPAWN_FAIL"); v && *v) {
            char* end = nullptr;
            forced.code = static_cast<int>(std::strtol(v, &end, 10));
            if (end && *end == ',') forced.from = std::strtol(end + 1, nullptr, 10);
        }
    }
    ++forced.starts;
    if (forced.code == 0 || forced.starts < forced.from) return false;
    code = forced.code;
    return true;
}

int fail(int doscode)
{
    set_dos_errno(doscode);
    return -1;
}

} // namespace

void inject_spawn_fail(int code, long n)
{
    forced.primed = true;
    forced.code = code;
    forced.from = forced.starts + (n > 0 ? n : 1);
}

int dos_spawn(const std::string& dosprog, const std::vector<std::string>& argv)
{
    int code;
    if (forced_failure(code)) return fail(code);

    std::string host = dos_program_path(dosprog);
    if (host.empty()) return fail(2);
    if (::access(host.c_str(), F_OK) != 0) return fail(doserr_of(errno));
    if (::access(host.c_str(), X_OK) != 0) return fail(8);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child owns the console while it runs, Ctrl-C included: it starts
    // with the default action for the signal and installs its own handler.
    // A console's Ctrl-C reaches this program too; it is held back until
    // the child has ended and then taken as this program's own, so a run
    // interrupted while a child works ends with the abort status whatever
    // moment the child was at. A child that the signal ended before its
    // handler was in place was interrupted all the same.
    sigset_t intr, saved;
    sigemptyset(&intr);
    sigaddset(&intr, SIGINT);
    ::sigprocmask(SIG_BLOCK, &intr, &saved);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &intr);
    posix_spawnattr_setsigmask(&attr, &saved);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid;
    int r = posix_spawn(&pid, host.c_str(), nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    int result;
    if (r != 0) {
        result = fail(doserr_of(r));
    } else {
        int status = 0;
        pid_t w;
        while ((w = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (w < 0) result = fail(22);
        else if (WIFEXITED(status)) result = WEXITSTATUS(status);
        else result = 3;   // ended by a signal: an abnormal termination
        if (w >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ::kill(::getpid(), SIGINT);
    }
    // A Ctrl-C held back meanwhile is delivered here, to the caller's handler.
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    return result;
}
