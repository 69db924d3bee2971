// Decimal text of the point files (see numtext.h).
#include "numtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

char* put_lf(char* out, double v)
{
    if (!std::isfinite(v)) {
        // Never met in the files; printf spells these its own way.
        int n = std::snprintf(out, LF_TEXT_MAX, "%lf", v);
        return out + (n > 0 ? n : 0);
    }
    // Shortest-digits conversion with a fixed precision rounds the exact
    // binary value to six decimals, ties to even, as printf does.
    auto r = std::to_chars(out, out + LF_TEXT_MAX, v, std::chars_format::fixed, 6);
    return r.ptr;
}

double scan_decimal(std::string_view text)
{
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) return std::strtod(std::string(text).c_str(), nullptr);
    if (r.ec != std::errc()) return 0;
    return v;
}
