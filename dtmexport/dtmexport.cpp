// The program's frame: arguments, the inputs each format needs, the writers.
#include "dtmexport.h"

#include "context.h"
#include "dos_sys.h"
#include "fatal.h"
#include "gdal_io.h"
#include "inputs.h"
#include "job.h"
#include "pfile.h"
#include "runlog.h"
#include "workers.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Row order is the order of the usage text and of a run with no format named. The needs bits drive
// the input check for every row, and the last member also decides when the writer starts: a row
// marked true begins before the shared reading, so its writer must get its inputs itself.
const ExportFormat FORMATS[] = {
    {"dxf", "tin.dxf", NEED_SRF, write_tin_dxf, "the surface as DXF 3D faces, breaklines, boundary"},
    {"xml", "tin.xml", NEED_SRF, write_landxml, "the surface as LandXML 1.2 (points, faces, breaklines)"},
    {"obj", "tin.obj", NEED_SRF, write_obj, "the surface as a Wavefront OBJ mesh"},
    {"tif", "grd.tif", NEED_GRD, write_tif, "the grid as a 32-bit float GeoTIFF", true},
    {"asc", "grd.asc", NEED_GRD, write_asc, "the grid as an ESRI ASCII grid", true},
    {"gpkg", "ctr.gpkg", NEED_CTR, write_gpkg, "the contours as a GeoPackage line layer", true},
    {"prjdxf", "prj.dxf", NEED_PRJ, write_prj_dxf, "the draped lines as DXF 3D polylines"},
    {"png", "view.png", NEED_SRF, write_png, "a picture of the project (PNG)"},
    {"svg", "view.svg", NEED_SRF, write_svg, "the same picture as SVG"},
};

// Ties one NEED_ bit to the project file that satisfies it; what and maker serve only the message
// for a missing input.
struct Need {
    int bit;
    const char* entry;
    const char* what;
    const char* maker;
};

// Every bit used in FORMATS needs a row here: the checks walk this table, so a bit without a row
// would pass as present.
const Need NEEDS[] = {
    {NEED_SRF, "srf.bin", "surface file", "surface"},
    {NEED_GRD, "grd.bin", "grid", "gridgen"},
    {NEED_CTR, "ctr.dxb", "contours", "contour"},
    {NEED_PRJ, "prj.dxb", "draped lines", "project"},
};

std::string usage_footer()
{
    std::string s = "Formats (each written to the data directory as <id> + file):\n";
    for (const ExportFormat& f : FORMATS) {
        // snprintf cuts a longer row at 159 characters, losing its newline, so the texts in
        // FORMATS have to stay short.
        char line[160];
        std::snprintf(line, sizeof line, "  %-7s %-9s %s\n", f.name, f.entry, f.what);
        s += line;
    }
    s += "With no format named, every format whose inputs the project has.\n"
         "Inputs: srf.bin (surface), grd.bin (gridgen), ctr.dxb (contour), prj.dxb (project);\n"
         "flt.txt and bnd.dta are drawn where the project has them.\n";
    return s;
}

// The result points into FORMATS, so two requests for the same format give equal pointers, which
// the duplicate test in dtmexport_main relies on.
const ExportFormat* find_format(const std::string& name)
{
    for (const ExportFormat& f : FORMATS)
        if (name == f.name) return &f;
    return nullptr;
}

// True when each needed file exists; needs of 0 is met by any project.
bool has_inputs(const ProjectContext& ctx, int needs)
{
    for (const Need& n : NEEDS)
        if ((needs & n.bit) && !project_has(ctx, n.entry)) return false;
    return true;
}

} // namespace

void dtmexport_main(int argc, char** argv)
{
    CLI::App app{"dtmexport: writes a project's surface, grid, contours and draped lines in formats\n"
                 "other tools read, and a picture of the project.",
                 "dtmexport"};
    std::string id;
    std::vector<std::string> names;
    app.add_option("id", id, "project id")->required();
    app.add_option("format", names, "formats to write (default: all the project's inputs allow)");
    app.footer(usage_footer());
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so its handler has to stand first, or a request for
        // help would end as a usage error.
        std::exit(app.exit(e));
    } catch (const CLI::ParseError&) {
        fatal_err("Usage -- dtmexport <project id> [format ...]");
    }
    init_prog();
    const ProjectContext ctx = make_context(id);
    log_begin("dtmexport", ctx);

    std::vector<const ExportFormat*> todo;
    for (const std::string& n : names) {
        const ExportFormat* f = find_format(n);
        if (!f) {
            std::string known;
            for (const ExportFormat& g : FORMATS) known += std::string(" ") + g.name;
            fatal_err("Unknown format: " + n + " (formats:" + known + ")");
        }
        // A repeated name is dropped, keeping the first place: "dxf tif dxf" gives dxf, tif.
        // Otherwise two child processes would write the same file at once.
        bool dup = false;
        for (const ExportFormat* g : todo) dup = dup || g == f;
        if (!dup) todo.push_back(f);
    }
    if (todo.empty()) {
        // With only grd.bin present this picks tif and asc, in table order.
        for (const ExportFormat& f : FORMATS)
            if (has_inputs(ctx, f.needs)) todo.push_back(&f);
        if (todo.empty())
            fatal_err("Nothing to export: project " + id + " has no surface file (" +
                      shown(project_file(ctx, "srf.bin")) + "), grid, contours or draped lines");
    }
    // The whole list is checked before the first writer starts, so a missing input leaves no
    // partial set of files. A list picked by has_inputs has already met the same test.
    for (const ExportFormat* f : todo)
        for (const Need& n : NEEDS)
            if ((f->needs & n.bit) && !project_has(ctx, n.entry))
                fatal_err(std::string("Missing ") + n.what + " for " + f->name + ": " +
                          shown(project_file(ctx, n.entry)) + " (made by " + n.maker + " " + id + ")");

    // Every input read once, here; then the files are written side by side,
    // each in a child process of its own that shares what was read. The
    // GDAL formats start first, before the reading: each loads GDAL for
    // itself (the longest part of a small one), and none needs the surface.
    Job job;
    // The context has to be in the job before preload or a writer uses it.
    job.ctx = ctx;
    std::vector<int> codes(todo.size(), 0);
    auto write = [&](int k) { todo[k]->write(job, project_file(ctx, todo[k]->entry)); };
    if (todo.size() == 1) {
        // A lone GDAL format asks for nothing in advance, which leaves its writer free to read
        // while GDAL loads, as write_gpkg does.
        job.preload(todo[0]->gdal ? 0 : todo[0]->needs);
        write(0);
    } else {
        Children children;
        int needs = 0;
        // First pass: GDAL writers start at once, the others only add their bits. For dxf, tif,
        // prjdxf, child 1 starts here and needs becomes NEED_SRF | NEED_PRJ; children 0 and 2
        // follow after the preload.
        for (std::size_t k = 0; k < todo.size(); ++k)
            if (todo[k]->gdal)
                spawn(children, static_cast<int>(k), write);
            else
                needs |= todo[k]->needs;
        // Has to come before the second pass: a child shares only what was read before it was
        // spawned.
        job.preload(needs);
        for (std::size_t k = 0; k < todo.size(); ++k)
            if (!todo[k]->gdal) spawn(children, static_cast<int>(k), write);
        finish(children, codes);
    }
    // Files that succeeded are logged even when another failed, and the last non-zero code wins.
    // Codes 0, 2, 139 log the first file and leave failed at 139, which ends the program with 1,
    // as any code from 128 up does.
    int failed = 0;
    for (std::size_t k = 0; k < todo.size(); ++k) {
        if (codes[k] != 0)
            failed = codes[k];
        else
            log_file(project_file(ctx, todo[k]->entry));
    }
    // A writer that failed has told its message (screen, err.log, run log).
    if (failed) dos_exit(failed >= 128 ? 1 : failed);
    end_prog();
}
