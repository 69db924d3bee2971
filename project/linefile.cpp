// The line file (see linefile.h).
#include "linefile.h"

#include "dos_file.h"
#include "textscan.h"

#include <cstdio>
#include <cstring>

bool read_line(DosFile* f, char (&buf)[LINE_LIMIT])
{
    return dos_fgets(buf, LINE_LIMIT, f) != nullptr;
}

LineKind scan_line(const char* text, PointRecord& A, PointRecord& B)
{
    std::size_t len = std::strlen(text);
    if (len < 2) return LINE_BLANK;
    for (std::size_t k = 0; k < len; ++k) {
        char c = text[k];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return LINE_LETTER;
    }
    // "%lf %lf %lf %lf", where one comma may stand in the white space
    // between two numbers.
    TextScan in;
    in.text.assign(text, len);
    double* v[4] = {&A.x, &A.y, &B.x, &B.y};
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            while (in.pos < len && is_white(static_cast<unsigned char>(in.text[in.pos]))) ++in.pos;
            ts_lit(in, ',');
        }
        if (ts_lf(in, *v[k]) != 1) return LINE_SHORT;
    }
    return LINE_SEGMENT;
}
