// The line file "prj.dta": plan segments to drape, one a line, as the four
// numbers x1 y1 x2 y2 (each with an optional sign) separated by white space
// or by one comma with white space around it; anything after the fourth
// number is ignored. No letter may stand anywhere on a line (so exponent
// notation is refused too). A line of fewer than 2 characters, counting its
// end-of-line, is blank. Lines are read at most 254 characters at a time; a
// longer physical line is read, checked and counted in several pieces.
#pragma once
#include "types.h"

struct DosFile;

inline constexpr int LINE_LIMIT = 255;   // read limit, terminator included

// What a line read from the file holds.
enum LineKind { LINE_BLANK, LINE_LETTER, LINE_SHORT, LINE_SEGMENT };

// Reads the next line (or piece of one) into buf, its end-of-line kept.
// False at the end of the file. Cannot fail otherwise.
bool read_line(DosFile* f, char (&buf)[LINE_LIMIT]);

// Checks and parses one line as read: LINE_SEGMENT with A (x1, y1) and
// B (x2, y2) set, or why the line carries no segment (A and B then hold
// whatever was converted). Cannot fail.
LineKind scan_line(const char* text, PointRecord& A, PointRecord& B);
