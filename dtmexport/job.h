// One run of dtmexport: the project and its inputs, each read once, on
// first use, by the writers that need it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "inputs.h"

// The inputs a format needs: the surface, the grid, the contours, the
// draped lines.
enum { NEED_SRF = 1, NEED_GRD = 2, NEED_CTR = 4, NEED_PRJ = 8 };

struct Job {
    ProjectContext ctx;   // the project exported

    // Reads now every input that formats of these NEED_ bits use.
    void preload(int needs);

    const Surface& surface();
    const std::vector<Line3>& breaklines();
    const std::vector<Line3>& boundary();
    const std::vector<Contour>& contours();   // none when the project has no ctr.dxb
    const std::vector<Line3>& draped();       // none when the project has no prj.dxb

private:
    std::unique_ptr<Surface> srf_;
    std::unique_ptr<std::vector<Line3>> flt_, bnd_, prj_;
    std::unique_ptr<std::vector<Contour>> ctr_;
};

// Extents of the surface's points: x, y, z minimum then maximum. Cannot fail.
void surface_extents(const Surface& s, double* ext);

// The writers; each writes one file (its final DOS name given) and ends
// through fatal_err when it cannot.
void write_tin_dxf(Job& job, const std::string& name);
void write_landxml(Job& job, const std::string& name);
void write_obj(Job& job, const std::string& name);
void write_prj_dxf(Job& job, const std::string& name);
void write_tif(Job& job, const std::string& name);
void write_asc(Job& job, const std::string& name);
void write_gpkg(Job& job, const std::string& name);
void write_png(Job& job, const std::string& name);
void write_svg(Job& job, const std::string& name);
