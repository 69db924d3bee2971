// The project's polyline files: the fault (breakline) file "flt.txt", the
// fault sub-files of the strips (same layout), and the boundary file
// "bnd.dta". Every program reads them through here.
//
// Both are read character by character, as the old formatted input read
// them; a record is one code character and its numbers.
//
// Fault file: code, then up to three numbers x, y, z. "S" starts a
// polyline; any other upper-case letter or white space (so the previous
// line end) continues it; any other character, or the end of the text, ends
// the file. A vertex counts when at least x is read; a missing y or z is 0.
// A vertex before the first "S" starts a polyline. White space between the
// numbers may span lines.
//
// Boundary file: code, then two numbers x, y. The first record starts a
// line whatever its code, and when it cannot be read the file holds no
// boundary; after it "S" starts a line and any other upper-case letter or
// white space draws a segment from the previous point; a record whose two
// numbers cannot both be read is passed over; any other code ends the file.
//
// Numbers: one optional sign, digits with an optional point, an optional
// exponent (as "%lf" reads them). Between the code and the first number and
// between two numbers: white space, or one comma with white space around it
// (in the boundary file the second number of a record without a comma
// stands on the same line). A first line made of words without a digit
// ("x y z", "East,North,Height") is column names: it is passed over.
// A file written without signs and commas reads exactly as it always read.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "textscan.h"

struct DosFile;

enum PolyKind { POLY_FAULT, POLY_BOUNDARY };

struct PolyVertex {
    double x = 0, y = 0, z = 0;   // z is 0 in the boundary file
    long line = 0;                // line of the text where its code stands (1-based)
    bool starts = false;          // begins a polyline (boundary: no segment to it)
};

// Why a part of a polyline file was passed over; each with the line.
struct PolySkip {
    std::string reason;
    long line;
};

struct PolyReader {
    TextScan in;
    PolyKind kind = POLY_FAULT;
    bool any = false;             // a vertex (fault) or the first record (boundary) was read
    bool ended = false;
    std::size_t counted = 0;      // text up to here has its line ends counted
    long line = 1;                // the line of in.text[counted]
    std::vector<PolySkip> skips;  // what was passed over, in file order
};

// A reader over text (the whole file), column names passed over. Cannot
// fail.
PolyReader poly_text(std::string text, PolyKind kind);
// A reader over the rest of an open stream. Cannot fail: a read error ends
// the text where it happened.
PolyReader poly_stream(DosFile* f, PolyKind kind);

// The next vertex of the file; false at its end (then nothing more is
// read). Cannot fail.
bool poly_next(PolyReader& r, PolyVertex& v);

// A whole polyline file: the polylines in file order (a polyline of one
// vertex draws nothing). False when the file cannot be opened (the project
// has none). When skips_to_log is set, what was passed over goes to the run
// log (runlog.h) under the file's name. Cannot fail otherwise.
using Polyline = std::vector<PolyVertex>;
bool read_poly_file(const std::string& dosname, PolyKind kind, std::vector<Polyline>& out,
                    bool skips_to_log = true);

// Hands a reader's skips to the run log under file's name. Cannot fail.
void log_poly_skips(const PolyReader& r, const std::string& file);
