// The command lines of the newer programs (see progargs.h).
#include "progargs.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool wants_help(int argc, char** argv)
{
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0) return true;
    return false;
}

bool arg_number(const char* text, double& v)
{
    // strtod would also take "inf", "nan", hexadecimal and leading blanks.
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isdigit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
    }
    if (!*text) return false;
    char* end = nullptr;
    double x = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(x)) return false;
    v = x;
    return true;
}
