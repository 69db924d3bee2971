// Point files of the usual survey exports into the suite's point file (see points.h).
#include "points.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

// Turns a text file of survey points into numbered "<n> <x> <y> <z>" lines. Each line is split
// into fields, and the column order is settled once: from the caller's text, else from a header's
// names, else from the field count of the first data line. That PointOrder then gives the field
// index of every coordinate for the rest of the file. Lines that do not fit are counted in the
// PointScan and left out, while the run goes on. Coordinates stay strings throughout, so no
// rounding can occur.
std::string upper(std::string s)
{
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a byte above 0x7F gives where char is signed.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s)
{
    std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Fields of a line: comma-separated when it holds a comma, else by white space.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    if (line.find(',') != std::string::npos) {
        std::size_t at = 0;
        for (;;) {
            std::size_t c = line.find(',', at);
            // Empty fields are kept, so "7,,5" gives three fields and later columns hold their
            // index. The text after the last comma is pushed too, before the loop ends.
            out.push_back(trim(line.substr(at, c == std::string::npos ? std::string::npos : c - at)));
            if (c == std::string::npos) break;
            at = c + 1;
        }
        return out;
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // Runs of blanks count as one separator here, so no empty field arises and a blank line
        // gives an empty list.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// An optional sign, digits and at most one point, at least one digit.
bool is_number(const std::string& s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    int digits = 0, points = 0;
    for (; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) ++digits;
        else if (s[i] == '.') ++points;
        else return false;
    }
    // "-.5" and "12." pass; "." has no digit and "1e5" has a letter, so both fail.
    return digits > 0 && points <= 1;
}

// The letter a header's column name stands for, or 0.
char column_letter(const std::string& name)
{
    std::string n = upper(trim(name));
    // Quotes go after the trim, so a quoted "Northing" from a spreadsheet export matches NORTHING.
    n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return c == '"' || c == '\''; }), n.end());
    static const std::pair<const char*, char> names[] = {
        {"P", 'P'}, {"PT", 'P'}, {"PNT", 'P'}, {"POINT", 'P'}, {"ID", 'P'}, {"NAME", 'P'},
        {"NO", 'P'}, {"NUMBER", 'P'}, {"PT#", 'P'}, {"POINT#", 'P'},
        {"N", 'N'}, {"NORTH", 'N'}, {"NORTHING", 'N'}, {"Y", 'N'},
        {"E", 'E'}, {"EAST", 'E'}, {"EASTING", 'E'}, {"X", 'E'},
        {"Z", 'Z'}, {"ELEV", 'Z'}, {"ELEVATION", 'Z'}, {"HEIGHT", 'Z'}, {"H", 'Z'}, {"ALT", 'Z'},
        {"D", 'D'}, {"DESC", 'D'}, {"DESCRIPTION", 'D'}, {"CODE", 'D'}, {"NOTE", 'D'},
    };
    for (const auto& [k, v] : names)
        if (n == k) return v;
    return 0;
}

// An order from a header's names, or "" when they do not name one.
std::string order_of_header(const std::vector<std::string>& fields)
{
    std::string letters;
    for (const std::string& f : fields) {
        char c = column_letter(f);
        // One unknown name gives up the whole order, since a guess could swap columns.
        if (!c) return "";
        letters += c;
    }
    while (!letters.empty() && letters.back() == 'D') letters.pop_back();
    // Point, Northing, Easting, Elevation, Code gives PNEZD and, with the trailing D dropped,
    // PNEZ. X, Y, Z gives ENZ.
    if (letters == "PNEZ" || letters == "PENZ" || letters == "NEZ" || letters == "ENZ") return letters;
    return "";
}

}  // namespace

bool parse_order(const std::string& text, PointOrder& order, std::string& why)
{
    std::string o = upper(text);
    std::string core = o;
    // Only one D is taken off, so "PNEZDD" is refused. The name stored below keeps its D, while
    // fields counts the core alone.
    if (!core.empty() && core.back() == 'D') core.pop_back();
    static const char* known[] = {"PNEZ", "PENZ", "NEZ", "ENZ", "XYZ"};
    bool ok = false;
    for (const char* k : known) ok = ok || core == k;
    if (!ok) {
        why = "unknown column order \"" + text + "\": use PNEZ, PENZ, NEZ, ENZ or XYZ, with an optional trailing D";
        return false;
    }
    order = PointOrder{};
    order.name = o;
    order.fields = static_cast<int>(core.size());
    // For PNEZ this sets n = 1, e = 2 and z = 3; P gets no index because the point name is not
    // used. Every known order holds all three coordinates, so none stays -1.
    for (int i = 0; i < order.fields; ++i) {
        char c = core[static_cast<std::size_t>(i)];
        if (c == 'E' || c == 'X') order.e = i;
        if (c == 'N' || c == 'Y') order.n = i;
        if (c == 'Z') order.z = i;
    }
    return true;
}

bool convert_points(const std::string& src, const std::string& dst, const std::string& order_text,
                    PointScan& scan, std::string& why)
{
    // Binary mode leaves the CR of CR LF files in the line; split removes it as white space.
    std::ifstream in(src, std::ios::binary);
    if (!in) {
        why = "cannot read the point file " + src;
        return false;
    }
    std::ofstream out(dst, std::ios::binary | std::ios::trunc);
    if (!out) {
        why = "cannot write " + dst;
        return false;
    }
    PointOrder order;
    bool have_order = false;
    if (!order_text.empty()) {
        if (!parse_order(order_text, order, why)) return false;
        have_order = true;
    }
    scan = PointScan{};
    std::string line;
    bool first_content = true;
    auto skip = [&](const std::string& reason) {
        // Tested before the count goes up, so only the first reason is kept.
        if (scan.bad == 0) scan.first_bad_reason = reason;
        ++scan.bad;
        if (scan.bad_lines.size() < 20) scan.bad_lines.push_back(scan.lines);
    };
    while (std::getline(in, line)) {
        ++scan.lines;
        std::vector<std::string> f = split(line);
        if (f.empty() || (f.size() == 1 && f[0].empty())) continue;
        if (first_content) {
            first_content = false;
            bool numeric = false;
            for (const std::string& s : f) numeric = numeric || is_number(s);
            std::string named = order_of_header(f);
            // A first line without any number is taken as a header even when its names give no
            // order. An order given by the caller wins over the header's names.
            if (!named.empty() || !numeric) {
                scan.header = true;
                if (!have_order && !named.empty()) {
                    parse_order(named, order, why);
                    have_order = true;
                }
                continue;
            }
        }
        if (!have_order) {
            // Decided by the first data line and kept for the whole file: after a four-field line,
            // a line with three fields is skipped as too short.
            parse_order(f.size() >= 4 ? "PENZ" : "ENZ", order, why);
            have_order = true;
        }
        // This check keeps the three indexes below within f. Extra fields are allowed and ignored.
        if (static_cast<int>(f.size()) < order.fields) {
            skip("fewer fields than the order " + order.name + " needs");
            continue;
        }
        const std::string& e = f[static_cast<std::size_t>(order.e)];
        const std::string& n = f[static_cast<std::size_t>(order.n)];
        const std::string& z = f[static_cast<std::size_t>(order.z)];
        if (!is_number(e) || !is_number(n) || !is_number(z)) {
            skip("a coordinate that is not a plain decimal number");
            continue;
        }
        ++scan.points;
        // The number written is the running count of accepted points, not the file's own name or
        // number, so it has no gaps where lines were skipped.
        out << scan.points << ' ' << e << ' ' << n << ' ' << z << '\n';
    }
    scan.order = have_order ? order.name : "";
    // Closing flushes what is still buffered, so a late write error, such as a full disk, shows in
    // the test that follows.
    out.close();
    if (!out) {
        why = "cannot write " + dst;
        return false;
    }
    return true;
}
