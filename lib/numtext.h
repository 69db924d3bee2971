// Decimal text of the point files, without the formatted I/O of the C
// library.
//
// put_lf writes exactly the text printf gives for "%lf" (six decimals,
// rounded as printf rounds, "-" before a negative value, "-0.000000" for
// a negative value that rounds to zero). scan_decimal reads a text of
// digits and points exactly as strtod reads it: the longest prefix that
// makes a number (so "1.2.3" is 1.2), correctly rounded; 0 when the text
// does not begin with a number ("." or "..5"); strtod's own answer for a
// value beyond the range of a double. Both cannot fail.
#pragma once
#include <string_view>

// Room for the "%lf" text of any double (309 digits, sign, point, six
// decimals) and a terminator.
inline constexpr int LF_TEXT_MAX = 320;

// Writes the "%lf" text of v to out (at least LF_TEXT_MAX bytes), without a
// terminator; returns one past its last character.
char* put_lf(char* out, double v);

// The value of a text made of digits and '.' only.
double scan_decimal(std::string_view text);
