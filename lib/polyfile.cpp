// The polyline files (see polyfile.h).
#include "polyfile.h"

#include <cstdio>
#include <utility>

#include "dos_file.h"
#include "runlog.h"

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_blank(int c) { return c == ' ' || c == '\t'; }

// The first line holds column names: letters and no digit, and more than
// a code letter standing alone ("S" on a line of its own is a code whose
// numbers follow on the next line).
std::size_t column_names(const std::string& t)
{
    std::size_t end = t.find('\n');
    if (end == std::string::npos) end = t.size();
    int letters = 0, others = 0;
    for (std::size_t i = 0; i < end; ++i) {
        int c = static_cast<unsigned char>(t[i]);
        if (is_digit(c)) return 0;
        if (is_letter(c)) ++letters;
        else if (!is_white(c)) ++others;
    }
    return letters > 0 && letters + others > 1 ? end : 0;
}

long line_at(PolyReader& r, std::size_t pos)
{
    const std::string& t = r.in.text;
    if (pos > t.size()) pos = t.size();
    for (; r.counted < pos; ++r.counted)
        if (t[r.counted] == '\n') ++r.line;
    return r.line;
}

void skip(PolyReader& r, std::string reason, std::size_t pos)
{
    r.skips.push_back(PolySkip{std::move(reason), line_at(r, pos)});
}

// Before a number: white space and at most one comma (fault file; "%lf"
// skips white space of any kind, line ends included).
void fault_sep(TextScan& in)
{
    std::size_t at = in.pos;
    while (at < in.text.size() && is_white(static_cast<unsigned char>(in.text[at]))) ++at;
    if (at < in.text.size() && in.text[at] == ',') in.pos = at + 1;
}

// Before a boundary number: one comma with blanks around it, or blanks
// alone when a number follows on the same line. Otherwise nothing is
// taken, so that "%lf" goes on as it always read.
void bnd_sep(TextScan& in, bool need)
{
    const std::string& t = in.text;
    std::size_t at = in.pos;
    while (at < t.size() && is_blank(static_cast<unsigned char>(t[at]))) ++at;
    if (at < t.size() && t[at] == ',') {
        in.pos = at + 1;
        return;
    }
    if (need && at > in.pos && at < t.size() && !is_white(static_cast<unsigned char>(t[at]))) in.pos = at;
}

// x, y: the count of numbers read (0 to 2). The old "%lf,%lf" wanted the
// comma at once after x; blanks before it, or blanks alone, serve as well.
int read_xy(TextScan& in, PolyVertex& v)
{
    double x, y;
    bnd_sep(in, false);
    if (ts_lf(in, x) != 1) return 0;
    std::size_t after_x = in.pos;
    bnd_sep(in, true);
    if (in.pos == after_x) return 1;
    if (ts_lf(in, y) != 1) return 1;
    v.x = x;
    v.y = y;
    v.z = 0;
    return 2;
}

std::string code_text(int c)
{
    if (c >= 0x21 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(c & 0xff));
    return hex;
}

void end_at(PolyReader& r, int c)
{
    r.ended = true;
    if (c != EOF) skip(r, "reading ended: " + code_text(c) + " where a record code was expected", r.in.pos - 1);
}

// The next record code (an upper-case letter, or white space standing for
// one) and where it stands; false, the reading ended, at anything else.
bool record_code(PolyReader& r, int& c, std::size_t& at)
{
    c = ts_getc(r.in);
    if (!is_upper(c) && !is_white(c)) {
        end_at(r, c);
        return false;
    }
    at = r.in.pos - 1;
    return true;
}

bool next_fault(PolyReader& r, PolyVertex& v)
{
    for (;;) {
        int c;
        std::size_t code_at;
        if (!record_code(r, c, code_at)) return false;
        double xyz[3] = {0, 0, 0};
        int got = 0;
        while (got < 3) {
            fault_sep(r.in);
            if (ts_lf(r.in, xyz[got]) != 1) break;
            ++got;
        }
        if (got == 0) {
            if (is_upper(c)) skip(r, "record code without a number", code_at);
            continue;
        }
        v.x = xyz[0];
        v.y = xyz[1];
        v.z = xyz[2];
        // A code that is a line end stands on the line before its numbers.
        v.line = line_at(r, is_white(c) ? code_at + 1 : code_at);
        v.starts = c == 'S' || !r.any;
        r.any = true;
        return true;
    }
}

bool next_boundary(PolyReader& r, PolyVertex& v)
{
    if (!r.any) {
        r.any = true;
        int c = ts_getc(r.in);
        std::size_t code_at = r.in.pos - 1;
        if (c == EOF) {
            r.ended = true;
            return false;
        }
        if (read_xy(r.in, v) < 2) {
            skip(r, "first record unreadable: no boundary", code_at);
            r.ended = true;
            return false;
        }
        v.line = line_at(r, code_at);
        v.starts = true;
        return true;
    }
    for (;;) {
        int c;
        std::size_t code_at;
        if (!record_code(r, c, code_at)) return false;
        int got = read_xy(r.in, v);
        if (got < 2) {
            if (got == 1 || is_upper(c)) skip(r, "record without two numbers", code_at);
            continue;
        }
        v.line = line_at(r, is_white(c) ? code_at + 1 : code_at);
        v.starts = c == 'S';
        return true;
    }
}

} // namespace

PolyReader poly_text(std::string text, PolyKind kind)
{
    PolyReader r;
    r.kind = kind;
    r.in.text = std::move(text);
    if (std::size_t end = column_names(r.in.text)) {
        skip(r, "column names", 0);
        // The fault file's line end after the names serves as the next
        // code; the boundary file's first record starts on the next line.
        r.in.pos = kind == POLY_FAULT ? end : end + 1;
    }
    return r;
}

PolyReader poly_stream(DosFile* f, PolyKind kind) { return poly_text(scan_stream(f).text, kind); }

bool poly_next(PolyReader& r, PolyVertex& v)
{
    if (r.ended) return false;
    return r.kind == POLY_FAULT ? next_fault(r, v) : next_boundary(r, v);
}

void log_poly_skips(const PolyReader& r, const std::string& file)
{
    for (const PolySkip& s : r.skips) log_skip(file, s.reason, s.line);
}

bool read_poly_file(const std::string& dosname, PolyKind kind, std::vector<Polyline>& out, bool skips_to_log)
{
    out.clear();
    PolyReader r;
    {
        DosFilePtr f(dos_fopen(dosname, "r"));
        if (!f) return false;
        r = poly_stream(f.get(), kind);
    }
    PolyVertex v;
    while (poly_next(r, v)) {
        if (v.starts || out.empty()) out.emplace_back();
        out.back().push_back(v);
    }
    if (skips_to_log) log_poly_skips(r, dosname);
    return true;
}
