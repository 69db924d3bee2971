/*
 * Starts the probe for the library tests and builds strip TIN files in memory. tin_file appends
 * every number after the tag through the two put helpers, which fix the byte order as low byte
 * first.
 */
#include "lib_tests.h"

#include <cstring>

RunResult probe(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return run_prog(LIB_PROBE, args, env);
}

std::string err_log(const DosRoot& root) { return read_text(root.data("err.log")); }

void put16(std::vector<uint8_t>& b, int v)
{
    // 258 is stored as 02 01.
    b.push_back(static_cast<uint8_t>(v & 0xff));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
}

void put64f(std::vector<uint8_t>& b, double v)
{
    uint64_t u;
    // Copies the bit pattern unconverted; 1.0 becomes six zero bytes, then f0 3f.
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

std::vector<uint8_t> tin_file(const std::vector<TinPt>& pts, const std::vector<Ring>& rings)
{
    std::vector<uint8_t> b = {0x5A, 0x54, 0x6F, 0x00};
    put16(b, static_cast<int>(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
        put64f(b, pts[i].x);
        put64f(b, pts[i].y);
        put64f(b, pts[i].x + pts[i].y);
        put16(b, static_cast<int>(i));
    }
    for (const Ring& r : rings) {
        put16(b, static_cast<int>(r.size()));
        for (auto [num, flag] : r) {
            put16(b, num);
            b.push_back(static_cast<uint8_t>(flag));
        }
    }
    return b;
}
