// The boundary cut, orphan removal and filler elevations on small networks.
#include "boundary.h"
#include "dos_file.h"
#include "stage_net.h"

namespace {

// Edge k runs from point 2k to point 2k + 1.
const std::vector<std::pair<double, double>> CUT_PTS = {
    {5, -1}, {5, 1},       // 0: across (0,0)-(10,0)
    {9, 5}, {11, 5},       // 1: across (10,0)-(10,10)
    {26, 24}, {24, 26},    // 2: across (20,20)-(30,30)
    {16, 14}, {14, 16},    // 3: across the gap (10,10)-(20,20), no segment
    {10, 0}, {13, -3},     // 4: touching a boundary vertex only
    {2, 0}, {4, 0},        // 5: collinear with (0,0)-(10,0), inside its box
    {6, 4}, {4, 6},        // 6: across the diagonal (0,0)-(10,10)
};

struct BoundaryCase {
    const char* what;
    const char* file;
    std::vector<int> kept;
};

TEST_F(StageTest, BoundaryCutTable)
{
    const BoundaryCase cases[] = {
        {"three segments, S starts a new line", "S0,0\nL10,0\nL10,10\nS20,20\nL30,30\n", {3, 4, 6}},
        {"a first record with another letter starts the line", "L0,0\nL10,0\n", {1, 2, 3, 4, 6}},
        {"records on one line, no line ends", "S0,0L10,0L10,10", {2, 3, 4, 6}},
        {"a stray character ends the file", "S0,0\nL10,0\nq\nL10,10\n", {1, 2, 3, 4, 6}},
        {"a record with one number is passed over", "S0,0\nL10\nL10,10\n", {0, 1, 2, 3, 4, 5}},
        {"a first record without numbers: nothing", "Sx\nL10,0\n", {0, 1, 2, 3, 4, 5, 6}},
        {"empty file", "", {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE(c.what);
        Net n(CUT_PTS);
        const int edges = static_cast<int>(CUT_PTS.size() / 2);
        for (int k = 0; k < edges; ++k) n.edge(2 * k, 2 * k + 1);
        write_text(root.data("abbnd.dta"), c.file);
        chk_boundary(run.ctx, n.net);
        std::vector<int> kept;
        for (int k = 0; k < edges; ++k)
            if (n.edge_stands(2 * k, 2 * k + 1)) kept.push_back(k);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(StageTest, NoBoundaryFileCutsNothing)
{
    Net n(CUT_PTS);
    n.edge(0, 1);
    chk_boundary(run.ctx, n.net);
    EXPECT_TRUE(n.edge_stands(0, 1));
}

// A triangle 0-1-2 with two points hanging off point 0 as a chain.
struct ChainCase {
    const char* what;
    bool end_first;   // the chain's end point comes before its middle
    bool middle_stays;
};

TEST_F(StageTest, OrphansOfAChain)
{
    for (ChainCase c : {ChainCase{"end point later: the middle keeps one link", false, true},
                        ChainCase{"end point earlier: the middle goes too", true, false}}) {
        SCOPED_TRACE(c.what);
        const int end = c.end_first ? 3 : 4, middle = c.end_first ? 4 : 3;
        std::vector<std::pair<double, double>> pts = {{0, 0}, {10, 0}, {5, 8}, {0, 0}, {0, 0}};
        pts[middle] = {-5, -5};
        pts[end] = {-10, -10};
        Net n(pts);
        n.edge(0, 1);
        n.edge(1, 2);
        n.edge(2, 0);
        n.edge(0, middle);
        n.edge(middle, end);
        std::vector<StatusNote> log;
        run.status.log = &log;
        drop_orphans(run, n.net);
        EXPECT_TRUE(n.ring(end).empty());
        EXPECT_EQ(n.edge_stands(0, middle), c.middle_stays);
        EXPECT_TRUE(n.mutual());
        EXPECT_EQ(n.node(0)->count, c.middle_stays ? 3 : 2);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front().line, 0);
        EXPECT_EQ(log.front().text, "Orphaned Points Found -- Deleted");
        EXPECT_EQ(log.back().line, 7);
        EXPECT_EQ(log.back().text, "DONE.");
    }
}

TEST_F(StageTest, IsolatedPointRaisesTheWarningOthersDoNot)
{
    Net tri({{0, 0}, {10, 0}, {5, 8}});
    tri.edge(0, 1);
    tri.edge(1, 2);
    tri.edge(2, 0);
    std::vector<StatusNote> log;
    run.status.log = &log;
    drop_orphans(run, tri.net);
    ASSERT_EQ(log.size(), 1u);   // only "DONE."
    EXPECT_EQ(log[0].line, 7);
    EXPECT_EQ(tri.edges(), 3);

    Net lone({{0, 0}, {10, 0}, {5, 8}, {50, 50}});
    lone.edge(0, 1);
    lone.edge(1, 2);
    lone.edge(2, 0);
    log.clear();
    drop_orphans(run, lone.net);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].line, 0);
    EXPECT_EQ(log[0].text, "Orphaned Points Found -- Deleted");
    EXPECT_EQ(lone.edges(), 3);
}

TEST_F(StageTest, FillerElevations)
{
    const double F = FILLER_Z;
    Net n({{0, 0}, {10, 0}, {5, 1}, {5, -1}, {0, 5}, {10, 5}, {20, 20}, {21, 20}, {40, 40}, {41, 40}, {60, 60}});
    const double z[] = {10, 20, F, F, F, F, F, F, F, F, F};
    for (int i = 0; i < 11; ++i) n.pt(i)->z = z[i];
    n.edge(2, 0);   // between 10 and 20
    n.edge(2, 1);
    n.edge(3, 0);   // 10, 20 and the earlier filler 2
    n.edge(3, 1);
    n.edge(3, 2);
    n.edge(4, 0);   // 10 and the later filler 5, still unset at 4's turn
    n.edge(4, 5);
    n.edge(5, 1);   // 20 and the earlier filler 4
    n.edge(6, 7);   // only a later filler, which has 20 next to it
    n.edge(7, 1);
    n.edge(8, 9);   // two fillers that reach no real elevation
    fill_z(n.net);  // 10 stays alone without neighbours

    EXPECT_EQ(n.pt(2)->z, 15);
    EXPECT_EQ(n.pt(3)->z, 15);
    EXPECT_EQ(n.pt(4)->z, 10);
    EXPECT_EQ(n.pt(5)->z, 15);
    EXPECT_EQ(n.pt(7)->z, 20);
    EXPECT_EQ(n.pt(6)->z, 20);
    // No marker height stays on a connected point.
    EXPECT_TRUE(n.ring(8).empty());
    EXPECT_TRUE(n.ring(9).empty());
    EXPECT_EQ(n.pt(8)->z, F);
    EXPECT_EQ(n.pt(10)->z, F);
    EXPECT_EQ(n.ring(7), (std::vector<int>{6, 1}));
    EXPECT_TRUE(n.mutual());
    EXPECT_EQ(n.pt(0)->z, 10);
    EXPECT_EQ(n.pt(1)->z, 20);
}

} // namespace
