/*
 * Hands build_strip a fixed 5 x 5 lattice of points and a drawing file that stays open throughout
 * the call.
 */
#include "fuzz_strip.h"

#include <string>

#include "build_strip.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "fatal.h"
#include "fuzz_kit.h"
#include "pfile.h"
#include "types.h"

void build_fixed_strip(bool have_faults)
{
    RunState run;
    run.ctx = fuzz_project();
    run.strip = 0;
    run.cut_axis = 1;
    run.have_faults = have_faults;
    run.ext = Extents{0, 0, 40, 40, 100, 160};

    DList* points = new_dlist();
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            auto* p = dos_new<PointRecord>();
            if (!p || !app_dbly(p, points)) fatal_err("fuzz: no memory for the strip");
            p->x = 10.0 * j;
            p->y = 10.0 * i;
            // The remainder term keeps the surface off a single plane: i = j = 2 gives 100 + 6 +
            // 14 + 1 = 121.
            p->z = 100 + 3 * i + 7 * j + ((i * j) % 3);
        }
    DosFilePtr dxb(dos_fopen(std::string(data_dir) + "fzmsh.dxb", "wb"));
    if (!dxb) fatal_err("fuzz: no drawing");
    run.dxb = dxb.get();
    build_strip(run, points);
    // run only borrows the handle; dxb owns it and closes it on leaving.
    run.dxb = nullptr;
}
