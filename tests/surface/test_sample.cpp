// The whole chain on the bundled sample: dtmbuild, then surface -D, checked
// by a reader of the surface file that nobody here wrote the geometry of
// (SciPy's Delaunay, exact fractions for the empty-circle test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "surface_file.h"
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

// Triangles of a surface file with a plan edge over `edge` and a smallest
// angle under `angle` degrees: the slivers a seam leaves when a strip's long
// hull side survives along it.
long slivers(const std::string& host, double edge, double angle)
{
    const std::vector<uint8_t> b = read_bytes(host);
    Surface s;
    std::string why;
    EXPECT_TRUE(decode_surface(b.data(), b.size(), s, why)) << why;
    long n = 0;
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        double len[3], longest = 0;
        for (int k = 0; k < 3; ++k) {
            const SurfacePoint &p = s.pts[s.tri[3 * t + (k + 1) % 3]], &q = s.pts[s.tri[3 * t + (k + 2) % 3]];
            len[k] = std::hypot(p.x - q.x, p.y - q.y);
            longest = std::max(longest, len[k]);
        }
        double smallest = 180;
        for (int k = 0; k < 3; ++k) {
            const double a = len[k], b2 = len[(k + 1) % 3], c = len[(k + 2) % 3];
            const double cosine = std::clamp((b2 * b2 + c * c - a * a) / (2 * b2 * c), -1.0, 1.0);
            smallest = std::min(smallest, std::acos(cosine) * 180 / M_PI);
        }
        if (longest > edge && smallest < angle) ++n;
    }
    return n;
}

} // namespace

// Along the seams the plain surface is flipped to the empty-circle test:
// a strip's long hull side leaves no row of slivers there, so the plain
// surface holds no more long slivers than the -D one (whose few lie on the
// outline), and the strips' own ground is kept (fewer flips than -D).
TEST(SurfaceSample, SeamsOfThePlainSurfaceLeaveNoSlivers)
{
    DosRoot root;
    for (const char* prog : {"facetgen", "seamjoin"}) {
        fs::copy_file(bin_path(prog), root.host(std::string("qorv/") + prog));
        fs::permissions(root.host(std::string("qorv/") + prog), fs::perms::owner_all);
    }
    for (const char* f : {"pnt.txt", "flt.txt", "bnd.dta"})
        fs::copy_file(source_path(std::string("samples/terrain/") + f), root.data(std::string("ab") + f));
    ASSERT_EQ(run_prog(bin_path("dtmbuild"), {"ab"}).code, 0);
    RunResult plain = run_prog(bin_path("surface"), {"ab"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const long plain_slivers = slivers(root.data("absrf.bin"), 1000, 2);
    RunResult d = run_prog(bin_path("surface"), {"ab", "-D"});
    ASSERT_EQ(d.code, 0) << d.err;
    const long d_slivers = slivers(root.data("absrf.bin"), 1000, 2);
    EXPECT_LE(plain_slivers, d_slivers);
    auto flips = [](const std::string& err, const std::string& key) {
        const std::size_t at = err.find(key + ": ");
        return at == std::string::npos ? -1L : std::stol(err.substr(at + key.size() + 2));
    };
    const long seam_flips = flips(plain.err, "flips along the seams"), all_flips = flips(d.err, "edges flipped");
    EXPECT_GT(seam_flips, 0) << plain.err;
    EXPECT_LT(seam_flips, all_flips) << d.err;
}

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
