// Stage benchmarks of facetgen on the max sample (32767 points).
//
// The input stages run on the whole point file: parsing its lines, the
// first pass, the partition into window sub-files. The strip stages run on
// every strip of the max sample's real strip plan, in the order build_strip
// runs them; each benchmark times one stage over all strips and leaves the
// others out of the clock, so the figures add up to the strip work of one
// facetgen run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_root.h"
#include "boundary.h"
#include "build_strip.h"
#include "console.h"
#include "context.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "draw_strip.h"
#include "dxb.h"
#include "facetgen.h"
#include "input.h"
#include "list.h"
#include "nsort.h"
#include "octant_pass.h"
#include "passes.h"
#include "pfile.h"
#include "tin.h"
#include "types.h"

namespace {

const char* const ID = "bm";

// The run record every stage here is handed, as facetgen's strip loop
// hands its own.
RunState run;

struct Strip {
    Extents ext;                      // run.ext as build_strip finds it
    std::vector<PointRecord> points;  // in list order
};

struct Sample {
    std::vector<std::string> lines;   // the point file's lines
    Extents whole;                    // extents after the first pass
    long count = 0;
    int windows = 0;
    int axis = 0;
    std::vector<Strip> strips;
};

std::string pnt_name() { return get_fname(run.ctx, fname_table[F_PNT]); }

void reset_run()
{
    run.ext = Extents{1e100, 1e100, -1e-100, -1e-100, 1e100, -1e-100};
    run.cell_density = 3;
    run.cross_rule = 0;
    run.skip_zero_z = 0;
    run.have_faults = false;
}

// The strip plan of facetgen's strip loop, kept as point vectors.
void plan(Sample& s)
{
    run.ext = s.whole;
    run.strip_count = s.windows;
    run.cut_axis = s.axis;
    run.step_x = (s.whole.xmax - s.whole.xmin) / s.windows;
    run.step_y = (s.whole.ymax - s.whole.ymin) / s.windows;
    auto load = [](int i) -> DList* {
        std::string name = get_subfname(data_dir, "t", "p", i, "txt");
        DosFilePtr f(dos_fopen(name, "r"));
        return f ? load_pnts(run, f.get()) : nullptr;
    };
    auto take = [](DList* list, std::vector<PointRecord>& into) {
        for (DLink* l = list->first; l; l = l->next) into.push_back(*static_cast<PointRecord*>(l->data));
        for (DLink* l = list->first; l; l = l->next) dos_free(l->data);
        free_dlist(list);
    };
    for (int i = 0; i < s.windows;) {
        move_window(run, i);
        DList* list = load(i);
        ++i;
        if (!list) continue;
        Strip strip;
        take(list, strip.points);
        while (i < s.windows) {
            int left = s.windows - i;
            if (static_cast<int>(strip.points.size()) >= 500 && left != 1 && left != 2) break;
            DList* more = load(i);
            if (!more) break;
            ++i;
            take(more, strip.points);
        }
        strip.ext = run.ext;
        if (!strip.points.empty()) s.strips.push_back(std::move(strip));
    }
}

Sample& sample()
{
    static Sample s = [] {
        Sample s;
        BenchRoot& root = bench_root();
        std::string text = read_host_file(sample_path("pnt.txt"));
        write_host_file(root.data(std::string(ID) + "pnt.txt"), text);
        s.lines = host_lines(sample_path("pnt.txt"));
        run.ctx = make_context(ID);
        con_init();
        main_screen();
        reset_run();
        DosFilePtr f(dos_fopen(pnt_name(), "r"));
        PointSource src(f.get());
        s.count = count_pnts(run, src);
        s.whole = run.ext;
        s.windows = plan_strips(s.count);
        s.axis = cut_axis(s.whole.xmin, s.whole.ymin, s.whole.xmax, s.whole.ymax);
        dos_fseek(f.get(), 0, SEEK_SET);
        split_pnts(run, src, s.windows, s.axis);
        plan(s);
        return s;
    }();
    return s;
}

void BM_parse_points(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        PointRecord p{};
        int good = 0;
        for (const auto& line : s.lines) good += parse_pnt_line(line, p) == LINE_GOOD;
        benchmark::DoNotOptimize(good);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(s.lines.size()));
}
BENCHMARK(BM_parse_points)->Unit(benchmark::kMillisecond);

void BM_count_pnts(benchmark::State& state)
{
    const Sample& s = sample();
    DosFilePtr f(dos_fopen(pnt_name(), "r"));
    PointSource src(f.get());
    for (auto _ : state) {
        dos_fseek(f.get(), 0, SEEK_SET);
        reset_run();
        benchmark::DoNotOptimize(count_pnts(run, src));
    }
    state.SetItemsProcessed(state.iterations() * s.count);
}
BENCHMARK(BM_count_pnts)->Unit(benchmark::kMillisecond);

void BM_split_pnts(benchmark::State& state)
{
    const Sample& s = sample();
    DosFilePtr f(dos_fopen(pnt_name(), "r"));
    PointSource src(f.get());
    for (auto _ : state) {
        dos_fseek(f.get(), 0, SEEK_SET);
        run.ext = s.whole;
        split_pnts(run, src, s.windows, s.axis);
    }
    state.SetItemsProcessed(state.iterations() * s.count);
}
BENCHMARK(BM_split_pnts)->Unit(benchmark::kMillisecond);

// The clock stops for everything but the stage measured, so a free-running
// benchmark would repeat the whole strip work until the stage alone had run
// long enough: a fixed count of passes over all strips keeps it bounded.
constexpr int STAGE_ITERATIONS = 5;

// The strip stages in build_strip's order.
enum Stage {
    ST_NSORT, ST_OCTANT, ST_CROSS, ST_MIRROR, ST_CLOSE, ST_FINISH, ST_OUTPUT, ST_ALL
};

DList* strip_list(const Strip& strip, int k)
{
    run.ext = strip.ext;
    run.strip = k;
    DList* list = new_dlist();
    for (const PointRecord& p : strip.points) {
        PointRecord* r = dos_new<PointRecord>();
        *r = p;
        app_dbly(r, list);
    }
    run.work_count = list->count;
    run.start_count = list->count;
    return list;
}

// Runs every stage of one strip; the clock runs only for the timed stage
// (or for all of them).
void run_strip(benchmark::State& state, const Strip& strip, int k, Stage timed)
{
    auto begin = [&](Stage st) { if (timed != ST_ALL && st == timed) state.ResumeTiming(); };
    auto end = [&](Stage st) { if (timed != ST_ALL && st == timed) state.PauseTiming(); };
    DList* list = strip_list(strip, k);
    begin(ST_NSORT);
    CellTable* quad = nsort(run, list);
    end(ST_NSORT);
    begin(ST_OCTANT);
    CellTable* network = octant_pass(run, quad);
    purge_links(network);
    end(ST_OCTANT);
    NetEdit edit(network);
    begin(ST_CROSS);
    cross_pass(run, edit);
    end(ST_CROSS);
    begin(ST_MIRROR);
    mirror_pass(run, edit);
    end(ST_MIRROR);
    begin(ST_CLOSE);
    close_pass(run, edit);
    end(ST_CLOSE);
    begin(ST_FINISH);
    chk_boundary(run.ctx, network);
    drop_orphans(run, network);
    fill_z(network);
    end(ST_FINISH);
    begin(ST_OUTPUT);
    write_strip_tin(run.ctx, network, k);
    draw_strip(run.dxb, network);
    end(ST_OUTPUT);
    free_network(network);
}

void strip_stage(benchmark::State& state, Stage timed)
{
    const Sample& s = sample();
    run.strip_count = s.windows;
    run.cut_axis = s.axis;
    long points = 0;
    for (const Strip& st : s.strips) points += static_cast<long>(st.points.size());
    for (auto _ : state) {
        if (timed != ST_ALL) state.PauseTiming();
        run.dxb = open_pfile(run.ctx, F_MSH_DXB, "wb");
        dxb_header(run.dxb);
        for (size_t k = 0; k < s.strips.size(); ++k) run_strip(state, s.strips[k], static_cast<int>(k), timed);
        dxb_end(run.dxb);
        dos_fclose(run.dxb);
        run.dxb = nullptr;
        if (timed != ST_ALL) state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["strips"] = static_cast<double>(s.strips.size());
}

void BM_nsort(benchmark::State& state) { strip_stage(state, ST_NSORT); }
BENCHMARK(BM_nsort)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);

void BM_pass1_octant(benchmark::State& state) { strip_stage(state, ST_OCTANT); }
void BM_pass2_cross(benchmark::State& state) { strip_stage(state, ST_CROSS); }
void BM_pass3_mirror(benchmark::State& state) { strip_stage(state, ST_MIRROR); }
void BM_pass4_close(benchmark::State& state) { strip_stage(state, ST_CLOSE); }
void BM_boundary_orphans_fill(benchmark::State& state) { strip_stage(state, ST_FINISH); }
void BM_strip_output(benchmark::State& state) { strip_stage(state, ST_OUTPUT); }
BENCHMARK(BM_pass1_octant)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);
BENCHMARK(BM_pass2_cross)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);
BENCHMARK(BM_pass3_mirror)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);
BENCHMARK(BM_pass4_close)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);
BENCHMARK(BM_boundary_orphans_fill)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);
BENCHMARK(BM_strip_output)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);
// Every strip stage with the clock running (list building and freeing
// included): the strip work of one run.
void BM_all_strips(benchmark::State& state) { strip_stage(state, ST_ALL); }
BENCHMARK(BM_all_strips)->Unit(benchmark::kMillisecond)->Iterations(STAGE_ITERATIONS);

} // namespace

BENCHMARK_MAIN();
