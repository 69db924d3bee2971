// The run's inputs, read on first use (see job.h).
#include "job.h"

#include "dtmexport.h"

#include <algorithm>

void Job::preload(int needs)
{
    if (needs & NEED_SRF) {
        surface();
        breaklines();
        boundary();
        contours();   // drawn in the pictures
        draped();
    }
    if (needs & NEED_CTR) contours();
    if (needs & NEED_PRJ) draped();
}

const Surface& Job::surface()
{
    if (!srf_) {
        srf_ = std::make_unique<Surface>();
        load_surface(id, *srf_);
    }
    return *srf_;
}

const std::vector<Line3>& Job::breaklines()
{
    if (!flt_) {
        flt_ = std::make_unique<std::vector<Line3>>();
        load_breaklines(id, *flt_);
    }
    return *flt_;
}

const std::vector<Line3>& Job::boundary()
{
    if (!bnd_) {
        bnd_ = std::make_unique<std::vector<Line3>>();
        load_boundary(id, *bnd_);
    }
    return *bnd_;
}

const std::vector<Contour>& Job::contours()
{
    if (!ctr_) {
        ctr_ = std::make_unique<std::vector<Contour>>();
        if (project_has(id, "ctr.dxb")) load_contours(id, *ctr_);
    }
    return *ctr_;
}

const std::vector<Line3>& Job::draped()
{
    if (!prj_) {
        prj_ = std::make_unique<std::vector<Line3>>();
        if (project_has(id, "prj.dxb")) load_draped(id, *prj_);
    }
    return *prj_;
}

void surface_extents(const Surface& s, double* ext)
{
    if (s.pts.empty()) {
        std::fill(ext, ext + 6, 0.0);
        return;
    }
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
