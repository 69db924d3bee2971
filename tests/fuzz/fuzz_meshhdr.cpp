// The mesh header "msh.dta" as seamjoin and dtmbuild read it: the header,
// the cut axis, and the strips that the strip count names (none of which
// exist here, so each load finds nothing).
#include <cstdio>

#include "dos_file.h"
#include "fuzz_kit.h"
#include "pfile.h"
#include "strips.h"
#include "tin.h"
#include "types.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    fuzz_write(get_fname(fuzz_project(), fname_table[F_MSH_DTA]), data, size);
    DosFilePtr f(open_pfile(fuzz_project(), F_MSH_DTA, "rb"));
    const MeshHeader h = read_mesh_header(f.get());
    volatile int axis = cut_axis(h.xmin, h.ymin, h.xmax, h.ymax);
    (void)axis;
    for (int k = 0; k < 3; ++k)
        if (DCellTable* net = load_strip(fuzz_project(), k, h.strips)) free_pair(net, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
