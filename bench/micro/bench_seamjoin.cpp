// Stage benchmarks of seamjoin on the max sample: the strip TIN files that
// facetgen makes of the 32767 points are read, and every seam between two
// neighbouring strips is merged, as a run of seamjoin does (here on the
// strips as facetgen left them; nothing is written back).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "bench_root.h"
#include "context.h"
#include "dos_file.h"
#include "list.h"
#include "merge_seam.h"
#include "pfile.h"
#include "strips.h"
#include "tin.h"
#include "types.h"

namespace {

const char* const ID = "bm";

struct Sample {
    ProjectContext ctx;
    int strips = 0;
    int axis = 0;
};

Sample& sample()
{
    static Sample s = [] {
        Sample s;
        BenchRoot& root = bench_root();
        write_host_file(root.data(std::string(ID) + "pnt.txt"), read_host_file(sample_path("pnt.txt")));
        // The strips come from the real generator, run once as a child.
        std::string cmd = "DOS_ROOT='" + root.path + "' '" + BENCH_BIN_DIR + "/facetgen' " + ID +
                          " </dev/null >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        if (rc == -1 || !WIFEXITED(rc) || WEXITSTATUS(rc) != 0) {
            std::fprintf(stderr, "facetgen failed on the benchmark sample (%d)\n", rc);
            std::exit(2);
        }
        s.ctx = make_context(ID);
        DosFilePtr f(open_pfile(s.ctx, F_MSH_DTA, "rb"));
        s.ctx.hdr = read_mesh_header(f.get());
        s.strips = s.ctx.hdr.strips;
        s.axis = cut_axis(s.ctx.hdr.xmin, s.ctx.hdr.ymin, s.ctx.hdr.xmax, s.ctx.hdr.ymax);
        return s;
    }();
    return s;
}

void BM_read_strips(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        for (int k = 0; k < s.strips; ++k) {
            DCellTable* t = load_strip(s.ctx, k, s.strips);
            state.PauseTiming();
            free_pair(t, nullptr);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * s.strips);
    state.counters["strips"] = s.strips;
}
BENCHMARK(BM_read_strips)->Unit(benchmark::kMillisecond);

void BM_merge_seam(benchmark::State& state)
{
    const Sample& s = sample();
    long cross = 0;
    for (auto _ : state) {
        cross = 0;
        for (int k = 0; k + 1 < s.strips; ++k) {
            state.PauseTiming();
            DCellTable* p = load_strip(s.ctx, k, s.strips);
            DCellTable* q = load_strip(s.ctx, k + 1, s.strips);
            MergeStats stats;
            state.ResumeTiming();
            merge_seam(p, q, s.axis, &stats);
            state.PauseTiming();
            cross += stats.zipper_edges + stats.fill_edges;
            free_pair(p, q);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * (s.strips - 1));
    state.counters["seams"] = s.strips - 1;
    state.counters["edges_added"] = static_cast<double>(cross);
}
BENCHMARK(BM_merge_seam)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
