// The point data file and the point sub-files: the first pass, the
// partition into windows and the strip reader, on the input as "pnt.txt"
// and on the input read directly as a point sub-file.
#include <cstdio>
#include <string>

#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "facetgen.h"
#include "fuzz_kit.h"
#include "input.h"
#include "pfile.h"
#include "types.h"

namespace {

void free_points(DList* list)
{
    for (DLink* l = list->first; l; l = l->next) dos_free(l->data);
    free_dlist(list);
}

void work(const uint8_t* data, std::size_t size)
{
    const std::string name = get_fname(fuzz_project(), fname_table[F_PNT]);
    fuzz_write(name, data, size);
    RunState run;
    run.ctx = fuzz_project();
    run.skip_zero_z = static_cast<int>(size & 1);   // both readings of zero elevations
    DosFilePtr f(dos_fopen(name, "r"));
    if (!f) return;

    free_points(load_pnts(run, f.get()));

    dos_fseek(f.get(), 0, SEEK_SET);
    run.ext = Extents{1e100, 1e100, -1e-100, -1e-100, 1e100, -1e-100};
    PointSource src(f.get());
    long count = count_pnts(run, src);
    if (count == 0) return;
    int windows = static_cast<int>(1 + count % 3);
    dos_fseek(f.get(), 0, SEEK_SET);
    split_pnts(run, src, windows, cut_axis(run.ext.xmin, run.ext.ymin, run.ext.xmax, run.ext.ymax));
    long loaded = 0;
    for (int i = 0; i < windows; ++i) {
        std::string sub = get_subfname(data_dir, "t", "p", i, "txt");
        if (!dos_exists(sub)) continue;
        {
            DosFilePtr s(dos_fopen(sub, "r"));
            DList* list = load_pnts(run, s.get());
            loaded += list->count;
            free_points(list);
        }
        dos_remove(sub);
    }
    // Every accepted point reaches exactly one window, and nothing else
    // does. (Under option Z the three readings test "no elevation" with
    // different bounds, 1e-20 and 1e-10 against the value and then against
    // its six-decimal text, so a point with an elevation below 1e-6 may be
    // counted and still left out of its strip.)
    if (run.skip_zero_z == 0 && loaded != count) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
