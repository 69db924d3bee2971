// Stands in for facetgen and seamjoin under dtmbuild's tests. Its role is
// the program name it was started with. It appends "role|argv0|argv1|..."
// to $FAKE_LOG; as facetgen it writes err.log ($FAKE_FG_STATUS) and the
// mesh header with $FAKE_STRIPS strips ($FAKE_HEADER_BYTES of it), as
// seamjoin err.log ($FAKE_SJ_STATUS); then it ends with $FAKE_FG_CODE or
// $FAKE_SJ_CODE.
//
// With $FAKE_WAIT=<role> that child waits instead to be interrupted: it
// writes its process id to $FAKE_READY and sleeps; with $FAKE_CATCH set it
// first installs a Ctrl-C handler that writes the abort status as the real
// programs do, else the signal's default action ends it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char* env(const char* name) { return std::getenv(name); }

void put_file(const std::string& path, const std::string& bytes)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}
std::string abort_path;

void on_intr(int)
{
    static const char text[] = "-1\r\nUser Abort";
    int fd = open(abort_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd >= 0) {
        ssize_t n = write(fd, text, sizeof text - 1);
        (void)n;
        close(fd);
    }
    _exit(0);
}
} // namespace

int main(int argc, char** argv)
{
    std::string role = std::strstr(argv[0], "facetgen") ? "facetgen" : "seamjoin";
    if (const char* log = env("FAKE_LOG")) {
        std::string line = role;
        for (int i = 0; i < argc; ++i) line += std::string("|") + argv[i];
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    std::string data = std::string(env("DOS_ROOT")) + "/qorv/data/";
    const char* status = env(role == "facetgen" ? "FAKE_FG_STATUS" : "FAKE_SJ_STATUS");
    if (status) put_file(data + "err.log", status);
    if (role == "facetgen" && env("FAKE_STRIPS") && argc > 1) {
        std::string hdr(58, '\0');
        int strips = std::atoi(env("FAKE_STRIPS"));
        hdr[16] = 0;   // xmax, ymax left 0: the axis does not matter here
        hdr[52] = static_cast<char>(strips & 0xff);
        hdr[53] = static_cast<char>((strips >> 8) & 0xff);
        std::size_t n = env("FAKE_HEADER_BYTES") ? std::strtoul(env("FAKE_HEADER_BYTES"), nullptr, 10) : 58;
        put_file(data + argv[1] + "msh.dta", hdr.substr(0, n));
    }
    if (const char* w = env("FAKE_WAIT"); w && role == w) {
        abort_path = data + "err.log";
        if (env("FAKE_CATCH")) std::signal(SIGINT, on_intr);
        if (const char* ready = env("FAKE_READY")) {
            put_file(std::string(ready) + ".new", std::to_string(getpid()));
            std::rename((std::string(ready) + ".new").c_str(), ready);
        }
        for (int i = 0; i < 200; ++i) usleep(50000);
        return 9;   // not interrupted
    }
    const char* code = env(role == "facetgen" ? "FAKE_FG_CODE" : "FAKE_SJ_CODE");
    return code ? std::atoi(code) : 0;
}
