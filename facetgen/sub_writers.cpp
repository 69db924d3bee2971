// The windows' point sub-files written on threads of their own (see
// sub_writers.h).
#include "sub_writers.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dos_file.h"

namespace {

// Blocks a writer may have waiting before the putting thread waits.
constexpr std::size_t WAITING_A_WRITER = 4;

struct Queued {
    std::shared_ptr<const WindowRuns> runs;
    long long number;   // the block's, in put order
};

struct Writer {
    std::thread thread;
    std::deque<Queued> todo;   // under the state's lock
    int open_count = 0;        // its windows' sub-files open
    bool stopped = false;      // met a failure: writes nothing more
    long long fail_at = LLONG_MAX;   // the failing run: block number x windows + window
    SubFailure fail = SUB_OK;
};

} // namespace

struct SubWritersState {
    int windows = 0;
    std::string (*name)(int) = nullptr;
    const char* mode = "ab";
    std::vector<DosFilePtr> sub;   // by window; window i is writer i % writers' alone
    std::vector<long long> opened;   // by window: when its sub-file was opened
    std::atomic<long long> opens{0};
    std::vector<std::unique_ptr<Writer>> writers;
    std::mutex m;
    std::condition_variable work;  // a block to write, or closing
    std::condition_variable room;  // a block taken
    bool closing = false;
    bool any_failed = false;       // under m
    bool finished = false;
    long long blocks = 0;          // put so far

    // Writer k's sub-files all closed: the host ran out of handles.
    void close_own(std::size_t k)
    {
        for (std::size_t i = k; i < sub.size(); i += writers.size()) sub[i].reset();
        writers[k]->open_count = 0;
    }

    // One run to window i's sub-file; SUB_OK or what failed.
    SubFailure write_run(std::size_t k, int i, std::string_view text)
    {
        Writer& w = *writers[k];
        DosFilePtr& f = sub[static_cast<std::size_t>(i)];
        if (!f) {
            const std::string file = name(i);
            DosFile* s = dos_fopen(file, mode);
            if (!s && w.open_count > 0) {
                close_own(k);
                s = dos_fopen(file, mode);
            }
            if (!s) return SUB_OPEN;
            f.reset(s);
            opened[static_cast<std::size_t>(i)] = opens++;
            ++w.open_count;
        }
        return dos_fwrite(text.data(), 1, text.size(), f.get()) == text.size() ? SUB_OK : SUB_WRITE;
    }

    // Writer k's runs of one block, in window order.
    void write_block(std::size_t k, const Queued& q)
    {
        Writer& w = *writers[k];
        for (std::size_t i = k; i < sub.size() && !w.stopped; i += writers.size()) {
            const std::string_view run = q.runs->run(static_cast<int>(i));
            if (run.empty()) continue;
            const SubFailure f = write_run(k, static_cast<int>(i), run);
            if (f == SUB_OK) continue;
            w.stopped = true;
            w.fail = f;
            w.fail_at = q.number * windows + static_cast<long long>(i);
            std::lock_guard<std::mutex> lk(m);
            any_failed = true;
        }
    }

    // Writer k's loop. It reaches the list of writers only once handed a
    // block: the list is settled by then.
    void run(Writer& w, std::size_t k)
    {
        for (;;) {
            Queued q;
            {
                std::unique_lock<std::mutex> lk(m);
                work.wait(lk, [&] { return closing || !w.todo.empty(); });
                if (w.todo.empty()) return;
                q = std::move(w.todo.front());
                w.todo.pop_front();
            }
            room.notify_all();
            write_block(k, q);
        }
    }

    // Ends the writers once what they were given is written.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lk(m);
            closing = true;
        }
        work.notify_all();
        for (auto& w : writers)
            if (w->thread.joinable()) w->thread.join();
    }
};

SubWriters::SubWriters(int windows, int threads, std::string (*name)(int), const char* mode)
    : s(std::make_unique<SubWritersState>())
{
    s->windows = std::max(windows, 0);
    s->name = name;
    s->mode = mode;
    s->sub.resize(static_cast<std::size_t>(s->windows));
    s->opened.resize(s->sub.size());
    dos_set_handle_count(windows);
    const int n = std::max(1, std::min(threads, std::max(windows, 1)));
    for (int k = 0; k < n; ++k) s->writers.push_back(std::make_unique<Writer>());
    // Writers that cannot be started leave their windows to those that
    // could; none at all, and the putting thread writes them (put).
    std::size_t started = 0;
    for (std::size_t k = 0; k < s->writers.size(); ++k) {
        try {
            Writer* w = s->writers[k].get();
            w->thread = std::thread([st = s.get(), w, k] { st->run(*w, k); });
        } catch (const std::system_error&) {
            break;
        }
        ++started;
    }
    s->writers.resize(std::max<std::size_t>(started, 1));
}

SubWriters::~SubWriters()
{
    if (!s->finished) s->stop();
}

void SubWriters::put(std::shared_ptr<const WindowRuns> block)
{
    const Queued q{std::move(block), s->blocks++};
    if (!s->writers[0]->thread.joinable()) {
        // No writer thread: written here.
        s->write_block(0, q);
        return;
    }
    {
        std::unique_lock<std::mutex> lk(s->m);
        s->room.wait(lk, [&] {
            for (const auto& w : s->writers)
                if (w->todo.size() >= WAITING_A_WRITER) return false;
            return true;
        });
        for (auto& w : s->writers) w->todo.push_back(q);
    }
    s->work.notify_all();
}

bool SubWriters::failed() const
{
    std::lock_guard<std::mutex> lk(s->m);
    return s->any_failed;
}

SubFailure SubWriters::finish()
{
    s->stop();
    s->finished = true;
    long long first = LLONG_MAX;
    SubFailure fail = SUB_OK;
    for (auto& w : s->writers)
        if (w->fail != SUB_OK && w->fail_at < first) {
            first = w->fail_at;
            fail = w->fail;
        }
    // Closed last opened first: the host's stream library finds a stream
    // it closes by a walk from the one opened last, and 2000 closed in the
    // order they were opened took a tenth of a second.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < s->sub.size(); ++i)
        if (s->sub[i]) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s->opened[a] > s->opened[b]; });
    for (std::size_t i : order) {
        if (dos_fclose(s->sub[i].release()) != 0 && fail == SUB_OK) fail = SUB_WRITE;
    }
    return fail;
}
