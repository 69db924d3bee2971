// Character-level reading of small text inputs (see textscan.h).
#include "textscan.h"

#include <charconv>
#include <cstdio>

#include "dos_file.h"

TextScan scan_stream(DosFile* f)
{
    TextScan s;
    char buf[4096];
    std::size_t got;
    while ((got = dos_fread(buf, 1, sizeof buf, f)) > 0) s.text.append(buf, got);
    return s;
}

int ts_getc(TextScan& s)
{
    if (s.pos >= s.text.size()) {
        // One past the end is a position ts_ungetc refuses: with the text "AB", an EOF read leaves
        // pos at 3, so a following put-back does not deliver 'B' again.
        s.pos = s.text.size() + 1;   // an EOF read puts back nothing
        return EOF;
    }
    // The cast keeps a byte such as 0xFF at 255, distinct from the negative EOF.
    return static_cast<unsigned char>(s.text[s.pos++]);
}

void ts_ungetc(TextScan& s)
{
    if (s.pos > 0 && s.pos <= s.text.size()) --s.pos;
}

bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }
bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
} // namespace

int ts_lf(TextScan& s, double& v)
{
    const std::string& t = s.text;
    if (s.pos > t.size()) return EOF;
    std::size_t i = s.pos;
    while (i < t.size() && is_white(static_cast<unsigned char>(t[i]))) ++i;
    if (i >= t.size()) {
        s.pos = i;
        return EOF;
    }
    std::size_t start = i;
    bool neg = false;
    // The sign is stepped over here and applied at the end, because from_chars does not accept a
    // leading '+'.
    if (t[i] == '+' || t[i] == '-') neg = t[i++] == '-';
    std::size_t digits_from = i;
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "-." fails and
    // leaves pos on its sign, past any white space.
    if (digits == 0) {
        s.pos = start;
        return 0;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        // An exponent needs at least one digit: "2e+x" yields 2 and leaves "e+x" unread.
        if (j < t.size() && is_digit(t[j])) {
            while (j < t.size() && is_digit(t[j])) ++j;
            i = j;
        }
    }
    double value = 0;
    auto r = std::from_chars(t.data() + digits_from, t.data() + i, value);
    s.pos = i;
    // An out-of-range number such as "1e999" is consumed, but v keeps its old value.
    if (r.ec != std::errc()) return 0;
    v = neg ? -value : value;
    return 1;
}

bool ts_lit(TextScan& s, char c)
{
    // White space is not skipped, and a mismatch leaves pos unchanged.
    if (s.pos < s.text.size() && s.text[s.pos] == c) {
        ++s.pos;
        return true;
    }
    return false;
}
