// The project model: global ids across strips, seams resolved, triangles
// found once and counter-clockwise, and damaged projects refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib_tests.h"
#include "project_tin.h"

namespace {

StripBytes strip(const std::vector<TinPt>& pts, const std::vector<Ring>& rings, const std::string& name = "m.bin")
{
    const std::vector<uint8_t> b = tin_file(pts, rings);
    return {name, std::vector<unsigned char>(b.begin(), b.end())};
}

// The square 0..10 cut down the middle of x = 5 into two strips: strip 0
// holds (0,0) and (0,10), strip 1 (10,0) and (10,10); the seam entries
// (flag 1 onward, 2 back) make the two triangles 0-2-3 and 0-3-1.
std::vector<StripBytes> seam_square()
{
    return {strip({{0, 0}, {0, 10}}, {{{0, 1}, {1, 1}, {1, 0}}, {{0, 0}, {1, 1}}}),
            strip({{10, 0}, {10, 10}}, {{{1, 0}, {0, 2}}, {{0, 2}, {1, 2}, {0, 0}}})};
}

ProjectTin build(const std::vector<StripBytes>& files)
{
    ProjectTin tin;
    std::string why;
    EXPECT_TRUE(build_project_tin(files, tin, why)) << why;
    return tin;
}

std::string refusal(const std::vector<StripBytes>& files)
{
    ProjectTin tin;
    std::string why;
    EXPECT_FALSE(build_project_tin(files, tin, why));
    EXPECT_TRUE(tin.pts.empty() && tin.tri.empty());
    return why;
}

} // namespace

TEST(ProjectTin, SeamEntriesBecomeGlobalIdsAndTrianglesSpanTheSeam)
{
    const ProjectTin tin = build(seam_square());
    EXPECT_EQ(tin.base, (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(tin.strip_of(1), 0);
    EXPECT_EQ(tin.strip_of(2), 1);
    EXPECT_EQ(tin.pts[3].x, 10.0);
    EXPECT_EQ(tin.pts[3].z, 20.0);
    EXPECT_EQ(tin.tri, (std::vector<int32_t>{0, 2, 3, 0, 3, 1}));
    EXPECT_EQ(tin_edges(tin), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}));
    // Rings counter-clockwise from +x: around (0,0) first (10,0), then (10,10), then (0,10).
    EXPECT_EQ(std::vector<int32_t>(tin.ring.begin(), tin.ring.begin() + 3), (std::vector<int32_t>{2, 3, 1}));
}

TEST(ProjectTin, RingsAreOrderedByAngleWhateverTheFileOrderAndFaultsMarkBothEnds)
{
    // Four triangles round a centre point 4; the centre's ring is given
    // backwards and one edge carries the fault flag at one end only.
    const std::vector<TinPt> pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}};
    const std::vector<Ring> rings = {{{1, 0}, {4, 0}, {3, 0}}, {{2, 0}, {4, 0}, {0, 0}}, {{3, 0}, {4, 0}, {1, 0}},
                                     {{0, 0}, {4, 0}, {2, 0}}, {{0, 16}, {3, 0}, {2, 0}, {1, 0}}};
    const ProjectTin tin = build({strip(pts, rings)});
    ASSERT_EQ(tin.triangles(), 4u);   // the centre's triangles, not the outer square
    EXPECT_EQ(tin.tri, (std::vector<int32_t>{0, 1, 4, 0, 4, 3, 1, 2, 4, 2, 3, 4}));
    int faults = 0;
    for (int32_t g = 0; g < 5; ++g)
        for (int32_t e = tin.ring_start[g]; e < tin.ring_start[g + 1]; ++e)
            if (tin.fault[e]) {
                ++faults;
                EXPECT_TRUE((g == 0 && tin.ring[e] == 4) || (g == 4 && tin.ring[e] == 0));
            }
    EXPECT_EQ(faults, 2);
}

TEST(ProjectTin, APointOfTwoStripsIsOneVertexWithTheLinksOfBoth)
{
    // (5,5) is in both strips: strip 0 has it with (0,0) and (0,10),
    // strip 1 with (10,0) and (10,10); the copies are linked across the
    // seam, and (0,0)-(10,0) and (0,10)-(10,10) are seam edges. Moved by
    // (-5, -5), the copies are at (0, 0) and (-0, -0): one place too.
    for (const double d : {0.0, -5.0}) {
        SCOPED_TRACE(d);
        const double c1 = d == 0 ? 5.0 : -0.0;   // strip 1's copy
        const std::vector<StripBytes> files = {
            strip({{d, d}, {d, 10 + d}, {5 + d, 5 + d}},
                  {{{0, 1}, {2, 16}, {1, 0}}, {{0, 0}, {2, 0}, {1, 1}}, {{0, 16}, {1, 0}, {2, 1}}}),
            strip({{10 + d, d}, {10 + d, 10 + d}, {c1, c1}},
                  {{{0, 2}, {2, 0}, {1, 0}}, {{1, 2}, {2, 0}, {0, 0}}, {{0, 0}, {1, 0}, {2, 2}}}, "n.bin")};
        const ProjectTin tin = build(files);
        EXPECT_EQ(tin.same, (std::vector<int32_t>{0, 1, 2, 3, 4, 2}));
        EXPECT_EQ(tin.ring_start[6] - tin.ring_start[5], 0);   // the second copy holds nothing
        EXPECT_EQ(tin.triangles(), 4u);
        for (int32_t c : tin.tri) EXPECT_NE(c, 5);
        EXPECT_EQ(tin_edges(tin).size(), 8u);
    }
}

TEST(ProjectTin, DamagedProjectsAreRefusedWithTheirPlace)
{
    const std::vector<TinPt> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        const char* what;
        std::vector<StripBytes> files;
        std::string expect;   // a part of the message
    };
    std::vector<Case> cases = {
        {"one-way link", {strip(sq, {{{1, 0}}, {}, {}, {}})},
         "point 0 of strip 0 (0.000000, 0.000000) names point 1 of strip 0 (10.000000, 0.000000) as a neighbour, "
         "but not the other way round"},
        {"crossing diagonals",
         {strip(sq, {{{1, 0}, {2, 0}, {3, 0}}, {{2, 0}, {3, 0}, {0, 0}}, {{3, 0}, {0, 0}, {1, 0}}, {{0, 0}, {1, 0}, {2, 0}}})},
         "Damaged TIN: the edge from point 0 of strip 0 (0.000000, 0.000000) to point 2 of strip 0 (10.000000, "
         "10.000000) crosses the edge from point 1 of strip 0"},
        {"edge through a point", {strip({{0, 0}, {10, 0}, {5, 0}, {5, 5}}, {{{1, 0}}, {{0, 0}}, {{3, 0}}, {{2, 0}}})},
         "touches the edge"},
        {"edges overlapping from one end", {strip({{0, 0}, {10, 0}, {5, 0}}, {{{1, 0}, {2, 0}}, {{0, 0}}, {{0, 0}}})},
         "overlaps the edge to"},
        {"own neighbour", {strip(sq, {{{0, 0}}, {}, {}, {}})}, "is its own neighbour"},
        {"named twice", {strip(sq, {{{1, 0}, {1, 0}}, {{0, 0}}, {}, {}})}, "names point 1 of strip 0 (10.000000, 0.000000) twice"},
        {"seam past the last strip", {strip(sq, {{{1, 1}}})}, "m.bin: at byte 114: a seam entry names strip 1"},
        {"seam before the first strip", {strip(sq, {{{1, 8}}})}, "a seam entry names strip -1"},
        {"unknown flag", {strip(sq, {{{1, 3}}})}, "at byte 114: unknown neighbour flag 3"},
        {"neighbour outside its strip", {strip(sq, {{{4, 0}}})}, "at byte 112: neighbour 4 is not a point of strip 0"},
        {"seam neighbour outside the other strip",
         {strip({{0, 0}}, {{{1, 1}}}), strip({{10, 0}}, {{{0, 2}}}, "n.bin")}, "neighbour 1 is not a point of strip 1"},
        {"no tag", {StripBytes{"m.bin", {'Z', 'T', 'x', 0, 1, 0}}}, "m.bin: at byte 0: no TIN file tag"},
        {"negative count", {StripBytes{"m.bin", {0x5A, 0x54, 0x6F, 0, 0xff, 0xff}}}, "at byte 4: point count -1"},
        {"points cut short", {StripBytes{"m.bin", {0x5A, 0x54, 0x6F, 0, 2, 0, 1}}}, "at byte 7: the file ends inside the point records"},
        {"rings missing", {strip(sq, {{}})}, "at byte 112: the file ends before the ring of point 1"},
    };
    StripBytes extra = strip(sq, {{}, {}, {}, {}});
    extra.bytes.push_back(0);
    cases.push_back({"bytes past the rings", {extra}, "at byte 118: 1 bytes past the last ring"});
    StripBytes neg = strip(sq, {{}, {}, {}, {}});
    neg.bytes[110] = 0xff;
    neg.bytes[111] = 0xff;
    cases.push_back({"negative ring count", {neg}, "at byte 110: point 0 has -1 neighbours"});
    StripBytes cut = strip(sq, {{}, {}, {}, {}});
    cut.bytes.resize(cut.bytes.size() - 2);
    cut.bytes.push_back(3);
    cut.bytes.push_back(0);
    cases.push_back({"last ring claims entries", {cut}, "the file ends inside the ring of point 3"});
    for (const Case& c : cases) {
        const std::string why = refusal(c.files);
        EXPECT_NE(why.find(c.expect), std::string::npos) << c.what << ": " << why;
    }
}

namespace {

// An n x n grid of unit squares' corners (x + dx, y), each square cut from
// its lower left to its upper right corner; point i + n j is (i, j).
struct Grid {
    std::vector<TinPt> pts;
    std::vector<Ring> rings;
};
Grid grid(int n, double dx = 0)
{
    Grid g;
    const int step[6][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}};
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            g.pts.push_back({i + dx, static_cast<double>(j)});
            Ring r;
            for (const auto& s : step)
                if (i + s[0] >= 0 && i + s[0] < n && j + s[1] >= 0 && j + s[1] < n) r.push_back({i + s[0] + n * (j + s[1]), 0});
            g.rings.push_back(r);
        }
    return g;
}

void drop_link(Grid& g, int from, int to)
{
    Ring& r = g.rings[from];
    r.erase(std::remove_if(r.begin(), r.end(), [&](auto& e) { return e.first == to; }), r.end());
}

} // namespace

// A large project is read and checked in parts at once: it is the model one
// pass makes, and of several damaged places the one named is the one a
// pass in order meets first (the lower point, the earlier strip, the clash
// of the lower rows), whichever part holds the others.
TEST(ProjectTin, OfSeveralDamagedPlacesTheFirstIsNamedWhateverPartHoldsIt)
{
    const int n = 90;
    const Grid whole = grid(n);
    const ProjectTin tin = build({strip(whole.pts, whole.rings)});
    EXPECT_EQ(tin.triangles(), static_cast<std::size_t>(2 * (n - 1) * (n - 1)));
    for (std::size_t t = 0; t < tin.triangles(); ++t) EXPECT_LT(tin.tri[3 * t], std::min(tin.tri[3 * t + 1], tin.tri[3 * t + 2]));

    auto one_way = [&](std::initializer_list<int> at) {
        Grid g = whole;
        for (int p : at) drop_link(g, p + 1, p);   // p still names p + 1
        return refusal({strip(g.pts, g.rings)});
    };
    EXPECT_EQ(one_way({150, 7000}), one_way({150}));
    EXPECT_EQ(one_way({7000, 4000}), one_way({4000}));
    EXPECT_NE(one_way({4000}).find("names point 4001 of strip 0"), std::string::npos) << one_way({4000});

    auto moved = [&](std::initializer_list<int> rows) {
        Grid g = whole;
        for (int j : rows) g.pts[40 + n * j] = {41.5, j + 0.3};
        return refusal({strip(g.pts, g.rings)});
    };
    const std::string low = moved({2});
    EXPECT_NE(low.find("crosses"), std::string::npos) << low;
    EXPECT_EQ(moved({2, 85}), low);
    EXPECT_EQ(moved({85, 45}), moved({45}));

    // Separate grids in strips 0 .. 5, an unknown flag in strips 2 and 4.
    std::vector<StripBytes> files;
    for (int s = 0; s < 6; ++s) {
        Grid g = grid(30, 100.0 * s);
        if (s == 2 || s == 4) g.rings[5][0].second = 3;
        files.push_back(strip(g.pts, g.rings, "m" + std::to_string(s) + ".bin"));
    }
    const std::string strip2 = refusal(files);
    EXPECT_EQ(strip2.rfind("m2.bin: at byte", 0), 0u) << strip2;
}
