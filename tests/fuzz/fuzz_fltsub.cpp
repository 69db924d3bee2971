// The fault sub-file of strip 0, as the octant pass reads it: the input
// stands in for what chk_for_faults wrote.
#include <string>

#include "fuzz_kit.h"
#include "fuzz_strip.h"
#include "input.h"
#include "pfile.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    fuzz_write(fault_subfile(fuzz_project(), 0), data, size);
    build_fixed_strip(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
