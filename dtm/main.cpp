// dtm: one command over ordinary files for the whole suite.
//
// Each subcommand lays the user's files into a project folder (folder.h),
// starts the suite's programs in turn (stage.h; none of their code is linked
// here), copies their results out under plain names and reports what it did
// (report.h). Exit codes: 0 success, 1 the project's data was refused,
// 2 usage error, 3 anything else.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "folder.h"
#include "lecodec.h"
#include "points.h"
#include "report.h"
#include "stage.h"
#include "surface_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_OK = 0, EXIT_DATA = 1, EXIT_USAGE = 2, EXIT_OTHER = 3;

// Flags that every subcommand takes; main fills one instance and passes it on.
struct Common {
    bool quiet = false;
    bool json = false;
};

// --json silences progress as --quiet does. The bar also needs standard error (descriptor 2) to be
// a terminal, so that it does not end up in a redirected file.
Feedback feedback_of(const Common& c)
{
    Feedback fb;
    fb.quiet = c.quiet || c.json;
    fb.bar = !fb.quiet && ::isatty(2);
    return fb;
}

// Runs a program of the suite; on failure fills the report and returns false.
bool stage(Report& rep, const Folder& f, const Common& c, const std::string& program,
           std::vector<std::string> args)
{
    // Looked for first, so that an absent program is reported with advice on DTM_BIN rather than
    // as a failed run.
    if (!file_exists(program_dir() + "/" + program)) {
        rep.fail(EXIT_OTHER, program, "the suite's program " + program + " is not in " + program_dir(),
                 "build the suite (make) or set DTM_BIN to the folder that holds its programs");
        return false;
    }
    // The project id goes before the other arguments, so stage(..., "contour", {"0.5"}) runs
    // contour site 0.5.
    std::vector<std::string> all{PROJECT_ID};
    all.insert(all.end(), args.begin(), args.end());
    StageResult r = run_stage(program, all, f.root, f.logs, feedback_of(c));
    // The program's error output is gathered whether or not it succeeded; finish decides later
    // whether the terminal shows it.
    std::ifstream said(f.logs + "/" + program + ".err");
    std::string line;
    while (std::getline(said, line)) rep.programs += line + "\n";
    if (r.ok) return true;
    std::string logs = "see " + f.logs + "/" + program + ".err and " + f.file("log.txt");
    // Separates input the program refused (exit code 1, with advice to correct it) from any other
    // failure (exit code 3).
    if (r.data_refused)
        rep.fail(EXIT_DATA, program, r.message, "correct the input named above and run again; " + logs);
    else
        rep.fail(EXIT_OTHER, program, r.message, logs);
    return false;
}

// Copies a project file out under a plain name and lists it.
bool deliver(Report& rep, const Folder& f, const std::string& suffix, const std::string& name,
             bool needed = true)
{
    std::string from = f.file(suffix);
    // A file that is absent but not needed returns true without being listed, so a caller looping
    // over optional results carries on. A needed one fails the report.
    if (!file_exists(from)) {
        if (needed) rep.fail(EXIT_OTHER, "collect", from + " was not written", "see the logs in " + f.logs);
        return !needed;
    }
    std::string why;
    if (!copy_file(from, f.out(name), why)) {
        rep.fail(EXIT_OTHER, "collect", why, "check the free space and rights of " + f.dir);
        return false;
    }
    rep.output(name, fs::absolute(f.out(name)).lexically_normal().string());
    return true;
}

// Reads the 16-bit count at offset 52 of the mesh file's first 58 bytes. A file that is absent or
// shorter than that gives 0.
int strips_of(const Folder& f)
{
    std::ifstream in(f.file("msh.dta"), std::ios::binary);
    unsigned char h[58];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return 0;
    return dec_i16(h + 52);
}

// Reads the 32-bit count at offset 54, the last four of the 58 bytes. An unreadable file gives -1,
// which cmd_info can tell from a mesh of 0 points.
long long mesh_points(const Folder& f)
{
    std::ifstream in(f.file("msh.dta"), std::ios::binary);
    unsigned char h[58];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return -1;
    return dec_i32(h + 54);
}

// The surface, read without ending the process on a damaged file.
bool load_surface(const Folder& f, Surface& s, std::string& why)
{
    std::ifstream in(f.file("srf.bin"), std::ios::binary);
    if (!in) {
        why = f.file("srf.bin") + " is missing";
        return false;
    }
    // The whole file is taken into memory because decode_surface works on a buffer and hands its
    // complaint back in why, to which the path is added here.
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!decode_surface(b.data(), b.size(), s, why)) {
        why = f.file("srf.bin") + ": " + why;
        return false;
    }
    return true;
}

// Counts the lines whose very first character is start. With 'S', the lines "S 1 2 3", " 4 5 6"
// and "S 7 8 9" give 2, since a continuation begins with a space. A file that cannot be opened
// gives 0.
long polylines_in(const std::string& path, char start)
{
    std::ifstream in(path);
    std::string line;
    long n = 0;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == start) ++n;
    return n;
}

// The common way out of the subcommands: sets the elapsed time, saves the text if save_to is
// given, prints, and returns the report's exit code. JSON goes to standard output and the readable
// summary to standard error, so the two can be redirected apart. With --quiet the summary appears
// only on failure.
int finish(Report& rep, const Common& c, std::chrono::steady_clock::time_point t0,
           const std::string& save_to = "")
{
    rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::string text = report_text(rep);
    if (!save_to.empty()) {
        std::ofstream out(save_to, std::ios::trunc);
        out << text;
    }
    // On the terminal the programs' own words are shown only when a step failed.
    if (rep.ok) {
        // The programs' words are cleared in a copy, because report_json below still takes the
        // full report. The saved file was written from the full text too.
        Report brief = rep;
        brief.programs.clear();
        text = report_text(brief);
    }
    if (c.json) std::printf("%s\n", report_json(rep).c_str());
    else if (!c.quiet || !rep.ok) std::fprintf(stderr, "%s", text.c_str());
    return rep.exit_code;
}

// Used by the subcommands that work on an existing project; build makes its folder instead.
// rep.folder is set before the check, so a refused folder is still named in the report.
bool open_project(Report& rep, Folder& f, const std::string& dir)
{
    f = folder_at(dir);
    rep.folder = fs::absolute(f.dir).lexically_normal().string();
    std::string why;
    if (!check_folder(f, why)) {
        rep.fail(EXIT_DATA, "open", why, "");
        return false;
    }
    return true;
}

// --- subcommands ---

struct BuildArgs {
    std::string points, breaklines, boundary, out, order;
    bool delaunay = false;
    // 0 here and in jobs means not given. The command line accepts only positive numbers for both,
    // so a user cannot enter 0 by hand.
    double max_edge = 0;
    int jobs = 0;
};

// Checks the inputs, lays them into the project folder, then runs facetgen, seamjoin if needed,
// surface and dtmexport, each working on what the earlier ones left in the folder. The first
// failure ends the build through finish. Once the points have been counted, a failure of the point
// count or of a program also saves report.txt.
int cmd_build(const BuildArgs& a, const Common& c)
{
    auto t0 = std::chrono::steady_clock::now();
    Report rep;
    rep.command = "build";
    std::string dir = a.out;
    // Without --out the folder takes the points file's name and lies beside it: survey/north.csv
    // gives survey/north.
    if (dir.empty()) dir = (fs::path(a.points).parent_path() / fs::path(a.points).stem()).string();
    Folder f = folder_at(dir);
    rep.folder = fs::absolute(f.dir).lexically_normal().string();
    std::string why;
    if (!file_exists(a.points)) {
        rep.fail(EXIT_DATA, "points", "cannot read the point file " + a.points, "check the path");
        return finish(rep, c, t0);
    }
    // The optional inputs are checked before make_folder, so a mistyped path neither creates a
    // project nor removes an earlier build's results.
    for (const std::string* opt : {&a.breaklines, &a.boundary})
        if (!opt->empty() && !file_exists(*opt)) {
            rep.fail(EXIT_DATA, "inputs", "cannot read " + *opt, "check the path");
            return finish(rep, c, t0);
        }
    if (!make_folder(f, fs::absolute(a.points).string(), why)) {
        rep.fail(EXIT_OTHER, "folder", why, "");
        return finish(rep, c, t0);
    }
    // Results of an earlier build must not pass for this one's.
    for (const char* s : {"flt.txt", "bnd.dta", "msh.dxb", "srf.bin", "srf.dxb", "err.log"})
        fs::remove(f.file(s));

    PointScan scan;
    if (!convert_points(a.points, f.file("pnt.txt"), a.order, scan, why)) {
        // rfind with position 0 tests whether why starts with the phrase. The exit code thus hangs
        // on convert_points' wording: if the message changes there, this text must change with it.
        rep.fail(why.rfind("unknown column order", 0) == 0 ? EXIT_USAGE : EXIT_OTHER, "points", why, "");
        return finish(rep, c, t0);
    }
    rep.count("lines", scan.lines);
    rep.count("points", scan.points);
    rep.count("skipped", scan.bad);
    rep.skipped_lines = scan.skipped_lines_view();
    rep.fact("column order", scan.order + (scan.header ? " (header line skipped)" : ""));
    // bad_lines[0] is read only when at least one line was skipped, as the list may otherwise be
    // empty.
    if (scan.bad > 0) rep.fact("first skip", "line " + std::to_string(scan.bad_lines[0]) + ": " + scan.first_bad_reason);
    // Three points are the least that make a triangle. The counts are already in the report at
    // this stage, so it shows how many lines were read and skipped, and the first skipped line
    // usually tells why.
    if (scan.points < 3) {
        rep.fail(EXIT_DATA, "points",
                 "only " + std::to_string(scan.points) + " points could be read from " + a.points +
                     (scan.bad ? " (line " + std::to_string(scan.bad_lines[0]) + ": " + scan.first_bad_reason + ")" : ""),
                 "check the column order (--order PNEZ, PENZ, NEZ, ENZ or XYZ) and the separators");
        return finish(rep, c, t0, f.out("report.txt"));
    }
    if (!a.breaklines.empty()) {
        if (!copy_file(a.breaklines, f.file("flt.txt"), why)) { rep.fail(EXIT_OTHER, "inputs", why, ""); return finish(rep, c, t0); }
        // Counts the lines that open a breakline, not their vertices.
        rep.count("breaklines", polylines_in(a.breaklines, 'S'));
    }
    if (!a.boundary.empty() && !copy_file(a.boundary, f.file("bnd.dta"), why)) {
        rep.fail(EXIT_OTHER, "inputs", why, "");
        return finish(rep, c, t0);
    }

    std::vector<std::string> fg_args;
    // The number is joined to the option: 4 jobs give "-J4". Without --jobs the option is left out
    // and the program uses its own default.
    if (a.jobs > 0) fg_args.push_back("-J" + std::to_string(a.jobs));
    if (!stage(rep, f, c, "facetgen", fg_args)) return finish(rep, c, t0, f.out("report.txt"));
    int strips = strips_of(f);
    rep.count("strips", strips);
    // The count comes from the mesh file facetgen has just written, so it can be read only after
    // that stage. A mesh in a single strip has no seams between strips, and seamjoin is not run.
    if (strips > 1) {
        std::vector<std::string> sj_args;
        if (a.jobs > 0) sj_args.push_back("-J" + std::to_string(a.jobs));
        if (!stage(rep, f, c, "seamjoin", sj_args)) return finish(rep, c, t0, f.out("report.txt"));
    }
    std::vector<std::string> sf_args;
    if (a.delaunay) sf_args.push_back("-D");
    if (a.max_edge > 0) {
        char b[64];
        // As with -J, the value is joined to the option: 25.5 gives "-L25.5".
        std::snprintf(b, sizeof b, "-L%g", a.max_edge);
        sf_args.push_back(b);
    }
    if (!stage(rep, f, c, "surface", sf_args)) return finish(rep, c, t0, f.out("report.txt"));
    if (!stage(rep, f, c, "dtmexport", {"dxf", "xml", "obj"})) return finish(rep, c, t0, f.out("report.txt"));

    Surface s;
    if (load_surface(f, s, why)) rep.count("triangles", static_cast<long long>(s.triangles()));
    // The chain stops at the first file that cannot be delivered, so the report's failure names
    // that one.
    bool ok = deliver(rep, f, "msh.dxb", "tin.dxb") && deliver(rep, f, "srf.dxb", "surface.dxb") &&
              deliver(rep, f, "tin.dxf", "tin.dxf") && deliver(rep, f, "tin.xml", "tin.xml") &&
              deliver(rep, f, "tin.obj", "tin.obj");
    // Listed before finish writes the file, so that the saved report and the printed one both
    // include it among the outputs.
    if (ok) rep.output("report.txt", fs::absolute(f.out("report.txt")).lexically_normal().string());
    return finish(rep, c, t0, f.out("report.txt"));
}

// A spacing of 0 means not given; gridgen then receives only the project id and picks the spacing
// itself.
int cmd_grid(const std::string& dir, double spacing, const Common& c)
{
    auto t0 = std::chrono::steady_clock::now();
    Report rep;
    rep.command = "grid";
    Folder f;
    if (!open_project(rep, f, dir)) return finish(rep, c, t0);
    std::vector<std::string> args;
    if (spacing > 0) {
        char b[64];
        std::snprintf(b, sizeof b, "%g", spacing);
        args.push_back(b);
    }
    // dtmexport runs only if gridgen succeeded, and the files are copied out only if both did. The
    // chain's own value is not needed: stage and deliver record a failure in rep, and finish
    // returns its code.
    if (stage(rep, f, c, "gridgen", args) && stage(rep, f, c, "dtmexport", {"tif", "asc"}))
        deliver(rep, f, "grd.bin", "grid.bin") && deliver(rep, f, "grd.tif", "grid.tif") &&
            deliver(rep, f, "grd.asc", "grid.asc");
    return finish(rep, c, t0);
}

// have_base tells a base that was given from one left out, which the value cannot do since 0 is a
// valid base. --interval 0.5 --base 100 runs contour site 0.5 100.
int cmd_contour(const std::string& dir, double interval, double base, bool have_base, const Common& c)
{
    auto t0 = std::chrono::steady_clock::now();
    Report rep;
    rep.command = "contour";
    Folder f;
    if (!open_project(rep, f, dir)) return finish(rep, c, t0);
    char b[64];
    std::snprintf(b, sizeof b, "%g", interval);
    // args takes its own copy of the text, so b can be used again for the base below.
    std::vector<std::string> args{b};
    if (have_base) {
        std::snprintf(b, sizeof b, "%g", base);
        args.push_back(b);
    }
    if (stage(rep, f, c, "contour", args) && stage(rep, f, c, "dtmexport", {"gpkg"}))
        deliver(rep, f, "ctr.dxb", "contours.dxb") && deliver(rep, f, "ctr.dxf", "contours.dxf") &&
            deliver(rep, f, "ctr.gpkg", "contours.gpkg");
    return finish(rep, c, t0);
}

// Puts the line file into the project as prj.dta, makes sure there is a grid, then runs project
// and exports its result as DXF.
int cmd_drape(const std::string& dir, const std::string& lines, const std::string& grid, const Common& c)
{
    auto t0 = std::chrono::steady_clock::now();
    Report rep;
    rep.command = "drape";
    Folder f;
    if (!open_project(rep, f, dir)) return finish(rep, c, t0);
    std::string why;
    if (!file_exists(lines)) {
        rep.fail(EXIT_DATA, "lines", "cannot read the line file " + lines, "check the path");
        return finish(rep, c, t0);
    }
    if (!copy_file(lines, f.file("prj.dta"), why)) {
        rep.fail(EXIT_OTHER, "lines", why, "");
        return finish(rep, c, t0);
    }
    if (!grid.empty()) {
        if (!file_exists(grid)) {
            rep.fail(EXIT_DATA, "grid", "cannot read the grid file " + grid, "check the path");
            return finish(rep, c, t0);
        }
        // The given grid takes the place of the project's own grd.bin, so later drapes without
        // --grid use it too, until another grid replaces it.
        if (!copy_file(grid, f.file("grd.bin"), why)) {
            rep.fail(EXIT_OTHER, "grid", why, "");
            return finish(rep, c, t0);
        }
    } else if (!file_exists(f.file("grd.bin"))) {
        // Draping needs heights from a grid, and this one has to exist beforehand: drape does not
        // run gridgen itself.
        rep.fail(EXIT_DATA, "grid", "the project has no grid yet",
                 "run `dtm grid " + dir + "` first, or name a grid file with --grid");
        return finish(rep, c, t0);
    }
    if (stage(rep, f, c, "project", {}) && stage(rep, f, c, "dtmexport", {"prjdxf"}))
        deliver(rep, f, "prj.dxb", "draped.dxb") && deliver(rep, f, "prj.dxf", "draped.dxf");
    return finish(rep, c, t0);
}

// Where each dtmexport format lands and the plain name it gets.
struct FormatName { const char* format; const char* suffix; const char* name; };
constexpr FormatName FORMATS[] = {
    {"dxf", "tin.dxf", "tin.dxf"},     {"xml", "tin.xml", "tin.xml"},
    {"obj", "tin.obj", "tin.obj"},     {"tif", "grd.tif", "grid.tif"},
    {"asc", "grd.asc", "grid.asc"},    {"gpkg", "ctr.gpkg", "contours.gpkg"},
    {"prjdxf", "prj.dxf", "draped.dxf"}, {"png", "view.png", "view.png"},
    {"svg", "view.svg", "view.svg"},
};

// Serves both export and view. An empty list leaves the choice to dtmexport, and whatever it wrote
// is copied out.
int cmd_export(const std::string& dir, const std::vector<std::string>& formats, const Common& c,
               const char* command = "export")
{
    auto t0 = std::chrono::steady_clock::now();
    Report rep;
    rep.command = command;
    Folder f;
    if (!open_project(rep, f, dir)) return finish(rep, c, t0);
    // Every name is checked before anything is removed, so one unknown format leaves the earlier
    // exports in the project as they were.
    for (const std::string& fmt : formats) {
        bool known = false;
        for (const FormatName& n : FORMATS) known = known || fmt == n.format;
        if (!known) {
            rep.fail(EXIT_USAGE, "export", "unknown format \"" + fmt + "\"",
                     "use dxf, xml, obj, tif, asc, gpkg, prjdxf, png or svg");
            return finish(rep, c, t0);
        }
    }
    // Files of all formats go, not just those asked for. With an empty list, a file's presence
    // afterwards is the only sign that dtmexport made it in this run.
    for (const FormatName& n : FORMATS) fs::remove(f.file(n.suffix));
    if (!stage(rep, f, c, "dtmexport", formats)) return finish(rep, c, t0);
    for (const FormatName& n : FORMATS) {
        bool asked = formats.empty();
        for (const std::string& fmt : formats) asked = asked || fmt == n.format;
        // Formats asked for by name must have been written; with an empty list an absent file is
        // passed over. If ctr.gpkg was not written, --format gpkg fails, while a plain export goes
        // on to the next row.
        if (asked && !deliver(rep, f, n.suffix, n.name, !formats.empty())) break;
    }
    // Wrapped in std::string to compare the text; == on the two char pointers would compare
    // addresses.
    if (std::string(command) == "view" && rep.ok)
        rep.fact("open first", fs::absolute(f.out("view.png")).lexically_normal().string());
    return finish(rep, c, t0);
}

// Runs no program of the suite and writes nothing; it reads the headers and the surface that are
// already there.
int cmd_info(const std::string& dir, const Common& c)
{
    auto t0 = std::chrono::steady_clock::now();
    Report rep;
    rep.command = "info";
    Folder f;
    if (!open_project(rep, f, dir)) return finish(rep, c, t0);
    long long pts = mesh_points(f);
    // -1 means the mesh header could not be read, and the count is then left out rather than shown
    // as a number.
    if (pts >= 0) rep.count("points read", pts);
    rep.count("strips", strips_of(f));
    Surface s;
    std::string why;
    if (load_surface(f, s, why)) {
        rep.count("surface points", static_cast<long long>(s.pts.size()));
        rep.count("triangles", static_cast<long long>(s.triangles()));
        long long bl = 0;
        for (std::size_t i = 0; i < s.flag.size(); ++i)
            if (s.flag[i] & SEF_BREAKLINE) ++bl;
        rep.count("breakline edge sides", bl);
        // The extents start from the first point, so there must be one. Starting from 0 instead
        // would draw the range towards the origin for coordinates that lie far from it.
        if (!s.pts.empty()) {
            double x0 = s.pts[0].x, x1 = x0, y0 = s.pts[0].y, y1 = y0, z0 = s.pts[0].z, z1 = z0;
            for (const SurfacePoint& p : s.pts) {
                x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
                z0 = std::min(z0, p.z); z1 = std::max(z1, p.z);
            }
            char b[160];
            std::snprintf(b, sizeof b, "x %.3f to %.3f, y %.3f to %.3f", x0, x1, y0, y1);
            rep.fact("extents", b);
            std::snprintf(b, sizeof b, "%.3f to %.3f", z0, z1);
            rep.fact("heights", b);
        }
    } else if (fs::exists(f.file("srf.bin"))) {
        // There but unreadable: the folder is damaged, which is no success.
        rep.fail(EXIT_DATA, "info", why, "run dtm build again to make the surface anew");
    } else {
        // No srf.bin at all only means that no surface has been made yet. That is noted as a fact
        // and, unlike a damaged file, records no failure.
        rep.fact("surface", why);
    }
    // Looks only at regular files directly in the project folder, so the suite folder and its
    // contents are not listed.
    for (const auto& e : fs::directory_iterator(f.dir))
        if (e.is_regular_file())
            rep.output(e.path().filename().string() + " (" + std::to_string(file_size(e.path().string())) + " bytes)",
                       fs::absolute(e.path()).lexically_normal().string());
    return finish(rep, c, t0);
}

}  // namespace

// Parses the command line, then runs the one subcommand chosen. Several subcommands share
// variables such as dir, which works because require_subcommand(1) lets exactly one of them be
// given.
int main(int argc, char** argv)
{
    CLI::App app{"dtm: terrain models from survey points (TIN, surface, grid, contours, draping, exports)"};
    app.require_subcommand(1);
    Common common;
    // Registers the flags on each subcommand rather than on app, so they are written after its
    // name: dtm grid DIR --json.
    auto add_common = [&](CLI::App* sub) {
        sub->add_flag("-q,--quiet", common.quiet, "no progress and no summary unless it fails");
        sub->add_flag("--json", common.json, "the summary as one JSON object on standard output");
    };

    BuildArgs b;
    CLI::App* build = app.add_subcommand("build", "build the TIN and the surface from a point file");
    build->add_option("POINTS", b.points, "point file (CSV or whitespace text, header line allowed)")->required();
    build->add_option("--breaklines", b.breaklines, "breakline file (S x y z starts a line, ' x y z' continues)");
    build->add_option("--boundary", b.boundary, "boundary file (S x,y starts a line, L x,y continues)");
    build->add_option("--out", b.out, "project folder (default: the points file's name without extension)");
    build->add_option("--order", b.order, "column order: PNEZ, PENZ, NEZ, ENZ or XYZ, optional trailing D");
    build->add_flag("--delaunay", b.delaunay, "make the surface constrained Delaunay by edge flips");
    build->add_option("--max-edge", b.max_edge, "drop outside triangles with an edge longer than M metres")->check(CLI::PositiveNumber);
    build->add_option("--jobs", b.jobs, "threads for building and joining the strips")->check(CLI::PositiveNumber);
    add_common(build);

    std::string dir, lines, grid;
    double spacing = 0, interval = 0, base = 0;
    std::vector<std::string> formats;
    CLI::App* gridc = app.add_subcommand("grid", "write the elevation grid (grid.bin, grid.tif, grid.asc)");
    gridc->add_option("DIR", dir, "project folder")->required();
    gridc->add_option("--spacing", spacing, "node spacing in metres (default: from the point density)")->check(CLI::PositiveNumber);
    add_common(gridc);
    CLI::App* contour = app.add_subcommand("contour", "write contours (contours.dxf, contours.dxb, contours.gpkg)");
    contour->add_option("DIR", dir, "project folder")->required();
    contour->add_option("--interval", interval, "contour interval in metres")->required()->check(CLI::PositiveNumber);
    // The option is kept so that its count can show whether --base was given; the value alone
    // cannot, as it starts at 0.
    CLI::Option* base_opt = contour->add_option("--base", base, "a height every contour level is a whole number of intervals from");
    add_common(contour);
    CLI::App* drape = app.add_subcommand("drape", "drape plan line work onto the grid (draped.dxf, draped.dxb)");
    drape->add_option("DIR", dir, "project folder")->required();
    drape->add_option("LINES", lines, "line file: x1 y1 x2 y2 a line")->required();
    drape->add_option("--grid", grid, "an elevation grid file to use instead of the project's");
    add_common(drape);
    CLI::App* exp = app.add_subcommand("export", "write exchange formats of the project");
    exp->add_option("DIR", dir, "project folder")->required();
    exp->add_option("--format", formats, "dxf, xml, obj, tif, asc, gpkg, prjdxf, png, svg (default: all the inputs allow)");
    add_common(exp);
    CLI::App* view = app.add_subcommand("view", "draw the project as view.png and view.svg");
    view->add_option("DIR", dir, "project folder")->required();
    add_common(view);
    CLI::App* info = app.add_subcommand("info", "what the project holds");
    info->add_option("DIR", dir, "project folder")->required();
    add_common(info);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // The help exceptions are kinds of ParseError, so they have to be caught before it.
        // Otherwise asking for help would end with the usage error code.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the message; its own return value is dropped in favour of this program's
        // usage code.
        app.exit(e);
        return EXIT_USAGE;
    }
    try {
        if (*build) {
            // The column order is tried here, before cmd_build makes the folder and clears an
            // earlier build's results. Only the verdict is used: cmd_build passes the text on and
            // convert_points reads it again.
            if (!b.order.empty()) {
                PointOrder o;
                std::string why;
                if (!parse_order(b.order, o, why)) {
                    std::fprintf(stderr, "dtm build: %s\n", why.c_str());
                    return EXIT_USAGE;
                }
            }
            return cmd_build(b, common);
        }
        // An App converts to true when its subcommand was the one given.
        if (*gridc) return cmd_grid(dir, spacing, common);
        if (*contour) return cmd_contour(dir, interval, base, base_opt->count() > 0, common);
        if (*drape) return cmd_drape(dir, lines, grid, common);
        if (*exp) return cmd_export(dir, formats, common);
        // view is an export of two fixed formats under its own name in the report, so both
        // pictures must have been written.
        if (*view) return cmd_export(dir, {"png", "svg"}, common, "view");
        if (*info) return cmd_info(dir, common);
    } catch (const std::exception& e) {
        // Filesystem calls made without an error code, such as the fs::remove calls in cmd_build
        // and cmd_export, throw on failure and end here with exit code 3 and no report.
        std::fprintf(stderr, "dtm: %s\n", e.what());
        return EXIT_OTHER;
    }
    return EXIT_USAGE;
}
