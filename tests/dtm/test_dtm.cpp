// dtm driven as a child process over the real programs of the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "testkit.h"

namespace fs = std::filesystem;

namespace {

// Runs the dtm program as a child process and judges it by its exit code, its two output streams
// and the files it leaves. A build turns a points file into a project folder, and the later steps
// are handed that folder, so a test builds first when a step should get as far as its real work.
// Answers asked for with --json arrive on stdout and go through json_field. The exit codes checked
// are 0 for success, 1 for refused input, 2 for a wrong command line and 3 for programs that
// cannot be found.
std::string dtm() { return bin_path("dtm"); }

// The bundled sample's points as a surveyor's PNEZD export: comma-separated,
// a header line, northing before easting, a description after the height.
std::string write_pnezd(const DosRoot& root, const std::string& name, int every = 1)
{
    std::ifstream in(source_path("samples/terrain/pnt.txt"));
    std::ostringstream out;
    out << "Point,Northing,Easting,Elevation,Description\n";
    std::string n, x, y, z;
    // Counts the points read, not those written: with every = 4 the points 0, 4, 8 and so on stay,
    // which leaves 1250 of the sample's 5000.
    int i = 0;
    // The sample has x before y; y is written first, so a reader that took the columns in the old
    // order would swap the axes.
    while (in >> n >> x >> y >> z)
        if (i++ % every == 0) out << n << "," << y << "," << x << "," << z << ",GND\n";
    std::string path = root.host(name);
    write_text(path, out.str());
    return path;
}

// A value of the JSON object text, read by a JSON reader nobody here wrote.
std::string json_field(const std::string& json, const std::string& expr)
{
    // The expression is pasted into a Python print call, so several values separated by commas
    // come back on one line with blanks between them, and booleans read True or False.
    RunResult r = run_prog("/usr/bin/python3",
                           {"-c", "import json,sys; d=json.load(sys.stdin); print(" + expr + ")"}, {}, json);
    // Fails both when the text is not JSON and when a key is absent, since Python ends with an
    // error for either.
    EXPECT_EQ(r.code, 0) << r.err << "\n" << json;
    // print ends its line with a newline, which has to go before the callers compare the whole
    // text.
    std::string v = r.out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return v;
}

}  // namespace

TEST(Dtm, HelpAndUsageErrors)
{
    RunResult h = run_prog(dtm(), {"--help"});
    EXPECT_EQ(h.code, 0);
    for (const char* sub : {"build", "grid", "contour", "drape", "export", "view", "info"})
        EXPECT_NE(h.out.find(sub), std::string::npos) << sub;
    RunResult hb = run_prog(dtm(), {"build", "--help"});
    EXPECT_EQ(hb.code, 0);
    EXPECT_NE(hb.out.find("--order"), std::string::npos);

    DosRoot root;
    // The points file exists, so a bad --order or --jobs value cannot be mistaken for a missing
    // file.
    write_text(root.host("p.csv"), "1,2,3,4\n");
    // Exit code 2 has to come from the command line alone: the folder given to contour was not
    // created, yet the answer must not be the 1 of refused input.
    struct Usage { std::vector<std::string> args; } cases[] = {
        {{}},
        {{"frobnicate"}},
        {{"build"}},
        {{"build", root.host("p.csv"), "--order", "PQRS"}},
        {{"contour", root.host("x")}},   // --interval is required
        {{"build", root.host("p.csv"), "--jobs", "0"}},
    };
    for (const Usage& u : cases) {
        RunResult r = run_prog(dtm(), u.args);
        // The first case has no arguments at all, so the label must not index into an empty list.
        EXPECT_EQ(r.code, 2) << (u.args.empty() ? "" : u.args[0]) << ": " << r.err;
    }
}

TEST(Dtm, RefusalsNameTheFileAndSayWhatToDo)
{
    DosRoot root;
    RunResult missing = run_prog(dtm(), {"build", root.host("nothing.csv")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("nothing.csv"), std::string::npos) << missing.err;

    write_text(root.host("junk.csv"), "a,b,c,d\nnot,a,point,here\n1,2\n");
    RunResult junk = run_prog(dtm(), {"build", root.host("junk.csv"), "--out", root.host("junk")});
    EXPECT_EQ(junk.code, 1);
    EXPECT_NE(junk.err.find("junk.csv"), std::string::npos) << junk.err;
    EXPECT_NE(junk.err.find("line 2"), std::string::npos) << junk.err;
    EXPECT_NE(junk.err.find("what to do"), std::string::npos) << junk.err;

    // The folder exists but is empty, so the refusal is about its content and not about a wrong
    // path.
    fs::create_directories(root.host("plain"));
    RunResult notproj = run_prog(dtm(), {"info", root.host("plain")});
    EXPECT_EQ(notproj.code, 1);
    EXPECT_NE(notproj.err.find("not a dtm project folder"), std::string::npos) << notproj.err;

    // Columns that do not fit the order named: every line skipped, and the
    // refusal points at --order.
    write_text(root.host("enz.csv"), "1000,2000,10\n1100,2000,11\n1000,2100,12\n");
    RunResult order = run_prog(dtm(), {"build", root.host("enz.csv"), "--order", "PNEZ", "--out", root.host("enz")});
    EXPECT_EQ(order.code, 1);
    EXPECT_NE(order.err.find("line 1"), std::string::npos) << order.err;
    EXPECT_NE(order.err.find("--order"), std::string::npos) << order.err;

    // Neither the folder nor the lines file is usable here, so just the exit code is checked.
    RunResult nolines = run_prog(dtm(), {"drape", root.host("plain"), root.host("nolines.txt")});
    EXPECT_EQ(nolines.code, 1);

    // The suite folders are there, so it is the content of dtm.txt that gets refused. The step is
    // "open" and not the grid program's name, because the run ends before that program is started.
    fs::create_directories(root.host("broken/suite/qorv/data"));
    write_text(root.host("broken/suite/dtm.txt"), "garbage\n");
    RunResult broken = run_prog(dtm(), {"grid", root.host("broken"), "--json"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(json_field(broken.out, "d['ok'], d['step'], 'damaged' in d['error']"), "False open True");
}

TEST(Dtm, WholeChainOnASurveyorsExport)
{
    DosRoot root;
    std::string pts = write_pnezd(root, "site.csv");
    std::string dir = root.host("site");   // the default: the points file's name without extension
    // No --out is given, so the project folder has to come from the name of the points file.
    RunResult b = run_prog(dtm(), {"build", pts, "--breaklines", source_path("samples/terrain/flt.txt"),
                                   "--boundary", source_path("samples/terrain/bnd.dta"), "--json"});
    ASSERT_EQ(b.code, 0) << b.out << b.err;
    // The header line counts neither as a point nor as skipped.
    EXPECT_EQ(json_field(b.out, "d['ok'], d['points'], d['skipped'], d['breaklines']"), "True 5000 0 4");
    // A triangulation of n points with h of them on the hull has 2n - 2 - h triangles, nearly
    // 10000 for 5000 points. The bound is loose because the boundary cuts some of them away.
    EXPECT_GT(std::stol(json_field(b.out, "d['triangles']")), 5000);
    for (const char* f : {"tin.dxb", "surface.dxb", "tin.dxf", "tin.xml", "tin.obj", "report.txt"}) {
        EXPECT_TRUE(host_exists(dir + "/" + f)) << f;
        // Paths are reported absolute and normalized, so the expected one is put into the same
        // form before comparing.
        EXPECT_EQ(json_field(b.out, std::string("d['outputs']['") + f + "']"),
                  fs::absolute(dir + "/" + f).lexically_normal().string());
    }
    // A pipe sees no progress bar.
    EXPECT_EQ(b.err.find('\r'), std::string::npos);
    EXPECT_NE(read_text(dir + "/report.txt").find("points"), std::string::npos);

    // The steps from here on all work in the one folder, and each adds files to it; the export
    // without a format further down lists what they left.
    RunResult g = run_prog(dtm(), {"grid", dir, "--spacing", "200"});
    ASSERT_EQ(g.code, 0) << g.err;
    for (const char* f : {"grid.bin", "grid.tif", "grid.asc"}) EXPECT_TRUE(host_exists(dir + "/" + f)) << f;
    RunResult c = run_prog(dtm(), {"contour", dir, "--interval", "50"});
    ASSERT_EQ(c.code, 0) << c.err;
    for (const char* f : {"contours.dxf", "contours.dxb", "contours.gpkg"})
        EXPECT_TRUE(host_exists(dir + "/" + f)) << f;
    RunResult d = run_prog(dtm(), {"drape", dir, source_path("samples/terrain/prj.dta")});
    ASSERT_EQ(d.code, 0) << d.err;
    EXPECT_TRUE(host_exists(dir + "/draped.dxf"));
    RunResult v = run_prog(dtm(), {"view", dir});
    ASSERT_EQ(v.code, 0) << v.err;
    // On success the path of the picture is told on stderr.
    EXPECT_NE(v.err.find(dir + "/view.png"), std::string::npos) << v.err;
    std::vector<uint8_t> png = read_bytes(dir + "/view.png");
    // Has to be an ASSERT, since the next check reads a byte that an empty file would not have.
    ASSERT_GT(png.size(), 8u);
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the P is at index 1.
    EXPECT_EQ(png[1], 'P');
    RunResult e = run_prog(dtm(), {"export", dir, "--format", "obj", "--quiet"});
    EXPECT_EQ(e.code, 0) << e.err;
    // With --quiet a successful run leaves stderr empty.
    EXPECT_EQ(e.err, "");
    // A format dtm does not know is a wrong command line (2), even though the project itself is
    // good.
    RunResult bad = run_prog(dtm(), {"export", dir, "--format", "shp"});
    EXPECT_EQ(bad.code, 2);
    // With no format named: everything the project now holds.
    RunResult all = run_prog(dtm(), {"export", dir, "--json"});
    ASSERT_EQ(all.code, 0) << all.err;
    // sorted() over an object gives its keys as a Python list, quotes and brackets included, so
    // the expected text must match that form exactly. Files such as grid.bin, tin.dxb and
    // report.txt lie in the folder but are not among the exports.
    EXPECT_EQ(json_field(all.out, "sorted(d['outputs'])"),
              "['contours.gpkg', 'draped.dxf', 'grid.asc', 'grid.tif', 'tin.dxf', 'tin.obj', 'tin.xml', "
              "'view.png', 'view.svg']");

    RunResult i = run_prog(dtm(), {"info", dir, "--json"});
    ASSERT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(json_field(i.out, "d['points read'], d['strips'] > 1, d['triangles'] > 5000"), "5000 True True");
    EXPECT_NE(json_field(i.out, "d['heights']").find(" to "), std::string::npos);
}

TEST(Dtm, SkippedLinesAreReportedWithTheirNumbers)
{
    DosRoot root;
    std::ostringstream t;
    t << "1 1000 1000 10\n2 1100 1000 11\nthree 1000 x 12\n4 1000 1100 13\n5 1100 1100\n6 1050 1060 14\n";
    write_text(root.host("pts.txt"), t.str());
    RunResult b = run_prog(dtm(), {"build", root.host("pts.txt"), "--out", root.host("p"), "--json"});
    ASSERT_EQ(b.code, 0) << b.out << b.err;
    // The numbers are lines of the input file, counted from 1.
    EXPECT_EQ(json_field(b.out, "d['points'], d['skipped'], d['skipped_lines']"), "4 2 [3, 5]");
}

// On a terminal the bar is drawn from the programs' own progress: it shows
// more than one figure for a stage, ending at 100 %.
TEST(Dtm, ProgressBarAdvancesOnATerminal)
{
    DosRoot root;
    std::string pts = write_pnezd(root, "big.csv");
    int master = -1;
    // forkpty gives the child a terminal as its stdin, stdout and stderr; run_prog's pipe would
    // keep the bar from being drawn.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
    if (pid == 0) {
        // This branch runs in the child. execl returns only when it fails, and then 127 shows up
        // as the exit code below.
        std::string out = root.host("big");
        ::execl(dtm().c_str(), dtm().c_str(), "build", pts.c_str(), "--out", out.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string got;
    // One deadline for the whole run: each poll gets just the time still left, so steady output
    // cannot stretch the 60 seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        // Once the child has ended and its side of the terminal is closed, read on Linux fails
        // with EIO instead of returning 0; both end the loop.
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(master);
    // The master is closed before the wait. For a child still running after the deadline that
    // hangs up its terminal, and if the SIGHUP ends it, the WIFEXITED check fails the test.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << got;
    // A set, so a bar redrawn with the same figure counts once.
    std::set<int> facetgen_pcts;
    std::size_t at = 0;
    // Each redraw leaves another copy of the bar in the text. The search goes on from the closing
    // bracket, so the same copy is not found twice.
    while ((at = got.find("facetgen   [", at)) != std::string::npos) {
        std::size_t close = got.find(']', at);
        if (close == std::string::npos) break;
        // atoi skips the blanks after the bracket and stops at the first character that is no
        // digit: "]  42 %" gives 42.
        facetgen_pcts.insert(std::atoi(got.c_str() + close + 1));
        at = close;
    }
    EXPECT_GE(facetgen_pcts.size(), 3u) << got;
    EXPECT_TRUE(facetgen_pcts.count(100)) << got;
}

// Without a terminal (here a pipe) and without --quiet or --json: each stage
// says when it is done, and no bar is drawn.
TEST(Dtm, APipeSeesNoProgressBar)
{
    DosRoot root;
    std::string pts = write_pnezd(root, "piped.csv", 4);
    RunResult b = run_prog(dtm(), {"build", pts, "--out", root.host("piped")});
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_NE(b.err.find("facetgen   done in"), std::string::npos) << b.err;
    EXPECT_EQ(b.err.find('\r'), std::string::npos) << b.err;
    // The bracket and the percent sign are parts of the bar, so neither may show up, even if the
    // bar were drawn without a carriage return.
    EXPECT_EQ(b.err.find("] "), std::string::npos) << b.err;
    EXPECT_EQ(b.err.find('%'), std::string::npos) << b.err;
}

// A project whose surface file was damaged after the build: the step that
// reads it refuses the data (exit 1) and its err.log message is shown; a
// suite whose programs cannot be found is anything else (exit 3).
TEST(Dtm, DamagedSurfaceAndMissingProgramsHaveTheirExitCodes)
{
    DosRoot root;
    std::string pts = write_pnezd(root, "dmg.csv", 4);
    std::string dir = root.host("dmg");
    ASSERT_EQ(run_prog(dtm(), {"build", pts, "--out", dir, "--quiet"}).code, 0);

    // Done while the surface is still whole, so the missing program is the one thing that can stop
    // this run. The variable names a folder that was not created.
    RunResult noprog = run_prog(dtm(), {"grid", dir, "--json"}, {"DTM_BIN=" + root.host("nowhere")});
    EXPECT_EQ(noprog.code, 3);
    EXPECT_EQ(json_field(noprog.out, "d['ok'], d['exit_code'], d['step'], 'DTM_BIN' in d['hint']"),
              "False 3 gridgen True");

    std::string srf = dir + "/suite/qorv/data/sitesrf.bin";   // the suite's own files, project "site"
    ASSERT_TRUE(host_exists(srf)) << srf;
    // Cut to 100 bytes, the file can still be opened, and the trouble shows when its content is
    // read.
    fs::resize_file(srf, 100);
    RunResult g = run_prog(dtm(), {"grid", dir});
    EXPECT_EQ(g.code, 1) << g.err;
    EXPECT_NE(g.err.find("error (gridgen): Damaged surface file"), std::string::npos) << g.err;
    EXPECT_NE(g.err.find("gridgen.err"), std::string::npos) << g.err;
    // Neither this run nor the one without programs may leave a grid behind.
    EXPECT_FALSE(host_exists(dir + "/grid.bin"));

    RunResult i = run_prog(dtm(), {"info", dir, "--json"});
    EXPECT_EQ(i.code, 1) << i.err;
    // info finds the damage too, and reports itself as the step instead of naming one of the
    // programs.
    EXPECT_EQ(json_field(i.out, "d['ok'], d['step'], 'sitesrf.bin' in d['error']"), "False info True");
}

// --delaunay and --max-edge reach surface: its run log counts the flips and
// the peeled triangles, and the peeled surface holds fewer triangles than
// the plain one (--jobs beside them is taken; the strips are the same).
TEST(Dtm, BuildOptionsReachThePrograms)
{
    DosRoot root;
    // Both builds use the same 2500 points, so their triangle counts can be compared.
    std::string pts = write_pnezd(root, "opt.csv", 2);
    RunResult plain = run_prog(dtm(), {"build", pts, "--out", root.host("plain"), "--json"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    RunResult b = run_prog(dtm(), {"build", pts, "--out", root.host("opt"), "--delaunay", "--max-edge", "1500",
                                   "--jobs", "2", "--json"});
    ASSERT_EQ(b.code, 0) << b.err;
    // A flip swaps the diagonal of two neighbouring triangles and keeps their number, so the drop
    // has to come from the peeling.
    EXPECT_LT(std::stol(json_field(b.out, "d['triangles']")), std::stol(json_field(plain.out, "d['triangles']")));
    const std::string log = read_text(root.host("opt/suite/qorv/data/sitelog.txt"));
    EXPECT_NE(log.find("edges flipped"), std::string::npos) << log;
    EXPECT_NE(log.find("long outline triangles peeled"), std::string::npos) << log;
    // The plain build's log lacks the phrase, which shows that its presence above is due to the
    // option.
    EXPECT_EQ(read_text(root.host("plain/suite/qorv/data/sitelog.txt")).find("edges flipped"), std::string::npos);
}
