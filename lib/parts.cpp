#include "parts.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The workers and the one call they serve at a time. Never destroyed: the
// workers wait on it until the process ends.
struct Pool {
    std::mutex call;   // one caller at a time
    std::mutex mu;
    std::condition_variable wake, done;
    const std::function<void(int)>* task = nullptr;
    int parts = 0, next = 0, running = 0;
    unsigned long round = 0;   // counts the calls, so a worker sees each once
    int workers = 0;
};

thread_local bool in_a_part = false;

// Takes parts of the current call until none is left (the caller takes
// its share too); a part that calls in_parts runs that call's parts itself.
void take_parts(Pool& p, std::unique_lock<std::mutex>& l)
{
    while (p.next < p.parts) {
        const int k = p.next++;
        ++p.running;
        l.unlock();
        in_a_part = true;
        (*p.task)(k);
        in_a_part = false;
        l.lock();
        --p.running;
    }
    if (p.running == 0) p.done.notify_all();
}

void work(Pool* p)
{
    unsigned long seen = 0;
    std::unique_lock<std::mutex> l(p->mu);
    for (;;) {
        p->wake.wait(l, [&] { return p->round != seen; });
        seen = p->round;
        take_parts(*p, l);
    }
}

unsigned host_cores()
{
    static const unsigned host = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    return host;
}

// The pool of this process (a child made by fork has none of its parent's
// threads and starts its own).
Pool* pool()
{
    static std::mutex start;
    static Pool* p = nullptr;
    static pid_t owner = 0;
    std::lock_guard<std::mutex> g(start);
    if (p && owner == ::getpid()) return p;
    p = new Pool;
    owner = ::getpid();
    for (unsigned i = 1; i < host_cores(); ++i) {
        try {
            std::thread(work, p).detach();
            ++p->workers;
        } catch (const std::system_error&) {
            break;
        }
    }
    return p;
}

} // namespace

int part_count(std::size_t n, std::size_t grain)
{
    const std::size_t by_size = std::max<std::size_t>(1, n / std::max<std::size_t>(1, grain));
    return static_cast<int>(std::min<std::size_t>(host_cores(), by_size));
}

void run_parts(int parts, const std::function<void(int)>& task)
{
    Pool* p = in_a_part || parts <= 1 ? nullptr : pool();
    if (!p || p->workers == 0) {
        for (int k = 0; k < parts; ++k) task(k);
        return;
    }
    std::lock_guard<std::mutex> one(p->call);
    std::unique_lock<std::mutex> l(p->mu);
    p->task = &task;
    p->parts = parts;
    p->next = 0;
    p->running = 0;
    ++p->round;
    p->wake.notify_all();
    take_parts(*p, l);
    p->done.wait(l, [&] { return p->next >= p->parts && p->running == 0; });
    p->task = nullptr;
}
