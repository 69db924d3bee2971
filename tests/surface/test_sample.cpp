// The whole chain on the bundled sample: dtmbuild, then surface -D, checked
// by a reader of the surface file that nobody here wrote the geometry of
// (SciPy's Delaunay, exact fractions for the empty-circle test); and on a
// breakline that runs across strips, made one edge again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "predicates.h"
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

void copy_programs(const DosRoot& root)
{
    for (const char* prog : {"facetgen", "seamjoin"}) {
        fs::copy_file(bin_path(prog), root.host(std::string("qorv/") + prog));
        fs::permissions(root.host(std::string("qorv/") + prog), fs::perms::owner_all);
    }
}

// The bundled sample as project "ab", through dtmbuild: its exit code.
int build_sample(const DosRoot& root)
{
    copy_programs(root);
    for (const char* f : {"pnt.txt", "flt.txt", "bnd.dta"})
        fs::copy_file(source_path(std::string("samples/terrain/") + f), root.data(std::string("ab") + f));
    return run_prog(bin_path("dtmbuild"), {"ab"}).code;
}

// The flags of the edge between the points at p and q; -1 when the
// surface has no such edge.
int edge_flags(const Surface& s, double px, double py, double qx, double qy)
{
    for (std::size_t t = 0; t < s.triangles(); ++t)
        for (int k = 0; k < 3; ++k) {
            const SurfacePoint &a = s.pts[s.tri[3 * t + k]], &b = s.pts[s.tri[3 * t + (k + 1) % 3]];
            if ((a.x == px && a.y == py && b.x == qx && b.y == qy) || (a.x == qx && a.y == qy && b.x == px && b.y == py))
                return s.flag[3 * t + k];
        }
    return -1;
}

} // namespace

// Along the seams the plain surface is flipped to the empty-circle test:
// a strip's long hull side leaves no row of slivers there, so the plain
// surface holds no more long slivers than the -D one (whose few lie on the
// outline), and the strips' own ground is kept (fewer flips than -D).
TEST(SurfaceSample, SeamsOfThePlainSurfaceLeaveNoSlivers)
{
    DosRoot root;
    ASSERT_EQ(build_sample(root), 0);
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
    ASSERT_EQ(build_sample(root), 0);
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

TEST(SurfaceSample, ABreaklineAcrossStripsIsOneEdgeAgain)
{
    // 2160 points over 600 x 360 (several strips along x) and one
    // breakline of two segments across strip edges; facetgen cuts them at
    // vertices placed on them where they leave a strip's window. With a
    // square boundary ring 25 inside the points each segment also meets the
    // ring, where its vertex stays.
    const CrossingBreakline cb = crossing_breakline_project();
    const std::string &pnt = cb.pnt, &flt = cb.flt;
    std::vector<SurfacePoint> fault;
    for (const auto& v : cb.fault) fault.push_back(SurfacePoint{v[0], v[1], v[2], 0});
    for (bool ring : {false, true})
        for (const char* flag : {"", "-D"}) {
            SCOPED_TRACE(std::string(ring ? "ring " : "no ring ") + flag);
            DosRoot root;
            copy_programs(root);
            write_text(root.data("abpnt.txt"), pnt);
            write_text(root.data("abflt.txt"), flt);
            if (ring) write_text(root.data("abbnd.dta"), "S25,25\nL575,25\nL575,335\nL25,335\nL25,25\n");
            ASSERT_EQ(run_prog(bin_path("dtmbuild"), {"ab"}).code, 0);
            RunResult r = run_prog(bin_path("surface"), *flag ? std::vector<std::string>{"ab", flag} : std::vector<std::string>{"ab"});
            ASSERT_EQ(r.code, 0) << r.err;
            const std::size_t at = r.err.find("placed vertices taken out: ");
            ASSERT_NE(at, std::string::npos) << r.err;
            if (!ring) {
                EXPECT_GT(std::stol(r.err.substr(at + 27)), 0) << r.err;
            }
            EXPECT_NE(r.err.find("breakline segments left cut: 0\n"), std::string::npos) << r.err;

            const std::vector<uint8_t> bytes = read_bytes(root.data("absrf.bin"));
            Surface s;
            std::string why;
            ASSERT_TRUE(decode_surface(bytes.data(), bytes.size(), s, why)) << why;
            std::vector<SurfacePoint> kept;
            for (const SurfacePoint& p : s.pts)
                if (p.kind == SPK_BREAKLINE) kept.push_back(p);
            if (!ring) {
                EXPECT_EQ(kept.size(), 0u);
                for (std::size_t k = 0; k + 1 < fault.size(); ++k)
                    EXPECT_EQ(edge_flags(s, fault[k].x, fault[k].y, fault[k + 1].x, fault[k + 1].y), SEF_BREAKLINE) << k;
            } else {
                // The vertex where each segment meets the ring stays. (Here
                // the boundary cut leaves the strips' triangles below the
                // breakline joined to the rest at its placed vertices only,
                // each on the outline twice, so those stay too.)
                int on_ring = 0;
                for (const SurfacePoint& p : kept)
                    on_ring += std::fabs(p.x - 25) < 1e-6 || std::fabs(p.x - 575) < 1e-6 || std::fabs(p.y - 25) < 1e-6 ||
                               std::fabs(p.y - 335) < 1e-6;
                EXPECT_EQ(on_ring, 2);
            }
            // No edge crosses a segment, except at a vertex that stays on it
            // (off its line by rounding).
            for (std::size_t t = 0; t < s.triangles(); ++t)
                for (int k = 0; k < 3; ++k) {
                    const SurfacePoint &u = s.pts[s.tri[3 * t + k]], &v = s.pts[s.tri[3 * t + (k + 1) % 3]];
                    if (u.kind == SPK_BREAKLINE || v.kind == SPK_BREAKLINE) continue;
                    for (std::size_t f = 0; f + 1 < fault.size(); ++f)
                        EXPECT_FALSE(segments_cross(u.x, u.y, v.x, v.y, fault[f].x, fault[f].y, fault[f + 1].x, fault[f + 1].y))
                            << u.x << " " << u.y << " - " << v.x << " " << v.y;
                }
        }
}

// The sample's drawing goes out a run of faces at a time: a refused write
// anywhere in it (the first face, a run's last and the next run's first,
// one further on, the last) keeps the surface file, the header and the
// faces and fields before it, and ends the run as a face a write did.
TEST(SurfaceSample, ARefusedWriteInTheDrawingKeepsWhatCameBefore)
{
    DosRoot root;
    ASSERT_EQ(build_sample(root), 0);
    RunResult whole = run_prog(bin_path("surface"), {"ab"}, {"DOS_COUNT_FILE=" + root.path + "/counts"});
    ASSERT_EQ(whole.code, 0) << whole.err;
    const std::vector<uint8_t> srf = read_bytes(root.data("absrf.bin")), dxb = read_bytes(root.data("absrf.dxb"));
    const long faces = static_cast<long>((dxb.size() - 23) / 97);
    ASSERT_EQ(dxb.size(), 23u + 97u * static_cast<std::size_t>(faces));
    ASSERT_GT(faces, 2049);
    const std::string counts = read_text(root.path + "/counts");
    const long writes = std::stol(counts.substr(counts.find("write ") + 6));
    // The drawing's writes: header 7, five a face, the end; err.log's last.
    const long first = writes - 1 - (7 + 5 * faces + 1) + 1;
    for (long face : {0L, 2047L, 2048L, 5000L, faces - 1})
        for (int field : {0, 3}) {
            SCOPED_TRACE(std::to_string(face) + "." + std::to_string(field));
            RunResult r = run_prog(bin_path("surface"), {"ab"},
                                   {"DOS_FAIL_WRITE=" + std::to_string(first + 7 + 5 * face + field)});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nError Writing to binary file\r\n");
            EXPECT_EQ(read_bytes(root.data("absrf.bin")), srf);
            const std::size_t kept = 22 + 97 * static_cast<std::size_t>(face) + (field == 0 ? 0 : 1 + 24 * (field - 1));
            EXPECT_EQ(read_bytes(root.data("absrf.dxb")), std::vector<uint8_t>(dxb.begin(), dxb.begin() + static_cast<long>(kept)));
        }
}
