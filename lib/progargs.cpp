// The command lines of the newer programs (see progargs.h).
#include "progargs.h"

#include "context.h"
#include "dos_sys.h"
#include "fatal.h"
#include "runlog.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

bool wants_help(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0) return true;
    return false;
}

void help_exit(int argc, char** argv, const char* text)
{
    if (!wants_help(argc, argv)) return;
    std::fputs(text, stdout);
    // Pushes the buffered help text out before dos_exit ends the program.
    std::fflush(stdout);
    dos_exit(0);
}

bool arg_number(const char* text, double& v)
{
    // strtod would also take "inf", "nan", hexadecimal and leading blanks.
    for (const char* p = text; *p; ++p) {
        // isdigit is undefined for negative values, which a plain char above 127 can have.
        unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isdigit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
    }
    // An empty text passes the loop, and strtod would leave end on its terminator, so it would be
    // taken as 0.
    if (!*text) return false;
    char* end = nullptr;
    double x = std::strtod(text, &end);
    // Text left over rejects "1e5-" and a lone "-"; the finite test rejects "1e999", which
    // overflows to infinity.
    if (*end != '\0' || !std::isfinite(x)) return false;
    v = x;
    return true;
}

ProjectContext begin_run(int argc, char** argv, const char* prog, const char* help, const char* usage,
                         int min_args, int max_args)
{
    help_exit(argc, argv, help);
    // Checked before argv[1] is used below, so min_args must be at least 1.
    if (argc - 1 < min_args || argc - 1 > max_args) fatal_err(usage);
    init_prog();
    ProjectContext ctx = make_context(argv[1]);
    log_begin(prog, ctx);
    return ctx;
}
