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
    fuzz_write(get_fname(proj_id, fname_table[F_MSH_DTA]), data, size);
    mesh_hdr = MeshHeader{};
    DosFilePtr f(open_pfile(F_MSH_DTA, proj_id, "rb"));
    read_mesh_header(f.get());
    volatile int axis = cut_axis(mesh_hdr.xmin, mesh_hdr.ymin, mesh_hdr.xmax, mesh_hdr.ymax);
    (void)axis;
    for (int k = 0; k < 3; ++k)
        if (DCellTable* net = load_strip(k, mesh_hdr.strips)) free_pair(net, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
