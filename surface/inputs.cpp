#include "inputs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <cstdio>
#include <cstdlib>

#include "dos_file.h"

namespace {

bool field_number(std::string_view text, double& v)
{
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "nan" and "inf" read as numbers, but are no position; a NaN among the
    // positions would also break the order survey_at searches.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(v);
}

// The double a strip file carries for the text: the points reach their strip
// as "%lf" text, which changes only a value of more than six decimals.
double as_stored(std::string_view text, double v)
{
    const std::size_t dot = text.find('.');
    const bool plain = text.find_first_of("eE") == std::string_view::npos;
    if (plain && (dot == std::string_view::npos || text.size() - dot - 1 <= 6)) return v;
    char b[400];
    std::snprintf(b, sizeof b, "%f", v);
    return std::strtod(b, nullptr);
}

} // namespace

bool survey_index(const std::string& dos_name, SurveyIndex& s)
{
    s = SurveyIndex{};
    DosFilePtr f(dos_fopen(dos_name, "r"));
    if (!f) return false;
    const char* line;
    long len;
    while ((len = dos_fgetline(f.get(), &line)) >= 0) {
        // Fields 2 and 3 (x, y) of a line of at least four.
        std::string_view field[4];
        int n = 0;
        for (long i = 0; i < len && n < 4;) {
            auto sep = [&](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
            while (i < len && sep(line[i])) ++i;
            const long b = i;
            while (i < len && !sep(line[i])) ++i;
            if (i > b) field[n++] = std::string_view(line + b, static_cast<std::size_t>(i - b));
        }
        double x, y;
        if (n < 4 || !field_number(field[1], x) || !field_number(field[2], y)) continue;
        s.xy.push_back({x, y});
        const double sx = as_stored(field[1], x), sy = as_stored(field[2], y);
        if (sx != x || sy != y) s.xy.push_back({sx, sy});
    }
    std::sort(s.xy.begin(), s.xy.end());
    s.xy.erase(std::unique(s.xy.begin(), s.xy.end()), s.xy.end());
    return true;
}

bool survey_at(const SurveyIndex& s, double x, double y)
{
    return std::binary_search(s.xy.begin(), s.xy.end(), std::make_pair(x, y));
}

std::vector<Polyline> read_lines(const std::string& dos_name, PolyKind kind)
{
    std::vector<Polyline> lines;
    read_poly_file(dos_name, kind, lines);
    return lines;
}

bool is_closed(const Polyline& line)
{
    return line.size() >= 4 && line.front().x == line.back().x && line.front().y == line.back().y;
}
