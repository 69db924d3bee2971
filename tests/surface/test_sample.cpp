// The whole chain on the bundled sample: dtmbuild, then surface -D, checked
// by a reader of the surface file that nobody here wrote the geometry of
// (SciPy's Delaunay, exact fractions for the empty-circle test).
#include <gtest/gtest.h>

#include <filesystem>

#include "testkit.h"

namespace fs = std::filesystem;

namespace {

long field(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return -1;
    return std::stol(json.substr(at + key.size() + 4));
}

double real_field(const std::string& json, const std::string& key)
{
    const std::size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1 : std::stod(json.substr(at + key.size() + 4));
}

} // namespace

TEST(SurfaceSample, DelaunaySurfaceOfTheSampleHasOnlySurveyPointsAndEmptyCircles)
{
    DosRoot root;
    for (const char* prog : {"facetgen", "seamjoin"}) {
        fs::copy_file(bin_path(prog), root.host(std::string("qorv/") + prog));
        fs::permissions(root.host(std::string("qorv/") + prog), fs::perms::owner_all);
    }
    for (const char* f : {"pnt.txt", "flt.txt", "bnd.dta"})
        fs::copy_file(source_path(std::string("samples/terrain/") + f), root.data(std::string("ab") + f));
    ASSERT_EQ(run_prog(bin_path("dtmbuild"), {"ab"}).code, 0);
    RunResult r = run_prog(bin_path("surface"), {"ab", "-D"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_text(root.data("err.log")), "1");

    RunResult c = run_prog("/usr/bin/python3", {SURFACE_CHECK, root.data("absrf.bin"), root.data("abpnt.txt"), "--json"});
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_GT(field(c.out, "triangles"), 5000) << c.out;
    EXPECT_EQ(field(c.out, "not_survey_points"), 0) << c.out;
    EXPECT_EQ(field(c.out, "empty_circle_failures"), 0) << c.out;
    EXPECT_GT(field(c.out, "constrained_edges"), 40) << c.out;   // the 47 breakline segments, the boundary cut
    // The fillers of the quad cells are gone: every point was a line of pnt.txt.
    EXPECT_NE(r.err.find("filler points taken out: 74"), std::string::npos) << r.err;
    EXPECT_GE(real_field(c.out, "p5_min_angle"), real_field(c.out, "p5_min_angle_delaunay") - 0.3) << c.out;
}
