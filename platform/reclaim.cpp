#include "reclaim.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// One thread closes the handles in the order they came; it is started with
// the first one and lives as long as the process.
struct Closer {
    std::mutex mu;
    std::condition_variable wake, idle;
    std::deque<int> fds;
    bool busy = false;
    bool started = false;

    void run()
    {
        std::unique_lock<std::mutex> lk(mu);
        for (;;) {
            wake.wait(lk, [&] { return !fds.empty(); });
            int fd = fds.front();
            fds.pop_front();
            busy = true;
            lk.unlock();
            ::close(fd);
            lk.lock();
            busy = false;
            if (fds.empty()) idle.notify_all();
        }
    }
};

// Set in a copy of the process made by fork: it has no closing thread, and
// a lock the thread held at that moment would stay held in it, so the copy
// lets go of its files itself (it starts no thread, which a copy of a
// process of several threads had better not do).
bool in_copy = false;

// Never destroyed: the thread may still be waiting at the process's exit.
Closer& closer()
{
    static Closer* c = [] {
        // The parent's handles a copy holds are closed there at once; the
        // parent still holds them.
        pthread_atfork([] { closer().mu.lock(); }, [] { closer().mu.unlock(); },
                       [] {
                           for (int fd : closer().fds) ::close(fd);
                           in_copy = true;
                       });
        return new Closer;
    }();
    return *c;
}

// Hands a file held open (-1 is passed over) to the closing thread.
void reclaim_later(int fd)
{
    if (fd < 0) return;
    if (in_copy) {
        ::close(fd);
        return;
    }
    Closer& c = closer();
    {
        std::lock_guard<std::mutex> lk(c.mu);
        if (!c.started) {
            // The thread takes no signal: a Ctrl-C is the program's, on the
            // threads that wait for it (a signal goes to any thread that
            // does not block it, and a thread starts with its maker's mask).
            sigset_t all, saved;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, &saved);
            try {
                std::thread([&c] { c.run(); }).detach();
                c.started = true;
            } catch (...) {
                // No thread to be had: the caller lets go of it itself.
            }
            pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        }
        if (c.started) {
            c.fds.push_back(fd);
            c.wake.notify_one();
            return;
        }
    }
    ::close(fd);
}

} // namespace

int reclaim_after(const std::string& host, const std::function<int()>& step)
{
    // Held open, the file outlives its name until the closing thread lets go.
    const int held = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int r = step();
    if (r == 0) {
        reclaim_later(held);
    } else if (held >= 0) {
        const int e = errno;
        ::close(held);
        errno = e;
    }
    return r;
}

void reclaim_drain()
{
    if (in_copy) return;
    Closer& c = closer();
    std::unique_lock<std::mutex> lk(c.mu);
    c.idle.wait(lk, [&] { return c.fds.empty() && !c.busy; });
}
