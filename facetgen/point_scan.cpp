// The point data file read on several threads (see point_scan.h).
#include "point_scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "dos_file.h"

namespace {

// Blocks of a size fixed by the file's length and the threads, so that the
// lines a block holds do not depend on the host: BLOCK_BYTES, small enough
// that a file of a few ten thousand points still gives every thread work,
// or for a long file up to LONG_BLOCK_BYTES, so that the work each block
// costs this thread (handing it over, adding up its part, a split's run for
// every window) is spread over more lines: at 10 000 000 points and 2000
// windows a block of BLOCK_BYTES has a line or two for each window, and the
// split took a second longer.
constexpr std::size_t BLOCK_BYTES = 64 * 1024;
constexpr std::size_t LONG_BLOCK_BYTES = 512 * 1024;
// The blocks parsed on the calling thread before the threads start (a
// file of a few thousand points is read before threads would be running).
constexpr std::size_t SERIAL_BLOCKS = 3;
// Blocks of BLOCK_BYTES in flight per thread before the reader waits;
// larger blocks as many as hold the same bytes, one at least.
constexpr std::size_t AHEAD = 3;

std::size_t block_bytes(long file_bytes, int jobs)
{
    const long share = file_bytes / (8L * std::max(jobs, 1));
    return std::clamp(share > 0 ? static_cast<std::size_t>(share) : BLOCK_BYTES, BLOCK_BYTES, LONG_BLOCK_BYTES);
}

struct Block {
    // Whole lines (the last may lack its line feed): the first len bytes of
    // room of the block's own, which it keeps from one use to the next, so
    // that the file is read straight into it.
    std::unique_ptr<char[]> bytes;
    std::size_t room = 0, len = 0;
    void make_room(std::size_t n)
    {
        if (room >= n) return;
        bytes.reset(new char[n]);
        room = n;
    }
    std::vector<ScanLine> lines;
    std::string text;               // what prep made of them
    std::shared_ptr<WindowRuns> grouped;   // the same by window, with runs
    std::unique_ptr<ScanPart> part;     // with a fold
    std::vector<std::size_t> bad;       // with a fold: the lines not good
    // The scan's own work, for the worker that takes the block.
    const std::function<void(ScanLine&, std::string&)>* prep = nullptr;
    const ScanRuns* runs = nullptr;
    bool done = false;
};

// The block's texts by window, each window's in file order.
void group_block(Block& b, int windows)
{
    b.grouped = std::make_shared<WindowRuns>();
    std::vector<std::size_t>& end = b.grouped->end;
    end.assign(static_cast<std::size_t>(windows) + 1, 0);
    for (const ScanLine& l : b.lines)
        if (l.text_len) end[static_cast<std::size_t>(l.window) + 1] += l.text_len;
    for (std::size_t w = 0; w < static_cast<std::size_t>(windows); ++w) end[w + 1] += end[w];
    std::string& grouped = b.grouped->text;
    grouped.resize(b.text.size());
    for (const ScanLine& l : b.lines) {
        if (!l.text_len) continue;
        std::size_t& at = end[static_cast<std::size_t>(l.window)];
        std::memcpy(&grouped[at], &b.text[l.text_at], l.text_len);
        at += l.text_len;
    }
    // Each window's start moved on to its end; the last is the total.
    end.pop_back();
}

// The lines of a block, as the line reader cuts them.
void parse_block(Block& b, const std::function<void(ScanLine&, std::string&)>& prep, const ScanRuns* runs)
{
    ScanPart* part = b.part.get();
    const char* c = b.bytes.get();
    const char* const end = c + b.len;
    while (c < end) {
        const char* nl = static_cast<const char*>(std::memchr(c, '\n', static_cast<std::size_t>(end - c)));
        const char* stop = nl ? nl : end;
        std::size_t n = static_cast<std::size_t>(stop - c);
        if (nl && n > 0 && c[n - 1] == '\r') --n;
        std::size_t len = n < static_cast<std::size_t>(LINE_LIMIT) ? n : static_cast<std::size_t>(LINE_LIMIT);
        if (const void* nul = std::memchr(c, '\0', len)) len = static_cast<std::size_t>(static_cast<const char*>(nul) - c);
        ScanLine& l = b.lines.emplace_back();
        l.kind = parse_pnt_line(std::string_view(c, len), l.p);
        if (l.kind == LINE_GOOD) {
            l.text_at = b.text.size();
            prep(l, b.text);
            l.text_len = b.text.size() - l.text_at;
            if (part) part->add(l);
        } else if (part) {
            b.bad.push_back(b.lines.size() - 1);
        }
        c = nl ? nl + 1 : end;
    }
    if (runs) group_block(b, runs->windows);
}

// The scans' worker threads: started by the first scan that needs them
// and kept, idle, for the next (a run reads its point file twice, and
// starting a thread takes as long as parsing a block), until scan_end.
struct ScanWorkers {
    std::mutex m;
    std::condition_variable work;    // a block to parse, or closing
    std::condition_variable ready;   // a block parsed
    std::deque<Block*> todo;
    std::vector<std::thread> threads;
    int started = 0;
    bool closing = false;

    void run()
    {
        for (;;) {
            Block* b;
            {
                std::unique_lock<std::mutex> lk(m);
                work.wait(lk, [&] { return closing || !todo.empty(); });
                if (todo.empty()) return;
                b = todo.front();
                todo.pop_front();
            }
            parse_block(*b, *b->prep, b->runs);
            {
                std::lock_guard<std::mutex> lk(m);
                b->done = true;
            }
            ready.notify_all();
        }
    }

    // At least n threads running; false when none could be started.
    bool start(int n)
    {
        while (started < n) {
            try {
                threads.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
            ++started;
        }
        return started > 0;
    }
};

ScanWorkers& scan_workers()
{
    // Outlives the exit handlers: a run that ends in a fatal error exits
    // with the threads still waiting.
    static ScanWorkers* w = new ScanWorkers;
    return *w;
}

} // namespace

void scan_end()
{
    ScanWorkers& w = scan_workers();
    {
        std::lock_guard<std::mutex> lk(w.m);
        w.closing = true;
    }
    w.work.notify_all();
    for (std::thread& t : w.threads) t.join();
    std::lock_guard<std::mutex> lk(w.m);
    w.threads.clear();
    w.started = 0;
    w.closing = false;
}

bool scan_points(const std::string& dosname, int jobs, const std::function<void(ScanLine&, std::string& text)>& prep,
                 const std::function<void(const ScanLine&, std::string_view text)>& take, const ScanRuns* runs,
                 const ScanFold* fold, long* lines)
{
    DosFilePtr f(dos_fopen(dosname, "rb"));
    if (!f) return false;
    // A file longer than the serial blocks has the threads started at once.
    bool serial = true;
    std::size_t block = BLOCK_BYTES;
    if (dos_fseek(f.get(), 0, SEEK_END) == 0) {
        const long length = dos_ftell(f.get());
        serial = length <= static_cast<long>(SERIAL_BLOCKS * BLOCK_BYTES);
        block = block_bytes(length, jobs);
        if (dos_fseek(f.get(), 0, SEEK_SET) != 0) return false;
    }
    const std::size_t ahead = std::max<std::size_t>(1, AHEAD * BLOCK_BYTES / block);

    ScanWorkers& w = scan_workers();
    // A small file is parsed here, the first blocks of a file that turns
    // out longer too, and the workers take blocks only when the file goes
    // on beyond them: a small file is read sooner than threads are started
    // for it. Where no thread can be started, every block is parsed here.
    bool parallel = false;
    bool alone = false;

    std::deque<std::unique_ptr<Block>> order;
    // Blocks taken are used again with the room they have: fresh ones of
    // this size would come from the host's page mapping every time.
    std::vector<std::unique_ptr<Block>> spare;
    auto fresh = [&] {
        if (spare.empty()) return std::make_unique<Block>();
        std::unique_ptr<Block> b = std::move(spare.back());
        spare.pop_back();
        b->len = 0;
        b->lines.clear();
        b->text.clear();
        b->grouped.reset();
        b->bad.clear();
        b->done = false;
        return b;
    };
    auto parse_here = [&](std::unique_ptr<Block> b) {
        parse_block(*b, prep, runs);
        b->done = true;
        order.push_back(std::move(b));
    };
    long line = 0;
    auto finish_front = [&] {
        Block* b = order.front().get();
        if (parallel) {
            std::unique_lock<std::mutex> lk(w.m);
            w.ready.wait(lk, [&] { return b->done; });
        }
        if (fold) {
            for (std::size_t i : b->bad) {
                ScanLine& l = b->lines[i];
                l.line = line + static_cast<long>(i) + 1;
                take(l, std::string_view());
            }
            line += static_cast<long>(b->lines.size());
            fold->merge(*b->part);
            b->part.reset();
        } else {
            for (ScanLine& l : b->lines) {
                l.line = ++line;
                take(l, runs ? std::string_view() : std::string_view(b->text).substr(l.text_at, l.text_len));
            }
        }
        if (runs) runs->block(std::move(b->grouped));
        spare.push_back(std::move(order.front()));
        order.pop_front();
    };
    std::size_t handed = 0;
    auto hand = [&](std::unique_ptr<Block> b) {
        if (fold) b->part = fold->make();
        if (!parallel) {
            if (alone || (serial && handed++ < SERIAL_BLOCKS)) {
                parse_here(std::move(b));
                finish_front();
                return;
            }
            {
                std::lock_guard<std::mutex> lk(w.m);
                parallel = w.start(jobs);
            }
            if (!parallel) {
                alone = true;
                parse_here(std::move(b));
                finish_front();
                return;
            }
        }
        b->prep = &prep;
        b->runs = runs;
        {
            std::lock_guard<std::mutex> lk(w.m);
            w.todo.push_back(b.get());
            order.push_back(std::move(b));
        }
        w.work.notify_one();
        while (order.size() > ahead * static_cast<std::size_t>(jobs)) finish_front();
    };

    // What a read leaves after its last line feed (no line feed, then)
    // starts the next block.
    std::string carry;
    for (;;) {
        auto b = fresh();
        const std::size_t from = carry.size();
        b->make_room(from + block);
        std::memcpy(b->bytes.get(), carry.data(), from);
        const std::size_t got = dos_fread(b->bytes.get() + from, 1, block, f.get());
        const std::size_t have = from + got;
        if (got == 0) {
            b->len = have;
            if (have) hand(std::move(b));
            break;
        }
        std::size_t cut = have;
        while (cut > from && b->bytes[cut - 1] != '\n') --cut;
        if (cut == from) {
            carry.append(b->bytes.get() + from, got);
            spare.push_back(std::move(b));
            continue;
        }
        carry.assign(b->bytes.get() + cut, have - cut);
        b->len = cut;
        hand(std::move(b));
    }
    while (!order.empty()) finish_front();
    if (lines) *lines = line;
    return true;
}
