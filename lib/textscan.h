// Reading the suite's small text inputs (the fault file and its strip
// sub-files, the boundary file) character by character, as the C library's
// formatted input reads them: one character of push-back and "%lf" numbers.
//
// The whole file is taken into memory at once (text mode, so CR LF reads as
// a line end); the files are a few kilobytes.
#pragma once
#include <cstddef>
#include <string>

struct DosFile;

struct TextScan {
    std::string text;
    std::size_t pos = 0;
};

// Reads the rest of the stream into a scanner. Cannot fail: a read error
// ends the text where it happened.
TextScan scan_stream(DosFile* f);

// The next character as an unsigned char, or EOF at the end.
int ts_getc(TextScan& s);
// Puts back the character last read (not EOF).
void ts_ungetc(TextScan& s);
// "%lf": skips white space, then converts the longest decimal number there
// (sign, digits, point, exponent). 1 on success; 0 when the next character
// cannot start a number (it stays unread); EOF when the text ends first.
// Values out of the double range, infinities and NaN are not numbers.
int ts_lf(TextScan& s, double& v);
// A literal character of a format: consumed and true when it is next.
bool ts_lit(TextScan& s, char c);

// The character classes of the C locale.
bool is_upper(int c);
bool is_white(int c);
