#include "strip_pool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "build_strip.h"
#include "console.h"
#include "dos_file.h"
#include "draw_strip.h"
#include "dos_inject.h"
#include "dos_mem.h"
#include "fatal.h"
#include "input.h"
#include "jobs.h"
#include "octant_pass.h"
#include "runlog.h"

namespace {

// A logged note that opens a fresh strip panel.
constexpr int OPEN_NOTE = -1;
// Strips in flight per worker before the loop waits for the oldest...
constexpr std::size_t AHEAD = 3;
// ...unless they hold no more points than that many strips of this size
// would: a project of small strips has them all in flight, so that a slow
// strip at the front does not hold back the builders (a strip waiting its
// turn keeps only its lines).
constexpr long AHEAD_POINTS = 10000;

struct Job {
    RunState run;                    // the strip's own record
    DList* points = nullptr;
    std::vector<int> windows;        // read first, ahead of points
    long count = 0;                  // the points of both
    std::vector<StatusNote> notes;   // the panel's reports since it opened
    std::vector<uint8_t> lines;      // the strip's DXB lines
    LogCapture log;                  // the strip's run-log reports
    bool done = false;
    bool stopped = false;
    WorkerStop stop;
};

// The points of the windows' sub-files, then those of extra, as one list;
// extra's header is freed.
DList* windows_first(const RunState& run, const std::vector<int>& windows, DList* extra)
{
    DList* list = new_dlist();
    for (int w : windows) load_window(run, w, list);
    if (extra->count > 0) {
        if (list->count > 0) {
            list->last->next = extra->first;
            extra->first->prev = list->last;
        } else {
            list->first = extra->first;
        }
        list->last = extra->last;
        list->count = static_cast<int16_t>(list->count + extra->count);
    }
    dos_free(extra);
    return list;
}

} // namespace

struct StripPoolState {
    std::mutex m;
    std::condition_variable work;    // a job to take, or closing
    std::condition_variable ready;   // a job done
    std::deque<Job*> todo;
    std::deque<std::unique_ptr<Job>> order;   // handed over, not finished
    long in_flight = 0;                        // their points
    std::vector<std::thread> threads;
    bool closing = false;
    std::vector<StatusNote> pending;   // logged before the next strip
    PanelPos pos{};
    StatusSink shown;                  // the panel as drawn

    void run_worker()
    {
        set_stop_hook(throw_worker_stop);
        // A strip's links and records are taken and freed on this thread.
        dos_pool_small_blocks();
        for (;;) {
            Job* j;
            {
                std::unique_lock<std::mutex> lk(m);
                work.wait(lk, [&] { return closing || !todo.empty(); });
                if (todo.empty()) return;
                j = todo.front();
                todo.pop_front();
            }
            log_capture(&j->log);
            try {
                if (!j->windows.empty()) j->points = windows_first(j->run, j->windows, j->points);
                CellTable* network = make_strip(j->run, j->points);
                log_add("edges written", draw_strip(j->lines, network));
                free_network(network);
            } catch (WorkerStop& e) {
                j->stopped = true;
                j->stop = e;
            }
            log_capture(nullptr);
            {
                std::lock_guard<std::mutex> lk(m);
                j->done = true;
            }
            ready.notify_all();
        }
    }

    void show(const std::vector<StatusNote>& notes)
    {
        for (const StatusNote& n : notes) {
            if (n.line == OPEN_NOTE) {
                open_status(0, 6, &pos);
                shown = StatusSink{};
                shown.panel = &pos;
            } else {
                replay_note(shown, n);
            }
        }
    }

    // Lets the running strips end and the workers go; strips not begun
    // are dropped.
    void close()
    {
        {
            std::lock_guard<std::mutex> lk(m);
            closing = true;
            todo.clear();
        }
        work.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }

    void finish_front(DosFile* dxb)
    {
        Job* j = order.front().get();
        {
            std::unique_lock<std::mutex> lk(m);
            ready.wait(lk, [&] { return j->done; });
        }
        show(j->notes);
        log_replay(j->log);
        if (j->stopped) {
            close();
            raise_worker_stop(j->stop);
        }
        const std::size_t n = j->lines.size();
        if (n > 0 && dos_fwrite(j->lines.data(), 1, n, dxb) != n) fatal_err("Error Writing to binary file");
        in_flight -= j->count;
        order.pop_front();
    }

    void hand_over(RunState& run, std::unique_ptr<Job> j, DList* points, long count, int jobs);

    bool front_done()
    {
        std::lock_guard<std::mutex> lk(m);
        return order.front()->done;
    }
};

StripPool::StripPool(int n) : jobs(n < 1 ? 1 : n), state(std::make_unique<StripPoolState>())
{
    if (jobs == 1) return;
    for (int i = 0; i < jobs; ++i) state->threads.emplace_back([s = state.get()] { s->run_worker(); });
}

StripPool::~StripPool() { state->close(); }

void StripPool::open_panel(RunState& run)
{
    StripPoolState& s = *state;
    run.status = StatusSink{};
    if (jobs == 1) {
        open_status(0, 6, &s.pos);
        run.status.panel = &s.pos;
    } else {
        s.pending.push_back(StatusNote{OPEN_NOTE, ""});
        run.status.log = &s.pending;
    }
    set_status(run.status, 1, "DONE.");
}

void StripPool::build(RunState& run, DList* points)
{
    if (jobs == 1) {
        build_strip(run, points);
        ++run.strip;
        return;
    }
    state->hand_over(run, std::make_unique<Job>(), points, points->count, jobs);
}

// Queues the job for the builders and finishes the strips before it that
// are done, or the oldest while too many are in flight.
void StripPoolState::hand_over(RunState& run, std::unique_ptr<Job> j, DList* points, long count, int jobs)
{
    StripPoolState& s = *this;
    j->run = run;
    j->notes = std::move(s.pending);
    s.pending.clear();
    j->run.status = StatusSink{};
    j->run.status.log = &j->notes;
    j->points = points;
    j->count = count;
    s.in_flight += count;
    ++run.strip;
    Job* raw = j.get();
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.order.push_back(std::move(j));
        s.todo.push_back(raw);
    }
    s.work.notify_one();
    const std::size_t most = AHEAD * static_cast<std::size_t>(jobs);
    auto too_many = [&] { return s.order.size() > most && s.in_flight > static_cast<long>(most) * AHEAD_POINTS; };
    while (!s.order.empty() && (too_many() || s.front_done())) s.finish_front(run.dxb);
}

void StripPool::build_windows(RunState& run, std::vector<int> windows, long count, DList* extra)
{
    if (jobs == 1) {
        build(run, windows_first(run, windows, extra));
        return;
    }
    auto j = std::make_unique<Job>();
    j->windows = std::move(windows);
    state->hand_over(run, std::move(j), extra, count + extra->count, jobs);
}

void StripPool::finish(RunState& run)
{
    StripPoolState& s = *state;
    while (!s.order.empty()) s.finish_front(run.dxb);
    s.show(s.pending);
    s.pending.clear();
    s.close();
}

