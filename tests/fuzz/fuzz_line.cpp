// The line file "prj.dta", draped over a fixed grid of 5 x 6 nodes.
#include "fuzz_kit.h"
#include "fuzz_project.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    static bool grid = false;
    if (!grid) {
        fuzz_write("/qorv/data/fzgrd.bin", small_grid(5, 6));
        grid = true;
    }
    fuzz_write("/qorv/data/fzprj.dta", data, size);
    run_project();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
