/*
 * Holds the process-wide state behind the DOS services and the ways a program ends. For Ctrl-C,
 * the two prepare calls fill fixed buffers ahead of time, and dos_break_exit later uses them with
 * raw system calls and _exit, touching neither heap nor streams. Ordinary ends go through dos_exit
 * or dos_abort, which call the exit hook first, then flush, then restore the terminal.
 */
#include "dos_sys.h"
#include "command.h"
#include "dos_path.h"
#include "screen.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
int strategy = 0;
int strategy_fail = -1;   // -1: not yet read from the environment
thread_local int last_doserr = 0;   // per thread, as errno
void (*exit_hook)(int) = nullptr;

// Prepared for the Ctrl-C exit: fixed buffers, so the handler touches no heap.
char break_path[4096];
char break_bytes[256];
std::size_t break_len = 0;
char break_fail_text[256];
std::size_t break_fail_len = 0;
int break_fail_code = 0;

// Carries on after a short write and gives up at an error, since a process that is ending has
// nobody to report it to.
void raw_write(int fd, const char* p, std::size_t len)
{
    std::size_t off = 0;
    while (off < len) {
        ssize_t w = ::write(fd, p + off, len - off);
        if (w <= 0) break;
        off += static_cast<std::size_t>(w);
    }
}
} // namespace

void inject_strategy_fail(bool fail) { strategy_fail = fail ? 1 : 0; }

int dos_set_alloc_strategy(int s)
{
    // The environment is read at the first call only, and not at all if inject_strategy_fail has
    // already decided.
    if (strategy_fail < 0) {
        const char* v = std::getenv("DOS_FAIL_STRATEGY");
        strategy_fail = (v && *v == '1') ? 1 : 0;
    }
    if (strategy_fail) {
        errno = EINVAL;
        return -1;
    }
    strategy = s;
    return 0;
}

int dos_alloc_strategy() { return strategy; }

int dos_on_break(void (*handler)(int))
{
    struct sigaction sa;
    // Zeroed flags leave out SA_RESTART, so a blocking call can come back with EINTR once a
    // handler returns.
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGINT, &sa, nullptr) == 0 ? 0 : -1;
}

void dos_ignore_break() { std::signal(SIGINT, SIG_IGN); }

void dos_break_elsewhere()
{
    sigset_t intr;
    sigemptyset(&intr);
    sigaddset(&intr, SIGINT);
    pthread_sigmask(SIG_BLOCK, &intr, nullptr);
}

void dos_hold_break(bool hold)
{
    static int holds = 0;
    sigset_t intr;
    sigemptyset(&intr);
    sigaddset(&intr, SIGINT);
    // Only the outermost pair touches the signal mask: hold, hold, release, release counts 1, 2,
    // 1, 0, blocking at the first and unblocking at the last. A release without a hold is ignored.
    if (hold && holds++ == 0) pthread_sigmask(SIG_BLOCK, &intr, nullptr);
    if (!hold && holds > 0 && --holds == 0) pthread_sigmask(SIG_UNBLOCK, &intr, nullptr);
}

void dos_prepare_break_file(const std::string& dosname, const std::string& bytes)
{
    std::string host = dos_host_path(dosname);
    // A drive that is not ready leaves the path empty, and dos_break_exit then writes no file and
    // does not count that as a failure. Bytes past the buffer's 256 are cut off.
    std::snprintf(break_path, sizeof break_path, "%s", host.c_str());
    break_len = bytes.size() < sizeof break_bytes ? bytes.size() : sizeof break_bytes;
    std::memcpy(break_bytes, bytes.data(), break_len);
}

void dos_prepare_break_failure(const std::string& text, int code)
{
    break_fail_len = text.size() < sizeof break_fail_text ? text.size() : sizeof break_fail_text;
    std::memcpy(break_fail_text, text.data(), break_fail_len);
    break_fail_code = code;
}

void dos_break_exit(int code)
{
    bool written = true;
    if (break_path[0]) {
        int fd = ::open(break_path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd >= 0) {
            raw_write(fd, break_bytes, break_len);
            ::close(fd);
        } else {
            written = false;
        }
    }
    scr_restore_terminal_raw();
    if (!written && break_fail_len > 0) {
        // An abort whose status cannot be recorded must not end as a success.
        raw_write(1, break_fail_text, break_fail_len);
        char c;
        // One byte at a time, so nothing past the line end is consumed; end of input or an error
        // also ends the wait.
        while (::read(0, &c, 1) == 1 && c != '\n') {
        }
        ::_exit(break_fail_code);
    }
    ::_exit(code);
}

int dos_system(const std::string& cmdline) { return run_command(cmdline); }

int dos_errno() { return last_doserr; }
void set_dos_errno(int e) { last_doserr = e; }

void dos_perror(const std::string& text)
{
    // Saved first, because flushing stdout may change errno.
    int e = errno;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", text.c_str(), std::strerror(e));
    std::fflush(stderr);
}

void dos_set_exit_hook(void (*hook)(int code)) { exit_hook = hook; }

void dos_wait_return()
{
    std::fflush(stdout);
    if (exit_hook) return;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

void dos_exit(int code)
{
    // The hook runs before anything is flushed or restored, so a hook that throws leaves the
    // process as it was.
    if (exit_hook) exit_hook(code);
    std::fflush(stdout);
    std::fflush(stderr);
    scr_restore_terminal();
    std::exit(code);
}

void dos_abort()
{
    if (exit_hook) exit_hook(3);
    std::fflush(stdout);
    std::fputs("Abnormal program termination\n", stderr);
    std::fflush(stderr);
    scr_restore_terminal();
    // Skips atexit handlers and static destructors, and need not flush streams, hence the explicit
    // flushes above.
    std::_Exit(3);
}
