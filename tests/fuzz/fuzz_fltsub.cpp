// The fault sub-file of strip 0, as the octant pass reads it: the input
// stands in for what chk_for_faults wrote.
#include <string>

#include "fuzz_kit.h"
#include "fuzz_strip.h"
#include "pfile.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    fuzz_write(get_subfname(data_dir, proj_id, "f", 0, "txt"), data, size);
    build_fixed_strip(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
