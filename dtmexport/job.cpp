// The run's inputs, read on first use (see job.h).
#include "job.h"

#include "context.h"
#include "dos_file.h"
#include "fatal.h"
#include "pfile.h"

#include <algorithm>
#include <system_error>
#include <thread>

// Fills the same members that the accessors below fill on first use, so a later call to them
// returns at once. An input already held is not read again, and references handed out earlier stay
// valid.
void Job::preload(int needs)
{
    // The drawings are decoded beside the surface, the other large input:
    // their bytes are read here, the helper thread only computes (it calls
    // nothing of the platform), and a damaged drawing is refused here after.
    struct Drawing {
        std::string name;
        // Stays false when the file was not read or not wanted; such a drawing is neither decoded,
        // refused nor stored.
        bool there = false;
        std::vector<unsigned char> bytes;
        bool ok = true;
        std::string why;
    };
    Drawing ctr, prj;
    ctr.name = project_file(ctx, "ctr.dxb");
    prj.name = project_file(ctx, fname_table[F_PRJ_DXB]);
    // NEED_SRF alone brings in both drawings as well as the surface, breaklines and boundary.
    if (!ctr_ && (needs & (NEED_SRF | NEED_CTR))) ctr.there = dos_read_file(ctr.name, ctr.bytes);
    if (!prj_ && (needs & (NEED_SRF | NEED_PRJ))) prj.there = dos_read_file(prj.name, prj.bytes);
    std::vector<Contour> contours;
    std::vector<Line3> lines;
    // Captures by reference: until the join, ctr, prj, contours and lines belong to the helper,
    // and this thread must not touch them.
    auto decode = [&] {
        DxbDrawing d;
        if (ctr.there && (ctr.ok = decode_dxb(ctr.bytes.data(), ctr.bytes.size(), d, ctr.why))) contours_of(d, contours);
        if (prj.there && (prj.ok = decode_dxb(prj.bytes.data(), prj.bytes.size(), d, prj.why))) draped_of(d, lines);
    };
    std::thread helper;
    try {
        helper = std::thread(decode);
    } catch (const std::system_error&) {
        // Without a thread the same work is done here; helper then stays unjoinable and the join
        // below is passed over.
        decode();
    }
    if (needs & NEED_SRF) {
        surface();
        breaklines();
        boundary();
    }
    // The results and the ok flags may be read only after this.
    if (helper.joinable()) helper.join();
    for (const Drawing* w : {&ctr, &prj})
        if (w->there && !w->ok) fatal_err("Damaged drawing " + shown(w->name) + ": " + w->why);
    // A drawing that is not there leaves its pointer null, and the accessor settles it on first
    // use.
    if (ctr.there) ctr_ = std::make_unique<std::vector<Contour>>(std::move(contours));
    if (prj.there) prj_ = std::make_unique<std::vector<Line3>>(std::move(lines));
}

const Surface& Job::surface()
{
    if (!srf_) {
        srf_ = std::make_unique<Surface>();
        load_surface(ctx, *srf_);
    }
    return *srf_;
}

const std::vector<Line3>& Job::breaklines()
{
    if (!flt_) {
        flt_ = std::make_unique<std::vector<Line3>>();
        load_breaklines(ctx, *flt_);
    }
    return *flt_;
}

const std::vector<Line3>& Job::boundary()
{
    if (!bnd_) {
        bnd_ = std::make_unique<std::vector<Line3>>();
        load_boundary(ctx, *bnd_);
    }
    return *bnd_;
}

const std::vector<Contour>& Job::contours()
{
    if (!ctr_) {
        ctr_ = std::make_unique<std::vector<Contour>>();
        // A missing drawing leaves an empty list that is kept, so the file is looked for only
        // once.
        if (project_has(ctx, "ctr.dxb")) load_contours(ctx, *ctr_);
    }
    return *ctr_;
}

const std::vector<Line3>& Job::draped()
{
    if (!prj_) {
        prj_ = std::make_unique<std::vector<Line3>>();
        if (project_has(ctx, "prj.dxb")) load_draped(ctx, *prj_);
    }
    return *prj_;
}

// ext needs room for six doubles; a surface without points gives six zeros.
void surface_extents(const Surface& s, double* ext)
{
    if (s.pts.empty()) {
        std::fill(ext, ext + 6, 0.0);
        return;
    }
    // Starts from the first point, not from zero: with x from 500 to 900, a start at zero would
    // give a minimum of 0.
    ext[0] = ext[3] = s.pts[0].x;
    ext[1] = ext[4] = s.pts[0].y;
    ext[2] = ext[5] = s.pts[0].z;
    for (const SurfacePoint& p : s.pts) {
        ext[0] = std::min(ext[0], p.x);
        ext[1] = std::min(ext[1], p.y);
        ext[2] = std::min(ext[2], p.z);
        ext[3] = std::max(ext[3], p.x);
        ext[4] = std::max(ext[4], p.y);
        ext[5] = std::max(ext[5], p.z);
    }
}
