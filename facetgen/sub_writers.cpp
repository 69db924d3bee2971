// The windows' point sub-files written on threads of their own (see
// sub_writers.h).
#include "sub_writers.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dos_file.h"
#include "dos_sys.h"

namespace {

// Blocks of runs a writer may have waiting before the putting thread waits.
constexpr std::size_t WAITING_A_WRITER = 4;

// The runs of one block for one writer: their texts back to back.
struct Batch {
    struct Run {
        int window;
        std::size_t at, len;
        long seq;   // the put's number, in put order
    };
    std::string text;
    std::vector<Run> runs;
};

struct Writer {
    std::thread thread;
    std::deque<Batch> todo;   // under the state's lock
    Batch filling;            // the putting thread's, until end_block
    int open_count = 0;       // its windows' sub-files open
    bool stopped = false;     // met a failure: writes nothing more
    long fail_seq = LONG_MAX;
    SubFailure fail = SUB_OK;
};

} // namespace

struct SubWritersState {
    int windows = 0;
    std::string (*name)(int) = nullptr;
    const char* mode = "ab";
    std::vector<DosFilePtr> sub;   // by window; window i is writer i % writers' alone
    std::vector<std::unique_ptr<Writer>> writers;
    std::vector<Batch> spare;      // batches written, for their room
    std::mutex m;
    std::condition_variable work;  // a batch to write, or closing
    std::condition_variable room;  // a batch taken
    std::size_t waiting = 0;       // batches queued, all writers
    bool closing = false;
    bool any_failed = false;       // under m
    bool finished = false;
    long seq = 0;

    std::size_t writer_of(int i) const { return static_cast<std::size_t>(i) % writers.size(); }

    // Writer k's sub-files all closed: the host ran out of handles.
    void close_own(std::size_t k)
    {
        for (std::size_t i = k; i < sub.size(); i += writers.size()) sub[i].reset();
        writers[k]->open_count = 0;
    }

    // One run to window i's sub-file; SUB_OK or what failed.
    SubFailure write_run(std::size_t k, int i, const char* text, std::size_t len)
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
            ++w.open_count;
        }
        return dos_fwrite(text, 1, len, f.get()) == len ? SUB_OK : SUB_WRITE;
    }

    // Writer k's loop. It reaches the list of writers only once handed a
    // batch: the list is settled by then.
    void run(Writer& w, std::size_t k)
    {
        for (;;) {
            Batch b;
            {
                std::unique_lock<std::mutex> lk(m);
                work.wait(lk, [&] { return closing || !w.todo.empty(); });
                if (w.todo.empty()) return;
                b = std::move(w.todo.front());
                w.todo.pop_front();
                --waiting;
            }
            room.notify_one();
            for (const Batch::Run& r : b.runs) {
                if (w.stopped) break;
                const SubFailure f = write_run(k, r.window, b.text.data() + r.at, r.len);
                if (f != SUB_OK) {
                    w.stopped = true;
                    w.fail = f;
                    w.fail_seq = r.seq;
                    std::lock_guard<std::mutex> lk(m);
                    any_failed = true;
                }
            }
            b.text.clear();
            b.runs.clear();
            std::lock_guard<std::mutex> lk(m);
            spare.push_back(std::move(b));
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
    s->windows = windows;
    s->name = name;
    s->mode = mode;
    s->sub.resize(static_cast<std::size_t>(std::max(windows, 0)));
    dos_set_handle_count(windows);
    const int n = std::max(1, std::min(threads, std::max(windows, 1)));
    for (int k = 0; k < n; ++k) s->writers.push_back(std::make_unique<Writer>());
    // Writers that cannot be started leave their windows to those that
    // could; none at all, and the putting thread writes them (end_block).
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

void SubWriters::put(int i, std::string_view text)
{
    Batch& b = s->writers[s->writer_of(i)]->filling;
    b.runs.push_back({i, b.text.size(), text.size(), s->seq++});
    b.text.append(text.data(), text.size());
}

void SubWriters::end_block()
{
    std::unique_lock<std::mutex> lk(s->m);
    for (std::size_t k = 0; k < s->writers.size(); ++k) {
        Writer& w = *s->writers[k];
        if (w.filling.runs.empty()) continue;
        if (!w.thread.joinable()) {
            // No writer thread: written here, in put order.
            lk.unlock();
            for (const Batch::Run& r : w.filling.runs) {
                if (w.stopped) break;
                const SubFailure f = s->write_run(k, r.window, w.filling.text.data() + r.at, r.len);
                if (f != SUB_OK) {
                    w.stopped = true;
                    w.fail = f;
                    w.fail_seq = r.seq;
                    s->any_failed = true;
                }
            }
            w.filling.text.clear();
            w.filling.runs.clear();
            lk.lock();
            continue;
        }
        s->room.wait(lk, [&] { return s->waiting < WAITING_A_WRITER * s->writers.size(); });
        w.todo.push_back(std::move(w.filling));
        ++s->waiting;
        w.filling = Batch{};
        if (!s->spare.empty()) {
            w.filling = std::move(s->spare.back());
            s->spare.pop_back();
        }
    }
    lk.unlock();
    s->work.notify_all();
}

bool SubWriters::failed() const
{
    std::lock_guard<std::mutex> lk(s->m);
    return s->any_failed;
}

SubFailure SubWriters::finish()
{
    end_block();
    s->stop();
    s->finished = true;
    long first = LONG_MAX;
    SubFailure fail = SUB_OK;
    for (auto& w : s->writers)
        if (w->fail != SUB_OK && w->fail_seq < first) {
            first = w->fail_seq;
            fail = w->fail;
        }
    for (DosFilePtr& f : s->sub) {
        if (f && dos_fclose(f.release()) != 0 && fail == SUB_OK) fail = SUB_WRITE;
    }
    return fail;
}
