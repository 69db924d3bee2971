#include "command.h"
#include "screen.h"

#include <cctype>

namespace {
std::string lower_trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    std::string out;
    for (size_t i = a; i < b; ++i) out += static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return out;
}
} // namespace

int run_command(const std::string& cmdline)
{
    std::string cmd = lower_trim(cmdline);
    if (cmd == "cls") {
        scr_cls();
        return 0;
    }
    return -1;
}
