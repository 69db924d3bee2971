// Stage benchmarks of project on the max sample: the line file (1000
// segments) read and checked, and every segment draped over the real grid
// (403 x 344 nodes) into a DXB drawing, with the grid's block cache fresh
// for each pass (as in one run) and kept across passes.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench_root.h"
#include "context.h"
#include "dos_file.h"
#include "drape.h"
#include "dxb.h"
#include "grid.h"
#include "linefile.h"
#include "pfile.h"
#include "types.h"

namespace {

const char* const ID = "bm";

struct Sample {
    std::vector<std::pair<PointRecord, PointRecord>> segments;
};

// The project as the draping tool names its files.
const ProjectContext& bm()
{
    // Built once, on first use; dir is replaced after make_context, so names built through name_of
    // use prj_data_dir.
    static const ProjectContext ctx = [] {
        ProjectContext c = make_context(ID);
        c.dir = prj_data_dir;
        return c;
    }();
    return ctx;
}

std::string name_of(int entry) { return get_fname(bm(), fname_table[entry]); }

Sample& sample()
{
    static Sample s = [] {
        Sample s;
        BenchRoot& root = bench_root();
        // Both inputs must be in the scratch root before the line file is opened below; the
        // bench_root() call above has already set DOS_ROOT.
        write_host_file(root.data(std::string(ID) + "grd.bin"), read_host_file(sample_path("grd.bin")));
        write_host_file(root.data(std::string(ID) + "prj.dta"), read_host_file(sample_path("prj.dta")));
        DosFilePtr f(dos_fopen(name_of(F_PRJ_DTA), "r"));
        char text[LINE_LIMIT];
        while (read_line(f.get(), text)) {
            PointRecord A{}, B{};
            // Segments keep their file order, and lines scan_line classes as anything else are
            // dropped.
            if (scan_line(text, A, B) == LINE_SEGMENT) s.segments.emplace_back(A, B);
        }
        return s;
    }();
    return s;
}

// Each pass times opening, reading and scanning the line file; calling sample() before the loop
// keeps the copying and the first parse off the clock.
void BM_line_file(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        DosFilePtr f(dos_fopen(name_of(F_PRJ_DTA), "r"));
        char text[LINE_LIMIT];
        int segments = 0;
        while (read_line(f.get(), text)) {
            PointRecord A{}, B{};
            segments += scan_line(text, A, B) == LINE_SEGMENT;
        }
        benchmark::DoNotOptimize(segments);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(s.segments.size()));
}
BENCHMARK(BM_line_file)->Unit(benchmark::kMicrosecond);

// Creates a new drawing in each pass and times only the loop over the segments. g outlives the
// passes, so without fresh_cache the blocks cached in one pass serve the next, and only the first
// pass of a call starts with none.
void drape_all(benchmark::State& state, bool fresh_cache)
{
    const Sample& s = sample();
    DosFilePtr grid(dos_fopen(name_of(F_GRD_BIN), "rb"));
    GridFile g;
    g.stream = grid.get();
    GridHeader h;
    read_grid_header(g, h);
    long pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh_cache) read_grid_header(g, h);   // forgets the cached blocks
        DosFile* out = dos_fopen(name_of(F_PRJ_DXB), "wb");
        dxb_header(out);
        state.ResumeTiming();
        for (const auto& seg : s.segments) {
            // Draping works on copies, so the stored segments stay the same for every pass.
            PointRecord A = seg.first, B = seg.second;
            drape_segment(A, B, out, g, h);
        }
        state.PauseTiming();
        dxb_end(out);
        // Must run after dxb_end and before the close: 23 bytes are the header and the end byte,
        // and each draped piece takes 49. A file of 98023 bytes gives 98000 / 49 = 2000 pieces.
        pieces = (dos_ftell(out) - 23) / 49;
        dos_fclose(out);
        state.ResumeTiming();
    }
    // The rate counts input segments, while the pieces counter holds the output of the last pass
    // alone.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(s.segments.size()));
    state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_drape_segment_cold(benchmark::State& state) { drape_all(state, true); }
void BM_drape_segment_warm(benchmark::State& state) { drape_all(state, false); }
BENCHMARK(BM_drape_segment_cold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_drape_segment_warm)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
