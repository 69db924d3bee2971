// Progress lines to the descriptor named by DOS_PROGRESS_FD (see progress.h).
#include "progress.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// The lock guards every field and is held through the write, so lines from several threads do not
// mix.
struct Channel {
    std::mutex lock;
    bool looked = false;
    int fd = -1;            // -1: nobody asked, or the channel broke
    std::string stage;      // the stage of the last line written
    long long step = -1;    // its per-mille
};
Channel chan;

int channel_fd()
{
    // The environment is consulted once; later changes to the variable have no effect.
    if (!chan.looked) {
        chan.looked = true;
        const char* v = std::getenv("DOS_PROGRESS_FD");
        if (v && *v) {
            char* end = nullptr;
            long fd = std::strtol(v, &end, 10);
            // The whole value must be a number above the standard streams: "10" is taken, "10x"
            // and "2" are not.
            if (*end == '\0' && fd > 2 && fd < 1024) chan.fd = static_cast<int>(fd);
        }
    }
    return chan.fd;
}

}  // namespace

void progress(const char* stage, long long done, long long total)
{
    std::lock_guard<std::mutex> hold(chan.lock);
    int fd = channel_fd();
    if (fd < 0) return;
    if (total < 1) total = 1;
    if (done > total) done = total;
    long long step = done * 1000 / total;
    // Skips calls that would not move the per-mille. With total 5000, done 10 and 14 both give 2,
    // so the second is dropped, and 15 gives 3. The final call always goes out.
    if (chan.stage == stage && step == chan.step && done != total) return;
    chan.stage = stage;
    chan.step = step;
    char line[128];
    int n = std::snprintf(line, sizeof line, "%.60s %lld %lld\n", stage, done, total);
    if (n <= 0) return;
    const char* p = line;
    std::size_t left = static_cast<std::size_t>(n);
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        // A failed write turns progress off for the rest of the run without disturbing the caller.
        if (w <= 0) { chan.fd = -1; return; }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
}
