// Strip 1's TIN file read with rhull, its seam neighbours fetched from the
// files of strips 0 and 2 with get_alien_pt. The input holds all three
// files: two little-endian 16-bit lengths a and b, then a bytes of strip
// 0's file, b bytes of strip 1's and the rest as strip 2's (the lengths
// are taken modulo what is left).
#include <cstdio>
#include <string>

#include "dos_file.h"
#include "fuzz_kit.h"
#include "strips.h"
#include "tin.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    if (size < 4) return;
    std::size_t rest = size - 4;
    std::size_t a = static_cast<std::size_t>(data[0] | (data[1] << 8)) % (rest + 1);
    std::size_t b = static_cast<std::size_t>(data[2] | (data[3] << 8)) % (rest - a + 1);
    const uint8_t* p = data + 4;
    fuzz_write(strip_file(fuzz_project(), 0), p, a);
    fuzz_write(strip_file(fuzz_project(), 1), p + a, b);
    fuzz_write(strip_file(fuzz_project(), 2), p + a + b, rest - a - b);
    DCellTable* net;
    {
        DosFilePtr f(dos_fopen(strip_file(fuzz_project(), 1), "rb"));
        if (!f) return;
        net = rhull(fuzz_project(), f.get(), 1);
    }
    free_pair(net, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
