// The fault file: the input as "flt.txt" is cut to the fixed strip's
// rectangle into the fault sub-file, which the strip build then forces into
// the network.
#include <string>

#include "fuzz_kit.h"
#include "fuzz_strip.h"
#include "input.h"
#include "pfile.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    fuzz_write(get_fname(fuzz_project(), fname_table[F_FLT]), data, size);
    RunState run;
    run.ctx = fuzz_project();
    run.strip = 0;
    run.ext = Extents{-5, -5, 45, 45, 100, 160};
    chk_for_faults(run);
    build_fixed_strip(run.have_faults);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
