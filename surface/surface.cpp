// surface <id> [-D] [-L<metres>]: the project's surface from its joined TIN.
//
// Reads the strips through the project model, takes the filler points out
// (refilling each hole from its ring), fills the seams' gaps, takes out the
// vertices the strips placed on breakline segments where nothing else needs
// them (each segment one edge again), keeps what a closed boundary holds,
// makes the survey points left without an edge vertices,
// marks breakline and boundary edges, optionally flips to a constrained
// Delaunay surface and peels long outline triangles, then writes
// "<id>srf.bin" and the 3D faces of "<id>srf.dxb".
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "context.h"
#include "dos_file.h"
#include "dos_path.h"
#include "dos_inject.h"
#include "dxb.h"
#include "fatal.h"
#include "inputs.h"
#include "marks.h"
#include "mesh.h"
#include "predicates.h"
#include "pfile.h"
#include "project_tin.h"
#include "runlog.h"
#include "surface_file.h"

namespace {

struct Options {
    std::string id;
    bool delaunay = false;
    double limit = 0;   // 0: no peeling
};

void write_faces(const std::string& dos_name, const Surface& s)
{
    DosFilePtr f(dos_fopen(dos_name, "wb"));
    if (!f) fatal_err("Unable to open file: " + dos_name);
    dxb_header(f.get());
    auto rec = [&](int32_t i) {
        const SurfacePoint& p = s.pts[i];
        return PointRecord{p.x, p.y, p.z, 0};
    };
    // The faces go out a run at a time through one small buffer, each run
    // in one write.
    constexpr std::size_t RUN = 2048;
    std::vector<uint8_t> faces(DXB_FACE_BYTES * RUN);
    for (std::size_t t0 = 0; t0 < s.triangles(); t0 += RUN) {
        const std::size_t t1 = std::min(s.triangles(), t0 + RUN);
        for (std::size_t t = t0; t < t1; ++t) {
            const PointRecord a = rec(s.tri[3 * t]), b = rec(s.tri[3 * t + 1]), c = rec(s.tri[3 * t + 2]);
            dxb_face3d(faces.data() + DXB_FACE_BYTES * (t - t0), &a, &b, &c, &c);
        }
        dxb_faces(f.get(), faces.data(), t1 - t0);
    }
    dxb_end(f.get());
    if (dos_fclose(f.release()) != 0) fatal_err("Error Writing to binary file");
}

void run(const Options& opt)
{
    ProjectContext ctx = make_context(opt.id);
    log_begin("surface", ctx);
    read_context_header(ctx);
    // The point file is read on a thread of its own while the strips are
    // read and checked; each refusal comes in the order of a reading one
    // after the other (the TIN's first), once both are done. With failure
    // injection armed the two go one after the other on this thread.
    const std::string pnt = project_file(ctx, fname_table[F_PNT]);
    SurveyIndex survey;
    bool survey_there = false;
    auto read_survey = [&] { survey_there = survey_index(pnt, survey); };
    std::thread reader;
    if (!inject_armed()) {
        try {
            reader = std::thread(read_survey);
        } catch (const std::system_error&) {
        }
    }
    ProjectTin tin;
    std::string why;
    const bool loaded = read_project_tin(ctx, tin, why);
    const bool read_apart = reader.joinable();
    if (read_apart) reader.join();
    if (!loaded) fatal_err(why);
    if (!read_apart) read_survey();
    if (!survey_there) fatal_err("Unable to open file " + dos_host_path(pnt));
    const std::vector<Polyline> faults = read_lines(project_file(ctx, fname_table[F_FLT]), POLY_FAULT);
    const std::vector<Polyline> boundary = read_lines(project_file(ctx, fname_table[F_BND]), POLY_BOUNDARY);

    Mesh m;
    const std::vector<uint8_t> kind = point_kinds(tin, survey, faults);
    m.pts.resize(tin.pts.size());
    for (std::size_t g = 0; g < tin.pts.size(); ++g)
        m.pts[g] = {tin.pts[g].x, tin.pts[g].y, tin.pts[g].z, kind[g] == FILLER ? uint8_t(SPK_SURVEY) : kind[g]};
    m.tri = std::move(tin.tri);   // the model's triangles are the mesh's from here on; nothing asks the model for them again
    link_mesh(m);

    long fillers = 0;
    std::vector<SurfacePoint> survey_pts;
    for (std::size_t g = 0; g < tin.pts.size(); ++g)
        if (kind[g] == FILLER) {
            remove_point(m, static_cast<int32_t>(g));
            ++fillers;
        } else if (tin.same[g] == static_cast<int32_t>(g)) {
            survey_pts.push_back(m.pts[g]);
        }
    // Gaps the seams left are filled where no boundary line or breakline
    // runs into them and they hide no point of the survey.
    // The TIN's breakline edges: one that a gap holds, with no triangle on
    // either side, parts the gap.
    const std::vector<std::pair<int32_t, int32_t>> chords = breakline_edges(m, tin, faults);
    const int holes = fill_holes(
        m, [&](const std::vector<int32_t>& poly) { return hole_may_fill(m, poly, {boundary, faults}, survey_pts); },
        chords);
    // Each breakline segment the strips cut at placed vertices becomes one
    // edge again where its hole can be filled soundly.
    refresh_hints(m);
    long restored = 0, left_cut = 0, placed_out = 0;
    for (const PlacedRun& r : placed_runs(m, faults, boundary)) {
        const std::size_t gone = restore_segment(m, r.p, r.q, r.inner, SEF_BREAKLINE);
        placed_out += static_cast<long>(gone);
        ++(gone == r.inner.size() ? restored : left_cut);
    }
    mark_edges(m, tin, faults, boundary);
    Clip clip;
    for (const Polyline& l : boundary)
        if (is_closed(l)) clip.rings.push_back(l);
    clip_mesh(m, [&](int32_t t) { return inside_clip(clip, m, t); }, SEF_BOUNDARY);
    // Survey points inside the boundary that the TIN left with no edge (the
    // boundary cut takes every edge over the boundary, and with them a
    // point's last) become vertices: of the triangle that holds them, or of
    // one that joins them to the outline beside them.
    std::vector<uint8_t> used(m.pts.size(), 0);
    for (int32_t t = 0; t < m.triangles(); ++t)
        if (!m.dead[t])
            for (int k = 0; k < 3; ++k) used[m.tri[3 * t + k]] = 1;
    // A point in a gap that stays open (one it hides) is left to it.
    std::vector<std::vector<int32_t>> gaps;
    fill_holes(m, [&](const std::vector<int32_t>& poly) {
        gaps.push_back(poly);
        return false;
    });
    int32_t gap_of = -1;   // the point last asked about, and its answer
    bool gap_answer = false;
    auto in_gap = [&](int32_t v) {
        if (v != gap_of)
            gap_of = v, gap_answer = std::any_of(gaps.begin(), gaps.end(), [&](const std::vector<int32_t>& g) {
                return !hole_may_fill(m, g, {}, {m.pts[v]});
            });
        return gap_answer;
    };
    long inserted = 0;
    for (std::size_t g = 0; g < tin.pts.size(); ++g)
        if (!used[g] && kind[g] == SPK_SURVEY && tin.same[g] == static_cast<int32_t>(g) &&
            inside_rings(clip, m.pts[g].x, m.pts[g].y) &&
            insert_point(m, static_cast<int32_t>(g), SEF_BREAKLINE | SEF_BOUNDARY, [&](int32_t a, int32_t b, int32_t c) {
                return !in_gap(b) && triangle_clear(clip, m, a, b, c, faults);
            }))
            ++inserted;
    // Inside a closed boundary the ground between the outline and the
    // boundary is the site's too: the bays the strips left along it (a
    // strip the boundary cut into pieces, a seam that stopped short of the
    // boundary) are closed between the points that are there.
    long bays = 0;
    if (!clip.rings.empty()) {
        std::fill(used.begin(), used.end(), 0);
        for (int32_t t = 0; t < m.triangles(); ++t)
            if (!m.dead[t])
                for (int k = 0; k < 3; ++k) used[m.tri[3 * t + k]] = 1;
        std::vector<int32_t> pts;
        for (std::size_t g = 0; g < tin.pts.size(); ++g)
            if (used[g] || (kind[g] == SPK_SURVEY && tin.same[g] == static_cast<int32_t>(g) &&
                            inside_rings(clip, m.pts[g].x, m.pts[g].y)))
                pts.push_back(static_cast<int32_t>(g));
        // A line that ends or bends inside a new triangle would run inside
        // it: such a triangle is not made.
        auto holds_line_vertex = [&](int32_t a, int32_t b, int32_t c) {
            const SurfacePoint &A = m.pts[a], &B = m.pts[b], &C = m.pts[c];
            const std::vector<Polyline>* sets[2] = {&faults, &clip.rings};
            for (const std::vector<Polyline>* set : sets)
                for (const Polyline& l : *set)
                    for (const PolyVertex& v : l) {
                        if ((v.x == A.x && v.y == A.y) || (v.x == B.x && v.y == B.y) || (v.x == C.x && v.y == C.y))
                            continue;
                        if (orient2d(A.x, A.y, B.x, B.y, v.x, v.y) >= 0 && orient2d(B.x, B.y, C.x, C.y, v.x, v.y) >= 0 &&
                            orient2d(C.x, C.y, A.x, A.y, v.x, v.y) >= 0)
                            return true;
                    }
            return false;
        };
        bays = close_bays(m, pts, SEF_BREAKLINE | SEF_BOUNDARY, [&](int32_t a, int32_t b, int32_t c) {
            return triangle_clear(clip, m, a, b, c, faults) && !holds_line_vertex(a, b, c);
        });
    }
    std::vector<int32_t> strip(m.pts.size(), -1);
    for (std::size_t g = 0; g < tin.pts.size() && g < strip.size(); ++g) strip[g] = tin.strip_of(static_cast<int32_t>(g));
    long flips = opt.delaunay ? make_delaunay(m, SEF_BREAKLINE | SEF_BOUNDARY)
                              : seam_delaunay(m, strip, SEF_BREAKLINE | SEF_BOUNDARY);
    long peeled = opt.limit > 0 ? peel_long(m, opt.limit) : 0;

    const Surface s = to_surface(m);
    const std::string bin = project_file(ctx, "srf.bin"), dxb = project_file(ctx, "srf.dxb");
    write_surface(bin, s);
    write_faces(dxb, s);
    log_count("TIN points", static_cast<long>(tin.pts.size()));
    log_count("filler points taken out", fillers);
    log_count("gaps filled", holes);
    log_count("breakline segments joined again", restored);
    log_count("placed vertices taken out", placed_out);
    log_count("breakline segments left cut", left_cut);
    log_count("survey points without an edge put in", inserted);
    if (!clip.rings.empty()) log_count("triangles closing bays inside the boundary", bays);
    log_count("surface points", static_cast<long>(s.pts.size()));
    log_count("points placed on breaklines",
              static_cast<long>(std::count_if(s.pts.begin(), s.pts.end(), [](auto& p) { return p.kind == SPK_BREAKLINE; })));
    log_count("triangles", static_cast<long>(s.triangles()));
    log_count(opt.delaunay ? "edges flipped" : "flips along the seams", flips);
    if (opt.limit > 0) log_count("long outline triangles peeled", peeled);
    log_file(bin);
    log_file(dxb);
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    CLI::App app{"surface: the project's surface from its joined TIN; writes <id>srf.bin and <id>srf.dxb "
                 "in the data directory"};
    app.add_option("id", opt.id, "project id")->required();
    app.add_flag("-D", opt.delaunay, "constrained Delaunay by edge flips (breakline and boundary edges stay)");
    app.add_option("-L", opt.limit, "peel, from the outside in, triangles with an edge longer than this (metres)")
        ->check(CLI::PositiveNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::printf("%s", app.help().c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        init_prog();
        fatal_err(std::string(e.what()) + "; usage: surface <id> [-D] [-L<metres>]");
    }
    init_prog();
    run(opt);
    end_prog();
}
