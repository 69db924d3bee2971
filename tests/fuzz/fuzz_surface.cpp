// The surface file "srf.bin" as gridgen, contour and the exports read it:
// decoded from memory, then read from the file through the platform layer;
// a surface that decodes is encoded again and must give the same bytes.
#include <cstdlib>
#include <cstring>

#include "fuzz_kit.h"
#include "pfile.h"
#include "surface_file.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    Surface s;
    std::string why;
    const bool ok = decode_surface(data, size, s, why);
    if (ok) {
        const std::vector<unsigned char> again = encode_surface(s);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    } else if (why.empty() || !s.pts.empty() || !s.tri.empty()) {
        std::abort();
    }
    const std::string name = get_fname(fuzz_project(), "srf.bin");
    fuzz_write(name, data, size);
    Surface r;
    read_surface(name, r);
    if (!ok) std::abort();   // a refused file read as good
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
