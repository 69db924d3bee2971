// seamjoin as a program: the strips of a project joined and drawn, the end
// states, the missing-strip rulings and the panel lines.
#include "dos_path.h"
#include "dos_sys.h"
#include "lecodec.h"
#include "list.h"
#include "merger.h"
#include "pfile.h"
#include "screen.h"
#include "seam_status.h"
#include "strip_kit.h"
#include "testkit.h"
#include "tin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <stdexcept>

namespace {

// Runs the joiner on small made-up projects and judges it by what it leaves on disk: the strip
// files, the drawing and err.log. Most tests follow one path: a Project is declared first, the kit
// writes the strips, facetgen_leftovers adds what an earlier step would leave, run starts the
// program, and read_joined loads the result for the shared checks. The last test calls
// seamjoin_main in the test process instead, so that it can watch the panel through the trace and
// the screen memory.
const std::string FACETGEN_DXB = "facetgen's drawing";

struct Project {
    DosRoot root;
    // Both contents are recognisable, so a test can tell whether the run replaced them or left
    // them alone.
    void facetgen_leftovers()
    {
        write_text(root.data("abmsh.dxb"), FACETGEN_DXB);
        write_text(root.data("err.log"), "1");
    }
    // The default passes project id "ab"; an explicit {} passes no argument at all, which is the
    // usage case.
    RunResult run(const std::vector<std::string>& args = {"ab"}) { return run_prog(bin_path("seamjoin"), args); }
};

// Every edge of the joined network is drawn exactly once.
void expect_drawn_once(const Project& pr, const Joined& j)
{
    std::vector<std::vector<double>> lines;
    ASSERT_EQ(read_dxb_lines(pr.root.data("abmsh.dxb"), lines), "");
    std::map<std::pair<double, double>, int> at;
    // Points are looked up by exact x and y, so the drawing must give back the very same doubles
    // as the strip files; a rounded coordinate would be reported as an end that is no point.
    for (std::size_t i = 0; i < j.pts.size(); ++i) at[{j.pts[i].x, j.pts[i].y}] = static_cast<int>(i);
    std::map<std::pair<int, int>, int> drawn;
    for (const auto& l : lines) {
        auto a = at.find({l[0], l[1]}), b = at.find({l[2], l[3]});
        ASSERT_TRUE(a != at.end() && b != at.end()) << "a line whose end is no point";
        // The smaller index goes first, so a line drawn from 7 to 3 and another from 3 to 7 both
        // count under (3, 7) and show up as drawn twice.
        ++drawn[{std::min(a->second, b->second), std::max(a->second, b->second)}];
    }
    for (const auto& [e, n] : drawn) EXPECT_EQ(n, 1) << "edge " << e.first << "-" << e.second << " drawn " << n << " times";
    EXPECT_EQ(drawn.size(), j.edges.size());
    // The lookup uses the edge as it stands, so it relies on Edge holding its smaller index in a.
    // Together with the equal sizes above, this rules out both missing and surplus lines.
    for (const Edge& e : j.edges) EXPECT_EQ(drawn.count({e.a, e.b}), 1u) << "edge " << e.a << "-" << e.b << " not drawn";
}

void expect_sound_join(const Joined& j)
{
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
    EXPECT_EQ(crossing_pairs(j), 0);
    std::vector<std::vector<int>> f = faces(j);
    // There is one seam fewer than strips: three strips give seams 0 and 1.
    for (int k = 0; k + 1 < j.strips; ++k) EXPECT_DOUBLE_EQ(seam_cover(j, f, k), 1.0) << "seam " << k;
}

TEST(Seamjoin, OneStripEndsAtOnceAndLeavesTheDrawing)
{
    Project pr;
    write_header(0, 0, 100, 10, 1);
    write_text(pr.root.data("abmsh.dxb"), FACETGEN_DXB);
    // Starting from "old" proves that the "1" read below was written by this run.
    write_text(pr.root.data("err.log"), "old");
    RunResult r = pr.run();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(read_text(pr.root.data("err.log")), "1");
    EXPECT_EQ(read_text(pr.root.data("abmsh.dxb")), FACETGEN_DXB);
}

TEST(Seamjoin, TwoStripsAreJoinedAndDrawnOnce)
{
    Project pr;
    write_grid_project(0, {5, 4}, 12, 10);
    pr.facetgen_leftovers();
    RunResult r = pr.run();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_text(pr.root.data("err.log")), "1");   // facetgen's, untouched
    Joined j = read_joined(pr.root.path, "ab");
    expect_sound_join(j);
    expect_drawn_once(pr, j);
    int cross = 0;
    // Points are numbered through all strips, and first[1] is where strip 1 begins. An edge
    // crosses the seam when exactly one of its ends lies below that index.
    for (const Edge& e : j.edges) cross += (e.a < j.first[1]) != (e.b < j.first[1]);
    EXPECT_GE(cross, 12);
}

// A strip file's points and entries: (point, neighbour, flag).
struct StripFile {
    std::vector<PointRecord> pts;
    std::vector<std::tuple<int, int, int>> entries;
};

// The point count is at byte 4 and the records start at byte 6, 26 bytes each. With 60 points the
// neighbour lists therefore start at 6 + 60 * 26 = 1566; each is a 16-bit count followed by 3-byte
// entries, a 16-bit neighbour and a flag byte.
StripFile read_strip_file(const std::string& hostpath)
{
    std::vector<uint8_t> b = read_bytes(hostpath);
    StripFile f;
    std::size_t o = 4;
    int n = dec_i16(&b[o]);
    o += 2;
    for (int i = 0; i < n; ++i, o += 26) f.pts.push_back({dec_f64(&b[o]), dec_f64(&b[o + 8]), dec_f64(&b[o + 16]), 0});
    for (int i = 0; i < n; ++i) {
        int k = dec_i16(&b[o]);
        o += 2;
        for (int e = 0; e < k; ++e, o += 3) f.entries.emplace_back(i, dec_i16(&b[o]), b[o + 2]);
    }
    return f;
}

TEST(Seamjoin, BreaklineEdgesKeepTheirFlag)
{
    // The project's breakline runs along edges of strip 0 (facetgen leaves
    // them with flag 16); the merge writes them back with it, both ways,
    // and nothing else gets it.
    Project pr;
    write_grid_project(0, {5, 4}, 12, 10);
    pr.facetgen_leftovers();
    // This has to be read before the run, because the merge rewrites the strip file.
    StripFile before = read_strip_file(pr.root.data("abm0.bin"));
    // Point 0 and its first two neighbours in the file (a path of edges).
    std::vector<int> path = {0};
    for (const auto& [a, b, flag] : before.entries)
        if (a == 0 && path.size() < 3) path.push_back(b);
    ASSERT_EQ(path.size(), 3u);
    std::string flt;
    for (std::size_t k = 0; k < 2; ++k) {
        // The neighbour is written first and point 0 second, so the breakline is the single edge
        // path[1] to path[0].
        const PointRecord& p = before.pts[static_cast<std::size_t>(path[k == 0 ? 1 : 0])];
        char line[128];
        // Seventeen significant digits bring a double back unchanged from text, so the breakline's
        // x and y match the strip's points exactly.
        std::snprintf(line, sizeof line, "%s%.17g %.17g %.3f\n", k == 0 ? "S" : " ", p.x, p.y, p.z);
        flt += line;
    }
    write_text(pr.root.data("abflt.txt"), flt);
    RunResult r = pr.run();
    ASSERT_EQ(r.code, 0) << r.out;
    StripFile after = read_strip_file(pr.root.data("abm0.bin"));
    int sixteen = 0;
    for (const auto& [a, b, flag] : after.entries) {
        bool along = (a == path[0] && b == path[1]) || (a == path[1] && b == path[0]);
        EXPECT_EQ(flag == 16, along) << a << "-" << b << " flag " << flag;
        sixteen += flag == 16;
    }
    // The loop judges only entries that exist; the count also catches an edge that vanished. One
    // edge gives two entries, one in each end's list.
    EXPECT_EQ(sixteen, 2);
    expect_sound_join(read_joined(pr.root.path, "ab"));
}

TEST(Seamjoin, SeamMarkersAreTakenOut)
{
    Project pr;
    CellTable* s0 = grid_network(0, 0, 5, 12, 10, 1);
    CellTable* s1 = grid_network(50, 0, 4, 12, 10, 2);
    mark_corners(s0, 5, 12);
    // Marking comes before the 1e49 height is set, so that height is the one that stays.
    mark_corners(s1, 4, 12);
    // 1e49 is no marker: that corner keeps its edges.
    static_cast<PointRecord*>(cell_at(s1, 11 * 4 + 3)->payload)->z = 1e49;
    write_strip_tin(kit_project(), s0, 0);
    write_strip_tin(kit_project(), s1, 1);
    write_header(0, 0, 100, 60, 2);
    pr.facetgen_leftovers();
    RunResult r = pr.run();
    ASSERT_EQ(r.code, 0) << r.out;
    Joined j = read_joined(pr.root.path, "ab");
    // Seam cover is not asked for here, since marker points end without edges and a seam need not
    // be covered to its full length.
    EXPECT_TRUE(j.faults.empty()) << j.faults.front();
    EXPECT_EQ(crossing_pairs(j), 0);
    expect_drawn_once(pr, j);
    for (std::size_t i = 0; i < j.pts.size(); ++i) {
        double z = j.pts[i].z;
        bool marker = z == 1e20 || z == 1e30 || z == 1e40 || z == 1e50;
        // This works both ways: a marker must have lost all its edges, and any other point, the
        // 1e49 one included, must still have some.
        EXPECT_EQ(j.adj[i].empty(), marker) << "point " << i << " z " << z;
    }
}

TEST(Seamjoin, ThreeStripsAlongYWithAShorterMiddleStrip)
{
    // Strip 0 holds more points than strip 1: its seam entries in strip
    // 1's file name points beyond strip 1's own count.
    Project pr;
    write_grid_project(1, {9, 2, 5}, 6, 10);
    pr.facetgen_leftovers();
    RunResult r = pr.run();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_text(pr.root.data("err.log")), "1");
    Joined j = read_joined(pr.root.path, "ab");
    EXPECT_EQ(j.axis, 1);
    expect_sound_join(j);
    expect_drawn_once(pr, j);
}

// A second run over strips that an earlier run joined: their old seam
// entries are not read as points of their own strip.
TEST(Seamjoin, SecondRunJoinsTheSameNetworkAgain)
{
    Project pr;
    write_grid_project(1, {9, 2, 5}, 6, 10);
    pr.facetgen_leftovers();
    ASSERT_EQ(pr.run().code, 0);
    // Edges are compared by coordinates with the smaller end first, so (10, 0)-(0, 0) is kept as
    // {0, 0, 10, 0} and neither numbering nor direction matters.
    auto edge_set = [&]() {
        Joined j = read_joined(pr.root.path, "ab");
        EXPECT_TRUE(j.faults.empty()) << j.faults.front();
        std::set<std::vector<double>> out;
        for (const Edge& e : j.edges) {
            const PointRecord &a = j.pts[static_cast<std::size_t>(e.a)], &b = j.pts[static_cast<std::size_t>(e.b)];
            if (std::make_pair(a.x, a.y) < std::make_pair(b.x, b.y)) out.insert({a.x, a.y, b.x, b.y});
            else out.insert({b.x, b.y, a.x, a.y});
        }
        return out;
    };
    auto first = edge_set();
    // Nothing is regenerated in between, so this run reads the strips with the first run's seams
    // in them.
    RunResult r = pr.run();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(edge_set(), first);
    Joined j = read_joined(pr.root.path, "ab");
    expect_sound_join(j);
    expect_drawn_once(pr, j);
}

TEST(Seamjoin, UsageWithoutProjectId)
{
    Project pr;
    RunResult r = pr.run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(pr.root.data("err.log")), "-1\r\nUsage --> seamjoin <projid>\r\n");
}

// A missing strip is found before the drawing is made anew.
TEST(Seamjoin, MissingStripsLeaveTheDrawingAlone)
{
    // With strip 0 or 1 missing there is no first pair, and the status calls the merge
    // unnecessary; from strip 2 on, the missing file is named. In {4, 3} the first two pairs could
    // be joined, yet nothing may be changed.
    struct Case {
        int strips, missing;
        std::string status;
    } cases[] = {
        {2, 1, "-1\r\n\r\nMerge Step Unnecessary\r\n"},
        {3, 0, "-1\r\n\r\nMerge Step Unnecessary\r\n"},
        {3, 2, "-1\r\nUnable to open strip TIN file \\qorv\\data\\abm2.bin\r\n"},
        {4, 3, "-1\r\nUnable to open strip TIN file \\qorv\\data\\abm3.bin\r\n"},
    };
    for (const Case& c : cases) {
        Project pr;
        write_grid_project(0, std::vector<int>(static_cast<std::size_t>(c.strips), 3), 4, 10);
        ASSERT_EQ(dos_remove("\\qorv\\data\\abm" + std::to_string(c.missing) + ".bin"), 0);
        pr.facetgen_leftovers();
        // A strip that does exist is kept for comparison: strip 1 when strip 0 is the missing one,
        // otherwise strip 0.
        std::vector<uint8_t> strip_before = read_bytes(pr.root.data(c.missing == 0 ? "abm1.bin" : "abm0.bin"));
        RunResult r = pr.run();
        EXPECT_EQ(r.code, 1) << c.strips << " strips, " << c.missing << " missing";
        EXPECT_EQ(read_text(pr.root.data("err.log")), c.status);
        EXPECT_EQ(read_text(pr.root.data("abmsh.dxb")), FACETGEN_DXB);
        EXPECT_EQ(read_bytes(pr.root.data(c.missing == 0 ? "abm1.bin" : "abm0.bin")), strip_before);
    }
}

TEST(Seamjoin, NoMeshHeader)
{
    Project pr;
    RunResult r = pr.run();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_text(pr.root.data("err.log")), "-1\r\nUnable to open file \\qorv\\data\\abmsh.dta\r\n");
}

// In-process, to see the panel.
struct Ended : std::runtime_error {
    int code;
    explicit Ended(int c) : std::runtime_error("ended"), code(c) {}
};
// Throwing unwinds out of seamjoin_main, so the program's exit comes back to the test with its
// code instead of ending the test process.
[[noreturn]] void throw_exit(int code) { throw Ended(code); }

std::string screen_row(int row)
{
    std::string s;
    // Each screen cell takes two bytes with the character first, so the odd bytes are skipped.
    for (int c = 0; c < SCR_COLS; ++c) s += static_cast<char>(scr().mem[(row * SCR_COLS + c) * 2]);
    return s;
}

TEST(Seamjoin, PanelShowsEachPairInTurn)
{
    Project pr;
    write_grid_project(0, {3, 3, 3}, 5, 10);
    pr.facetgen_leftovers();
    std::vector<std::string> trace;
    seam_set_trace(&trace);
    dos_set_exit_hook(throw_exit);
    char name[] = "seamjoin", id[] = "ab";
    char* argv[] = {name, id, nullptr};
    // A plain return that never reaches the exit hook leaves -1 here and fails the check for 0.
    int code = -1;
    try {
        seamjoin_main(2, argv);
    } catch (const Ended& e) {
        code = e.code;
    }
    // Both hooks are cleared before any check can leave the test; the trace pointer refers to a
    // local vector and must not outlive it.
    dos_set_exit_hook(nullptr);
    seam_set_trace(nullptr);
    EXPECT_EQ(code, 0);
    std::vector<std::string> line1;
    for (const std::string& t : trace)
        if (t.rfind("1:", 0) == 0) line1.push_back(t.substr(2));
    EXPECT_EQ(line1, (std::vector<std::string>{"0 & 1", "             ", "1 & 2"}));
    // Before the second pair both lines were blanked.
    auto second = std::find(trace.begin(), trace.end(), "1:1 & 2");
    ASSERT_TRUE(second != trace.end());
    // Stepping back two entries is valid only if at least two come before the second pair.
    ASSERT_GE(second - trace.begin(), 2);
    EXPECT_EQ(*(second - 2), "2:        ");
    bool shown = false;
    for (int row = 0; row < SCR_ROWS; ++row)
        if (screen_row(row).find("Merging TINs: ") != std::string::npos) shown = screen_row(row).find("1 & 2") != std::string::npos;
    EXPECT_TRUE(shown) << "the panel's first line shows the last pair";
}

} // namespace
