// Runs a program several times and reports its wall time and peak memory.
//
//   runstat [-n REPS] [-C DIR] [-e NAME=VALUE]... -- PROGRAM ARGS...
//
// Each run is a child with standard input and output on /dev/null (so the
// programs draw no screen and never wait for RETURN); its standard error
// goes to ours. Prints one line:
//
//   wall_ms_median wall_ms_min peak_rss_kb exit_code cpu_ms_median
//
// Peak memory is the largest resident set of the run, its waited-for
// children included (wait4 reports the maximum over the whole tree, so for
// dtmbuild it covers facetgen and seamjoin). The exit code is the last
// run's; a run ended by a signal reports 128 + the signal. CPU time is user
// plus system time of the run's whole tree, which a machine busy with other
// work disturbs less than the wall time. Every run starts with the
// written pages of the ones before it on the disk.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    int reps = 5;
    const char* dir = nullptr;
    std::vector<std::string> envs;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--")) { ++i; break; }
        if (!std::strcmp(argv[i], "-n") && i + 1 < argc) reps = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "-C") && i + 1 < argc) dir = argv[++i];
        else if (!std::strcmp(argv[i], "-e") && i + 1 < argc) envs.push_back(argv[++i]);
        else { std::fprintf(stderr, "runstat: unknown option %s\n", argv[i]); return 2; }
    }
    if (i >= argc || reps < 1) {
        std::fprintf(stderr, "usage: runstat [-n REPS] [-C DIR] [-e NAME=VALUE]... -- PROGRAM ARGS...\n");
        return 2;
    }
    char** child_argv = argv + i;

    std::vector<double> walls, cpus;
    long peak = 0;
    int code = 0;
    for (int r = 0; r < reps; ++r) {
        // What earlier runs (or the set-up) wrote goes to the disk first,
        // untimed: a run that starts behind a backlog of another's written
        // pages is slowed by its write-back, and at millions of points one
        // run writes gigabytes.
        sync();
        timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        pid_t pid = fork();
        if (pid < 0) { std::perror("runstat: fork"); return 2; }
        if (pid == 0) {
            int null_fd = open("/dev/null", O_RDWR);
            if (null_fd >= 0) {
                dup2(null_fd, 0);
                dup2(null_fd, 1);
            }
            for (auto& e : envs) putenv(e.data());
            if (dir && chdir(dir) != 0) { std::perror("runstat: chdir"); _exit(127); }
            execv(child_argv[0], child_argv);
            std::perror("runstat: exec");
            _exit(127);
        }
        int status = 0;
        rusage ru{};
        while (wait4(pid, &status, 0, &ru) < 0) {
            if (errno != EINTR) { std::perror("runstat: wait4"); return 2; }
        }
        clock_gettime(CLOCK_MONOTONIC, &t1);
        walls.push_back((t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6);
        cpus.push_back((ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                       (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
        peak = std::max(peak, ru.ru_maxrss);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("%.2f %.2f %ld %d %.2f\n", median(walls), *std::min_element(walls.begin(), walls.end()), peak, code,
                median(cpus));
    return 0;
}
