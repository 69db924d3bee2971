// The boundary file: a fixed strip built and cut along the input as
// "bnd.dta".
#include <string>

#include "fuzz_kit.h"
#include "fuzz_strip.h"
#include "pfile.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    fuzz_write(get_fname(fuzz_project(), fname_table[F_BND]), data, size);
    build_fixed_strip(false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
