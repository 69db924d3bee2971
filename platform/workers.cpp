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

} // namespace

std::vector<int> run_in_children(int n, int width, const std::function<void(int)>& task)
{
    std::vector<int> codes(n, 0);
    std::map<pid_t, int> running;   // child -> its task
    std::fflush(stdout);
    std::fflush(stderr);
    auto reap_one = [&] {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) return false;
        auto it = running.find(pid);
        if (it != running.end()) {
            codes[it->second] = code_of(status);
            running.erase(it);
        }
        return true;
    };
    for (int k = 0; k < n; ++k) {
        while (static_cast<int>(running.size()) >= (width < 1 ? 1 : width))
            if (!reap_one()) break;
        pid_t pid = ::fork();
        if (pid == 0) {
            task(k);
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(0);
        }
        if (pid < 0) {
            task(k);
            continue;
        }
        running[pid] = k;
    }
    while (!running.empty())
        if (!reap_one()) break;
    return codes;
}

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
    while (!c.running.empty()) {
        int status = 0;
        pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) break;
        auto it = c.running.find(pid);
        if (it != c.running.end()) {
            codes[it->second] = code_of(status);
            c.running.erase(it);
        }
    }
}
