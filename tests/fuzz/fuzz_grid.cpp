// The grid file "grd.bin" (its header and the node reads of the drape),
// under a fixed line file of segments inside, across and beside a small
// grid, axis-parallel ones among them.
#include "fuzz_kit.h"
#include "fuzz_project.h"

namespace {

const char LINES[] =
    "5 5 35 25\n"
    "0 0 50 40\n"
    "12.5 3 12.5 38\n"
    "2 17 48 17\n"
    "45 30 -5 2\n"
    "-100 -100 -50 -60\n"
    "20 20 20 20\n";

void work(const uint8_t* data, std::size_t size)
{
    static bool lines = false;
    if (!lines) {
        fuzz_write("/qorv/data/fzprj.dta", LINES);
        lines = true;
    }
    fuzz_write("/qorv/data/fzgrd.bin", data, size);
    run_project();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
