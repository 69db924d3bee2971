#include "inputs.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"

namespace {

bool field_number(std::string_view text, double& v)
{
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size();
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

std::string whole_file(const std::string& dos_name, bool& found)
{
    DosFilePtr f(dos_fopen(dos_name, "r"));
    found = f != nullptr;
    std::string text;
    if (!f) return text;
    char b[1 << 14];
    std::size_t got;
    while ((got = dos_fread(b, 1, sizeof b, f.get())) > 0) text.append(b, got);
    return text;
}

// A "%lf" over text at pos: white space (and commas, when allowed) skipped.
bool scan_number(const std::string& text, std::size_t& pos, double& v, bool commas)
{
    std::size_t p = pos;
    while (p < text.size() && (std::isspace(static_cast<unsigned char>(text[p])) || (commas && text[p] == ','))) ++p;
    if (p >= text.size()) return false;
    const char* start = text.c_str() + p;
    char* end = nullptr;
    v = std::strtod(start, &end);
    if (end == start) return false;
    pos = p + static_cast<std::size_t>(end - start);
    return true;
}

// Records of a code character and two or three numbers; "S" starts a line.
std::vector<Polyline> read_lines(const std::string& dos_name, bool first_starts)
{
    bool found = false;
    const std::string text = whole_file(dos_name, found);
    std::vector<Polyline> lines;
    std::size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[pos++]);
        if (!std::isupper(c) && !std::isspace(c)) break;
        double x, y, z;
        std::size_t p = pos;
        if (!scan_number(text, p, x, false)) continue;
        if (!scan_number(text, p, y, true)) y = 0;
        else if (first_starts == false) scan_number(text, p, z, true);
        pos = p;
        if (c == 'S' || (first && first_starts) || lines.empty()) lines.emplace_back();
        first = false;
        lines.back().push_back({x, y});
    }
    return lines;
}

} // namespace

SurveyIndex read_survey_index(const std::string& dos_name)
{
    DosFilePtr f(dos_fopen(dos_name, "r"));
    if (!f) fatal_err("Unable to open file " + dos_host_path(dos_name));
    SurveyIndex s;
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
    return s;
}

bool survey_at(const SurveyIndex& s, double x, double y)
{
    return std::binary_search(s.xy.begin(), s.xy.end(), std::make_pair(x, y));
}

std::vector<Polyline> read_breaklines(const std::string& dos_name) { return read_lines(dos_name, false); }

std::vector<Polyline> read_boundary(const std::string& dos_name) { return read_lines(dos_name, true); }

bool is_closed(const Polyline& line)
{
    return line.size() >= 4 && line.front().x == line.back().x && line.front().y == line.back().y;
}
