#include "inputs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"

namespace {

bool field_number(const std::string& text, double& v)
{
    if (text.empty()) return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// "%lf" and back: the double a strip file carries for v.
double six_decimals(double v)
{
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
        std::vector<std::string> fields;
        std::string cur;
        for (long i = 0; i <= len; ++i) {
            const char c = i < len ? line[i] : ' ';
            if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
                if (!cur.empty()) fields.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        double x, y;
        if (fields.size() < 4 || !field_number(fields[1], x) || !field_number(fields[2], y)) continue;
        s.xy.push_back({x, y});
        s.xy.push_back({six_decimals(x), six_decimals(y)});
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
