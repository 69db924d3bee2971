/*
 * Settles the thread count and carries a worker's fatal error to the program's thread:
 * throw_worker_stop, set as the stop hook, unwinds the worker with a WorkerStop, from which
 * raise_worker_stop ends the program.
 */
#include "jobs.h"

#include "dos_inject.h"
#include "fatal.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

int job_count(const std::string& option_text)
{
    if (inject_armed()) return 1;
    auto count = [](const char* text) {
        char* end = nullptr;
        long v = std::strtol(text, &end, 10);
        // 0 stands for no usable count: "8" gives 8, while "", "8x" and "300" pass to the next
        // source.
        return end != text && *end == '\0' && v >= 1 && v <= 256 ? static_cast<int>(v) : 0;
    };
    if (int n = count(option_text.c_str())) return n;
    if (const char* env = std::getenv("DTM_JOBS"))
        if (int n = count(env)) return n;
    unsigned host = std::thread::hardware_concurrency();
    return host == 0 ? 1 : static_cast<int>(std::min(host, 64u));
}

void throw_worker_stop(const std::string& message, int code, bool from_fatal_err)
{
    throw WorkerStop{message, code, from_fatal_err};
}

void raise_worker_stop(const WorkerStop& s)
{
    if (s.from_fatal_err) fatal_err(s.message);
    lib_stop(s.message, s.code);
}
