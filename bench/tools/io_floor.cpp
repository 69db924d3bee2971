// The floor that project's time is compared with: read its two inputs and
// write an output of the same size once, doing nothing else.
//
//   io_floor <grd.bin> <prj.dta> <out> <out_bytes>
//
// Reads the whole grid file, reads the line file and converts its four
// numbers per line, then writes out_bytes bytes to out in items of 49 bytes
// (the size of one draped piece). Exit code 0, or 1 when a file fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: io_floor <grd.bin> <prj.dta> <out> <out_bytes>\n");
        return 1;
    }
    FILE* g = std::fopen(argv[1], "rb");
    if (!g) { std::perror(argv[1]); return 1; }
    std::vector<char> grid;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, g)) > 0) grid.insert(grid.end(), buf, buf + n);
    std::fclose(g);

    FILE* l = std::fopen(argv[2], "r");
    if (!l) { std::perror(argv[2]); return 1; }
    char line[256];
    double sum = 0;
    while (std::fgets(line, sizeof line, l)) {
        double v[4];
        if (std::sscanf(line, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) == 4) sum += v[0] + v[1] + v[2] + v[3];
    }
    std::fclose(l);

    long bytes = std::atol(argv[4]);
    FILE* o = std::fopen(argv[3], "wb");
    if (!o) { std::perror(argv[3]); return 1; }
    unsigned char item[49];
    std::memset(item, 0, sizeof item);
    std::memcpy(item + 1, &sum, sizeof sum);   // keeps the reads from being optimised away
    item[0] = static_cast<unsigned char>(grid.size());
    for (long done = 0; done < bytes; done += sizeof item) {
        size_t w = bytes - done < static_cast<long>(sizeof item) ? bytes - done : sizeof item;
        if (std::fwrite(item, 1, w, o) != w) { std::perror(argv[3]); return 1; }
    }
    if (std::fclose(o) != 0) { std::perror(argv[3]); return 1; }
    return 0;
}
