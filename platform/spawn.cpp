#include "dos_path.h"
#include "dos_sys.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
void set_dos_errno(int e);

// Host failures map onto the codes DOS's spawn reports.
static int doserr_of(int e)
{
    switch (e) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: return 2;
    case ENOMEM: case E2BIG: return 8;
    case EACCES: case EPERM: case ENOEXEC: return 12;
    case EFAULT: return 7;
    default: return 22;
    }
}

int dos_spawn(const std::string& dosprog, const std::vector<std::string>& argv)
{
    std::string host = dos_program_path(dosprog);
    if (host.empty() || ::access(host.c_str(), X_OK) != 0) {
        set_dos_errno(doserr_of(host.empty() ? ENOENT : errno));
        errno = host.empty() ? ENOENT : errno;
        return -1;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    std::fflush(stdout);
    int r = posix_spawn(&pid, host.c_str(), nullptr, nullptr, args.data(), environ);
    if (r != 0) {
        errno = r;
        set_dos_errno(doserr_of(r));
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            set_dos_errno(22);
            return -1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 3;   // ended by a signal: as an abnormal termination
}
