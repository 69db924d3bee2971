// The line file (see linefile.h).
#include "linefile.h"

#include "dos_file.h"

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
    if (std::sscanf(text, "%lf %lf %lf %lf", &A.x, &A.y, &B.x, &B.y) < 4) return LINE_SHORT;
    return LINE_SEGMENT;
}
