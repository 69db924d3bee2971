// dtmexport as a user runs it: dtmexport <id> [format ...] in a scratch drive.
//
// The readers' suite lays out one project from the bundled sample (a SciPy
// triangulation of its points as the surface, its grid, breaklines and
// boundary, contours in a DXB written by the suite's writer, draped lines
// from project), exports everything once and hands each file to a reader
// nobody here wrote (check_export.py). The run suite covers the frame:
// usage, missing and damaged inputs, the default choice of formats, and a
// write that fails part-way.
#include "gridkit.h"
#include "surface_file.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>

#include <map>
#include <memory>

namespace {

const char* const ALL_FILES[] = {"tin.dxf", "tin.xml", "tin.obj", "grd.tif", "grd.asc",
                                 "ctr.gpkg", "prj.dxf", "view.png", "view.svg"};

RunResult run_export(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return run_prog(bin_path("dtmexport"), args, env);
}

// Names in the data directory holding a '~': temporary files left behind.
std::vector<std::string> strays(const DosRoot& root)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(root.data("").c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).find('~') != std::string::npos) out.push_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

// A surface of n x n survey points one metre apart (heights rising to the
// north-east), each cell cut into two counter-clockwise triangles.
void write_lattice(const DosRoot& root, const std::string& id, int n)
{
    Surface s;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) s.pts.push_back({double(j), double(i), 10.0 + 0.5 * i + 0.25 * j, SPK_SURVEY});
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j, b = a + 1, c = a + n + 1, d = a + n;
            s.tri.insert(s.tri.end(), {a, b, c, a, c, d});
        }
    std::map<std::pair<int, int>, int> edge;   // directed edge -> its triangle
    const int nt = static_cast<int>(s.triangles());
    for (int t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) edge[{s.tri[3 * t + k], s.tri[3 * t + (k + 1) % 3]}] = t;
    for (int t = 0; t < nt; ++t)
        for (int k = 0; k < 3; ++k) {
            auto it = edge.find({s.tri[3 * t + (k + 1) % 3], s.tri[3 * t + k]});
            s.nbr.push_back(it == edge.end() ? -1 : it->second);
            s.flag.push_back(0);
        }
    const std::vector<unsigned char> b = encode_surface(s);
    write_bytes(root.data(id + "srf.bin"), std::vector<uint8_t>(b.begin(), b.end()));
}

void write_square(const DosRoot& root, const std::string& id) { write_lattice(root, id, 2); }

void write_grid_copy(const DosRoot& root, const std::string& id)
{
    write_bytes(root.data(id + "grd.bin"), read_bytes(source_path("samples/terrain/grd.bin")));
}

class DtmexportReaders : public ::testing::Test {
protected:
    static std::unique_ptr<DosRoot> root;
    static std::string setup_log;

    static void SetUpTestSuite()
    {
        root = std::make_unique<DosRoot>();
        RunResult r = run_prog("/usr/bin/python3", {MAKE_PROJECT, source_path("samples/terrain"), root->data(""),
                                                    "ex", "--every", "3"});
        setup_log = r.out + r.err;
        if (r.code != 0) return;
        r = run_prog(DXB_FIXTURE, {"\\qorv\\data\\exctr.dxb"}, {}, read_text(root->data("exctr.txt")));
        setup_log += r.out + r.err;
        if (r.code != 0) return;
        r = run_prog(bin_path("project"), {"ex"});
        setup_log += r.out + r.err;
        if (r.code != 0) return;
        r = run_export({"ex"});
        setup_log += r.out + r.err;
        if (r.code != 0) setup_log += "\ndtmexport failed";
    }
    static void TearDownTestSuite() { root.reset(); }

    void check(const char* what)
    {
        ASSERT_TRUE(host_exists(root->data("exview.svg"))) << setup_log;
        RunResult r = run_prog("/usr/bin/python3", {CHECK_EXPORT, what, root->data(""), "ex"});
        if (r.code == 77) GTEST_SKIP() << r.out;
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
};
std::unique_ptr<DosRoot> DtmexportReaders::root;
std::string DtmexportReaders::setup_log;

TEST_F(DtmexportReaders, EveryFormatWrittenAndNothingElse)
{
    for (const char* f : ALL_FILES) EXPECT_TRUE(host_exists(root->data(std::string("ex") + f))) << f << setup_log;
    EXPECT_EQ(read_text(root->data("err.log")), "1");
    EXPECT_TRUE(strays(*root).empty());
    for (const char* f : ALL_FILES)
        EXPECT_NE(setup_log.find(root->data(std::string("ex") + f)), std::string::npos) << "not reported: " << f;
}

TEST_F(DtmexportReaders, DxfFacesExactThroughEzdxfAndGdal) { check("dxf"); }
TEST_F(DtmexportReaders, GridsThroughGdal) { check("grid"); }
TEST_F(DtmexportReaders, ContoursThroughOgr) { check("gpkg"); }
TEST_F(DtmexportReaders, LandXmlWellFormedAndComplete) { check("xml"); }
TEST_F(DtmexportReaders, ObjMesh) { check("obj"); }
TEST_F(DtmexportReaders, PictureShowsTheGround) { check("picture"); }

TEST(DtmexportRun, HelpListsEveryFormatAndTouchesNothing)
{
    DosRoot root;
    for (const char* flag : {"-h", "--help"}) {
        RunResult r = run_export({flag});
        EXPECT_EQ(r.code, 0);
        for (const char* f : {"dxf", "xml", "obj", "tif", "asc", "gpkg", "prjdxf", "png", "svg"})
            EXPECT_NE(r.out.find(std::string("  ") + f + " "), std::string::npos) << f << r.out;
        for (const char* f : ALL_FILES) EXPECT_NE(r.out.find(f), std::string::npos) << f;
    }
    EXPECT_FALSE(host_exists(root.data("err.log")));
}

// A format named whose input the project lacks: the run ends before any
// file is written, naming the missing file and the program that makes it.
TEST(DtmexportRun, MissingInputNamedBeforeAnythingIsWritten)
{
    struct Case {
        const char* format;
        const char* input;
        const char* maker;
    };
    const Case cases[] = {{"dxf", "srf.bin", "surface"}, {"png", "srf.bin", "surface"},
                          {"gpkg", "ctr.dxb", "contour"}, {"prjdxf", "prj.dxb", "project"}};
    for (const Case& c : cases) {
        DosRoot root;
        write_grid_copy(root, "ab");
        RunResult r = run_export({"ab", "tif", c.format});
        EXPECT_EQ(r.code, 1) << c.format;
        const std::string log = read_text(root.data("err.log"));
        EXPECT_EQ(log.rfind("-1\r\n", 0), 0u) << log;
        EXPECT_NE(log.find(root.data(std::string("ab") + c.input)), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("made by ") + c.maker), std::string::npos) << log;
        EXPECT_FALSE(host_exists(root.data("abgrd.tif"))) << c.format;
    }
    DosRoot root;
    RunResult r = run_export({"ab", "tif"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_text(root.data("err.log")).find(root.data("abgrd.bin")), std::string::npos);
}

TEST(DtmexportRun, RefusesUnknownFormatsEmptyProjectsAndDamagedInputs)
{
    DosRoot root;
    write_square(root, "ab");
    RunResult r = run_export({"ab", "dxf", "shp"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_text(root.data("err.log")).find("Unknown format: shp"), std::string::npos);
    EXPECT_FALSE(host_exists(root.data("abtin.dxf")));

    r = run_export({"cd"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_text(root.data("err.log")).find("Nothing to export"), std::string::npos);

    write_text(root.data("efsrf.bin"), "QSRF but not a surface");
    r = run_export({"ef", "obj"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_text(root.data("err.log")).find("Damaged surface file " + root.data("efsrf.bin")),
              std::string::npos);
    EXPECT_FALSE(host_exists(root.data("eftin.obj")));

    r = run_export({"a/b"});
    EXPECT_EQ(r.code, 1);
    r = run_export({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Usage -- dtmexport"), std::string::npos) << r.out;
}

// With no format named: what the project's files allow, and only that.
TEST(DtmexportRun, DefaultIsWhatTheInputsAllow)
{
    DosRoot root;
    write_grid_copy(root, "gr");
    RunResult r = run_export({"gr"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read_text(root.data("err.log")), "1");
    for (const char* f : ALL_FILES) {
        const bool grid = std::string(f).rfind("grd.", 0) == 0;
        EXPECT_EQ(host_exists(root.data(std::string("gr") + f)), grid) << f;
    }

    write_square(root, "sq");
    r = run_export({"sq"});
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* f : {"tin.dxf", "tin.xml", "tin.obj", "view.png", "view.svg"})
        EXPECT_TRUE(host_exists(root.data(std::string("sq") + f))) << f;
    for (const char* f : {"grd.tif", "ctr.gpkg", "prj.dxf"}) EXPECT_FALSE(host_exists(root.data(std::string("sq") + f)));
}

// Heights as gridgen writes them, every digit of a double, some nodes
// without data (the first of every row, so every band of the ASCII grid
// starts with one), equal and unequal spacing, rows enough for several
// bands: GDAL reads back the same size, origin, spacing, no-data,
// statistics and values from both grids, and the ASCII grid is what GDAL
// writes in one go.
TEST(DtmexportRun, GridOfFullDoublesThroughGdal)
{
    struct Case {
        const char* id;
        int rows, cols;
        double row_spacing, col_spacing;
    };
    for (const Case& c : {Case{"fd", 37, 53, 12.5, 12.5}, Case{"fb", 389, 41, 12.5, 12.5}, Case{"fu", 260, 33, 10.0, 20.0}}) {
        SCOPED_TRACE(c.id);
        DosRoot root;
        TestGrid g = make_grid(c.rows, c.cols, [](int i, int j) {
            return 400.0 + 31.0 * std::sin(i * 0.37) * std::cos(j * 0.23) + i * 0.1234567891 + j / 7.0;
        });
        g.x0 = 2700.0;
        g.y0 = 2650.0;
        g.row_spacing = c.row_spacing;
        g.col_spacing = c.col_spacing;
        g.tagged = true;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 9 - i; ++j) g.at(i, j) = g.no_data;
        for (int i = 0; i < c.rows; ++i) g.at(i, 0) = g.no_data;
        write_grid(root.data(std::string(c.id) + "grd.bin"), g);
        RunResult r = run_export({c.id, "tif", "asc"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        r = run_prog("/usr/bin/python3", {CHECK_EXPORT, "grid", root.data(""), c.id});
        if (r.code == 77) GTEST_SKIP() << r.out;
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
}

// The PNG encoder writes in bands side by side: a reader nobody here wrote
// decodes every pixel of a picture of several bands as it was given, with
// and without transparency.
TEST(DtmexportRun, PngBandsDecodeToTheImage)
{
    DosRoot root;
    RunResult r = run_prog(PNG_FIXTURE, {root.data("")});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    r = run_prog("/usr/bin/python3", {CHECK_EXPORT, "png", root.data(""), "-"});
    if (r.code == 77) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}

// A grid turned by its rotation: the GeoTIFF carries the turn (its corner
// nodes checked through GDAL); an ESRI ASCII grid cannot, and is refused.
TEST(DtmexportRun, TurnedGridInTheGeoTiffAndRefusedAsAsciiGrid)
{
    DosRoot root;
    TestGrid g = make_grid(5, 7, [](int i, int j) { return 100.0 + i + 0.5 * j; });
    g.x0 = 1000.0;
    g.y0 = 2000.0;
    g.rotation = 0.5;
    g.row_spacing = 10.0;
    g.col_spacing = 20.0;
    write_grid(root.data("rogrd.bin"), g);
    RunResult r = run_export({"ro", "tif"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    r = run_prog("/usr/bin/python3", {CHECK_EXPORT, "turned", root.data(""), "ro"});
    if (r.code == 77) GTEST_SKIP() << r.out;
    EXPECT_EQ(r.code, 0) << r.out << r.err;

    r = run_export({"ro", "asc"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_text(root.data("err.log")).find("cannot hold a rotated grid"), std::string::npos);
    EXPECT_FALSE(host_exists(root.data("rogrd.asc")));
    EXPECT_TRUE(strays(root).empty());
}

// A write that fails part-way (the first, a middle and the last write of
// the file): the run ends with the writer's message, the file complete from
// an earlier run stays as it was, and no temporary file is left behind.
TEST(DtmexportRun, FailedWriteLeavesTheEarlierFileAndNoTemporary)
{
    const std::pair<const char*, std::string> cases[] = {
        {"dxf", "tin.dxf"}, {"xml", "tin.xml"}, {"obj", "tin.obj"}, {"png", "view.png"}, {"svg", "view.svg"}};
    for (const auto& [format, file] : cases) {
        DosRoot root;
        write_lattice(root, "sq", 60);
        // The writes of a whole run: the file's, then err.log's and the run log's.
        RunResult r = run_export({"sq", format}, {"DOS_COUNT_FILE=" + root.host("counts")});
        ASSERT_EQ(r.code, 0) << r.out;
        long writes = 0;
        std::sscanf(read_text(root.host("counts")).c_str(), "alloc %*d write %ld", &writes);
        ASSERT_GE(writes, 5) << format;
        write_text(root.data("sq" + file), "earlier");
        for (long fail : {1L, writes / 2, writes - 2}) {
            r = run_export({"sq", format}, {"DOS_FAIL_WRITE=" + std::to_string(fail)});
            EXPECT_EQ(r.code, 1) << format << " " << fail << r.out;
            EXPECT_NE(read_text(root.data("err.log")).find("Error writing to file " + root.data("sq" + file)),
                      std::string::npos)
                << read_text(root.data("err.log"));
            EXPECT_EQ(read_text(root.data("sq" + file)), "earlier") << format << " " << fail;
            EXPECT_TRUE(strays(root).empty()) << format;
        }
    }
}

} // namespace
