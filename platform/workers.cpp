// Child processes for independent tasks (see workers.h).
#include "workers.h"

#include <cstdio>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace {

int code_of(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Waits for one child; a child of this set gets its task's code. False
// when there is no child left to wait for.
bool reap_one(Children& c, std::vector<int>& codes)
{
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) return false;
    auto it = c.running.find(pid);
    if (it != c.running.end()) {
        codes[it->second] = code_of(status);
        c.running.erase(it);
    }
    return true;
}

} // namespace

void spawn(Children& c, int k, const std::function<void(int)>& task)
{
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid == 0) {
        task(k);
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    if (pid < 0) {
        task(k);
        return;
    }
    c.running[pid] = k;
}

void finish(Children& c, std::vector<int>& codes)
{
    while (!c.running.empty())
        if (!reap_one(c, codes)) break;
}
