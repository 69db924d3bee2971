// The picture of a project, as PNG and as SVG, drawn with cairo: the
// surface coloured by height and lit from the north-west, the TIN's edges
// thin over it, contours (index contours heavier), breaklines, the boundary
// and the draped lines; a title, a legend of heights and line kinds, and a
// scale bar. About 1600 pixels on the long side.
//
// The shading is made in memory, pixel by pixel over the triangles (height
// and normal interpolated linearly), and placed under the line work as one
// image; everything else is vector drawing, so the SVG keeps its lines
// sharp at any zoom. Both files go out through the suite's streams.
#include "dos_file.h"
#include "fatal.h"
#include "job.h"
#include "outfile.h"
#include "parts.h"
#include "png_out.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int LONG_SIDE = 1600;
constexpr double MARGIN = 40;
constexpr double TITLE = 64;
constexpr double FOOT = 80;
constexpr double PANEL = 250;
constexpr double Z_FACTOR = 2.0;   // hillshade exaggeration: gentle ground still shows its form

struct Layout {
    int w, h;               // the picture
    double mx, my;          // the map's top-left corner
    int mw, mh;             // the map's size
    double s;               // pixels per metre
    double xmin, ymax;      // the ground at the map's top-left corner
    double zmin, zmax;
};

struct Rgb {
    double r, g, b;
};

// Heights from low to high: green lowland, yellow, brown, grey rock, white.
Rgb height_colour(double t)
{
    static const Rgb stops[] = {{0.16, 0.45, 0.23}, {0.50, 0.68, 0.30}, {0.93, 0.86, 0.48},
                                {0.76, 0.55, 0.32}, {0.56, 0.42, 0.34}, {0.93, 0.92, 0.90}};
    constexpr int n = sizeof stops / sizeof stops[0];
    t = std::clamp(t, 0.0, 1.0) * (n - 1);
    const int k = std::min(static_cast<int>(t), n - 2);
    const double f = t - k;
    return {stops[k].r + f * (stops[k + 1].r - stops[k].r), stops[k].g + f * (stops[k + 1].g - stops[k].g),
            stops[k].b + f * (stops[k + 1].b - stops[k].b)};
}

Layout make_layout(const Surface& s)
{
    double ext[6];
    surface_extents(s, ext);
    Layout L{};
    const double dx = std::max(ext[3] - ext[0], 1e-9), dy = std::max(ext[4] - ext[1], 1e-9);
    L.s = std::min((LONG_SIDE - 2 * MARGIN - PANEL) / dx, (LONG_SIDE - TITLE - FOOT) / dy);
    L.mw = std::max(1, static_cast<int>(std::lround(dx * L.s)));
    L.mh = std::max(1, static_cast<int>(std::lround(dy * L.s)));
    L.w = static_cast<int>(std::lround(2 * MARGIN + PANEL + L.mw));
    L.h = static_cast<int>(std::lround(TITLE + FOOT + L.mh));
    L.mx = MARGIN;
    L.my = TITLE;
    L.xmin = ext[0];
    L.ymax = ext[4];
    L.zmin = ext[2];
    L.zmax = ext[5] > ext[2] ? ext[5] : ext[2] + 1.0;
    return L;
}

double px(const Layout& L, double x) { return L.mx + (x - L.xmin) * L.s; }
double py(const Layout& L, double y) { return L.my + (L.ymax - y) * L.s; }

// Runs f(lo, hi) over bands of the rows 0 .. rows-1 at once (parts.h). The
// bands are disjoint, so no two parts touch one pixel.
void in_bands(int rows, const std::function<void(int, int)>& f)
{
    const std::size_t n = static_cast<std::size_t>(std::max(rows, 0));
    in_parts(n, part_count(n, 16), [&](int, std::size_t lo, std::size_t hi) {
        f(static_cast<int>(lo), static_cast<int>(hi));
    });
}

// The shaded surface as an image of the map's size; pixels no triangle
// covers stay transparent. Null when memory runs out. Calls nothing of
// the platform, so it may run on a thread of its own.
cairo_surface_t* shade(const Surface& s, const Layout& L)
{
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, L.mw, L.mh);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(img);
        return nullptr;
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    std::fill(data, data + static_cast<std::size_t>(stride) * L.mh, 0);

    // Vertex normals, the area-weighted sum of the faces' (heights raised).
    const std::size_t np = s.pts.size(), nt = s.triangles();
    std::vector<double> nrm(3 * np, 0.0);
    for (std::size_t t = 0; t < nt; ++t) {
        const SurfacePoint& a = s.pts[s.tri[3 * t]];
        const SurfacePoint& b = s.pts[s.tri[3 * t + 1]];
        const SurfacePoint& c = s.pts[s.tri[3 * t + 2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = (b.z - a.z) * Z_FACTOR;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = (c.z - a.z) * Z_FACTOR;
        const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        for (int k = 0; k < 3; ++k)
            for (int d = 0; d < 3; ++d) nrm[3 * s.tri[3 * t + k] + d] += n[d];
    }
    // Light from the north-west, 45 degrees up.
    const double az = 315.0 * M_PI / 180.0, alt = 45.0 * M_PI / 180.0;
    const double lx = std::cos(alt) * std::sin(az), ly = std::cos(alt) * std::cos(az), lz = std::sin(alt);
    const double zr = L.zmax - L.zmin;

    // Colours by height from a table: the ramp is smooth enough for 1024 steps.
    constexpr int STEPS = 1024;
    std::vector<Rgb> ramp(STEPS + 1);
    for (int k = 0; k <= STEPS; ++k) ramp[k] = height_colour(static_cast<double>(k) / STEPS);

    in_bands(L.mh, [&](int band_lo, int band_hi) {
        for (std::size_t t = 0; t < nt; ++t) {
            const int32_t* c = &s.tri[3 * t];
            double X[3], Y[3], Z[3];
            for (int k = 0; k < 3; ++k) {
                X[k] = (s.pts[c[k]].x - L.xmin) * L.s;
                Y[k] = (L.ymax - s.pts[c[k]].y) * L.s;
                Z[k] = (s.pts[c[k]].z - L.zmin) / zr * STEPS;
            }
            const double det = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
            if (det == 0.0) continue;
            // w1 and w2 (the shares of corners 1 and 2) as linear functions of x, y.
            const double r = 1.0 / det;
            const double a1 = (Y[2] - Y[0]) * r, b1 = -(X[2] - X[0]) * r;
            const double a2 = -(Y[1] - Y[0]) * r, b2 = (X[1] - X[0]) * r;
            const double* n0 = &nrm[3 * c[0]];
            const double* n1 = &nrm[3 * c[1]];
            const double* n2 = &nrm[3 * c[2]];
            const int i0 = std::max(0, static_cast<int>(std::floor(std::min({X[0], X[1], X[2]}))));
            const int i1 = std::min(L.mw - 1, static_cast<int>(std::ceil(std::max({X[0], X[1], X[2]}))));
            const int j0 = std::max(band_lo, static_cast<int>(std::floor(std::min({Y[0], Y[1], Y[2]}))));
            const int j1 = std::min(band_hi - 1, static_cast<int>(std::ceil(std::max({Y[0], Y[1], Y[2]}))));
            const double eps = -1e-9;
            for (int j = j0; j <= j1; ++j) {
                const double dy = j + 0.5 - Y[0];
                uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<std::size_t>(stride) * j);
                double w1 = a1 * (i0 + 0.5 - X[0]) + b1 * dy;
                double w2 = a2 * (i0 + 0.5 - X[0]) + b2 * dy;
                for (int i = i0; i <= i1; ++i, w1 += a1, w2 += a2) {
                    const double w0 = 1.0 - w1 - w2;
                    if (w0 < eps || w1 < eps || w2 < eps) continue;
                    const double nx = w0 * n0[0] + w1 * n1[0] + w2 * n2[0];
                    const double ny = w0 * n0[1] + w1 * n1[1] + w2 * n2[1];
                    const double nz = w0 * n0[2] + w1 * n1[2] + w2 * n2[2];
                    const double len2 = nx * nx + ny * ny + nz * nz;
                    double lit = len2 > 0 ? (nx * lx + ny * ly + nz * lz) / std::sqrt(len2) : lz;
                    lit = std::clamp(lit, 0.0, 1.0);
                    const int k = std::clamp(static_cast<int>(w0 * Z[0] + w1 * Z[1] + w2 * Z[2] + 0.5), 0, STEPS);
                    const Rgb& col = ramp[k];
                    const double f = 0.45 + 0.75 * lit;
                    auto chan = [f](double v) {
                        const double u = v * f;
                        return static_cast<uint32_t>((u >= 1.0 ? 1.0 : u) * 255.0 + 0.5);
                    };
                    row[i] = 0xff000000u | (chan(col.r) << 16) | (chan(col.g) << 8) | chan(col.b);
                }
            }
        }
    });
    cairo_surface_mark_dirty(img);
    return img;
}

// Ink laid straight into the map image: a pen's colour blended over the
// pixels a line of the pen's width covers, each by the share of it covered
// across the line, one column (or row) at a time along the line. Only the
// rows lo .. hi-1 are touched, so bands of rows can be inked side by side.
struct Pen {
    double r, g, b, a, width;
};

struct Canvas {
    unsigned char* data;
    int stride, w, lo, hi;
};

inline void blend(const Canvas& c, int i, int j, const Pen& pen, double cover)
{
    if (i < 0 || i >= c.w || j < c.lo || j >= c.hi || cover <= 0.0) return;
    uint32_t& px = reinterpret_cast<uint32_t*>(c.data + static_cast<std::size_t>(c.stride) * j)[i];
    if ((px >> 24) == 0) return;   // no ground here
    const double a = pen.a * std::min(cover, 1.0);
    auto mix = [a](uint32_t v, double ink) {
        return static_cast<uint32_t>(v * (1.0 - a) + ink * 255.0 * a + 0.5);
    };
    px = 0xff000000u | (mix((px >> 16) & 0xff, pen.r) << 16) | (mix((px >> 8) & 0xff, pen.g) << 8) |
         mix(px & 0xff, pen.b);
}

// A segment in image pixels (pixel i spans i - 0.5 .. i + 0.5).
void ink_line(const Canvas& c, double x0, double y0, double x1, double y1, const Pen& pen)
{
    // A line wholly above or below the band touches none of its rows (the
    // pen reaches less than its width plus a pixel off the line).
    const double reach = pen.width + 1.0;
    if (std::max(y0, y1) + reach < c.lo - 0.5 || std::min(y0, y1) - reach > c.hi - 0.5) return;
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double grad = x1 > x0 ? (y1 - y0) / (x1 - x0) : 0.0;
    const double half = 0.5 * pen.width * std::sqrt(1.0 + grad * grad);   // across, along the minor axis
    const int i0 = static_cast<int>(std::ceil(x0)), i1 = static_cast<int>(std::floor(x1));
    for (int i = i0; i <= i1; ++i) {
        const double y = y0 + grad * (i - x0);
        const double lo = y - half, hi = y + half;
        for (int j = static_cast<int>(std::floor(lo + 0.5)); j <= static_cast<int>(std::floor(hi + 0.5)); ++j) {
            const double cover = std::min(hi, j + 0.5) - std::max(lo, j - 0.5);
            if (steep)
                blend(c, j, i, pen, cover);
            else
                blend(c, i, j, pen, cover);
        }
    }
}

// Ground coordinates to the map image's pixels.
inline double ix(const Layout& L, double x) { return (x - L.xmin) * L.s - 0.5; }
inline double iy(const Layout& L, double y) { return (L.ymax - y) * L.s - 0.5; }

const Pen CONTOUR_PEN{0.33, 0.17, 0.05, 0.85, 0.8};
const Pen INDEX_PEN{0.30, 0.15, 0.05, 0.95, 1.7};

// Which contours the vector drawing leaves to the map image.
enum InkedContours { INK_NO_CONTOURS, INK_THIN_CONTOURS, INK_ALL_CONTOURS };

// The TIN's edges (each once) and the contours chosen inked into the map
// image. Inked rather than stroked as vector paths: a large survey has a
// hundred thousand edges and several hundred thousand contour segments,
// and a vector stroke of each would be the slowest part of the picture by
// far; at the picture's size the two look the same.
void ink_map(cairo_surface_t* img, Job& job, const Layout& L, InkedContours inked)
{
    const Surface& s = job.surface();
    const std::vector<Contour>& ctr = job.contours();
    // Edges lighter where they crowd, so a dense survey does not go grey.
    double len = 0.0;
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        const SurfacePoint& a = s.pts[s.tri[3 * t]];
        const SurfacePoint& b = s.pts[s.tri[3 * t + 1]];
        len += std::hypot(b.x - a.x, b.y - a.y);
    }
    const double mean_px = s.triangles() ? len / s.triangles() * L.s : 0.0;
    const Pen edge{0.0, 0.0, 0.0, 0.28 * std::clamp(mean_px / 14.0, 0.5, 1.0), 1.0};

    // Contours fainter where they crowd: spacing is the mean distance in
    // pixels between neighbouring contours over the ground they cover.
    double run = 0.0, covered = 0.0;
    for (const Contour& ct : ctr)
        for (std::size_t k = 0; k + 2 < ct.xy.size(); k += 2)
            run += std::hypot(ct.xy[k + 2] - ct.xy[k], ct.xy[k + 3] - ct.xy[k + 1]);
    for (std::size_t t = 0; t < s.triangles(); ++t) {
        const SurfacePoint& a = s.pts[s.tri[3 * t]];
        const SurfacePoint& b = s.pts[s.tri[3 * t + 1]];
        const SurfacePoint& c = s.pts[s.tri[3 * t + 2]];
        covered += 0.5 * std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
    const double spacing = run > 0.0 ? covered / run * L.s : 0.0;
    Pen thin = CONTOUR_PEN;
    thin.a *= std::clamp((spacing - 1.5) / 5.0, 0.2, 1.0);

    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    in_bands(L.mh, [&](int lo, int hi) {
        const Canvas c{data, stride, L.mw, lo, hi};
        for (std::size_t t = 0; t < s.triangles(); ++t)
            for (int k = 0; k < 3; ++k) {
                const int32_t o = s.nbr[3 * t + k];
                if (o >= 0 && static_cast<std::size_t>(o) < t) continue;
                const SurfacePoint& a = s.pts[s.tri[3 * t + k]];
                const SurfacePoint& b = s.pts[s.tri[3 * t + (k + 1) % 3]];
                ink_line(c, ix(L, a.x), iy(L, a.y), ix(L, b.x), iy(L, b.y), edge);
            }
        for (int pass = 0; pass < 2; ++pass) {
            if (inked == INK_NO_CONTOURS || (pass == 1 && inked == INK_THIN_CONTOURS)) continue;
            for (const Contour& ct : ctr) {
                if (ct.index != (pass == 1)) continue;
                const std::size_t n = ct.xy.size() / 2;
                const Pen& pen = pass ? INDEX_PEN : thin;
                for (std::size_t k = 0; k + 1 < n + (ct.closed ? 1 : 0); ++k) {
                    const std::size_t m = (k + 1) % n;
                    ink_line(c, ix(L, ct.xy[2 * k]), iy(L, ct.xy[2 * k + 1]), ix(L, ct.xy[2 * m]),
                             iy(L, ct.xy[2 * m + 1]), pen);
                }
            }
        }
    });
    cairo_surface_mark_dirty(img);
}

// A round step for n divisions of span: 1, 2 or 5 times a power of ten.
double nice_step(double span, int n)
{
    const double raw = span / n;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10.0 * p;
}

std::string fmt_num(double v, double step)
{
    char t[64];
    const int dec = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    std::snprintf(t, sizeof t, "%.*f", dec, v);
    return t;
}

void text(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold = false,
          double align = 0.0)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - align * e.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// A path through n vertices stride values apart (x, y first), in the
// picture's pixels, with the vertices left out that lie within tol pixels
// of the line the path takes without them (Douglas and Peucker's rule; the
// first and last vertex always stay): contours of a dense survey have
// several vertices to the pixel and long runs that are straight to the
// eye, which cost the stroke, and in an SVG the text, and show nothing.
void trace(cairo_t* cr, const Layout& L, const double* v, std::size_t n, int stride, bool closed, double tol)
{
    if (n == 0) return;
    // A closed path is traced as one that ends where it began.
    const std::size_t m = closed && n > 2 ? n + 1 : n;
    std::vector<double> xy(2 * m);
    for (std::size_t k = 0; k < m; ++k) {
        const std::size_t j = k % n;
        xy[2 * k] = px(L, v[stride * j]);
        xy[2 * k + 1] = py(L, v[stride * j + 1]);
    }
    std::vector<char> keep(m, 0);
    keep[0] = keep[m - 1] = 1;
    const double tol2 = tol * tol;
    std::vector<std::pair<std::size_t, std::size_t>> todo;
    if (m > 2) todo.emplace_back(0, m - 1);
    while (!todo.empty()) {
        const auto [a, b] = todo.back();
        todo.pop_back();
        const double ax = xy[2 * a], ay = xy[2 * a + 1];
        const double dx = xy[2 * b] - ax, dy = xy[2 * b + 1] - ay;
        const double len2 = dx * dx + dy * dy;
        double worst = -1.0;
        std::size_t at = a;
        for (std::size_t k = a + 1; k < b; ++k) {
            const double ex = xy[2 * k] - ax, ey = xy[2 * k + 1] - ay;
            // Squared distance to the segment a-b (to a itself when a and b meet).
            double d2;
            const double t = len2 > 0.0 ? (ex * dx + ey * dy) / len2 : 0.0;
            if (t <= 0.0)
                d2 = ex * ex + ey * ey;
            else if (t >= 1.0)
                d2 = (ex - dx) * (ex - dx) + (ey - dy) * (ey - dy);
            else {
                const double c = ex * dy - ey * dx;
                d2 = c * c / len2;
            }
            if (d2 > worst) {
                worst = d2;
                at = k;
            }
        }
        if (worst > tol2) {
            keep[at] = 1;
            todo.emplace_back(a, at);
            todo.emplace_back(at, b);
        }
    }
    const std::size_t last = closed && n > 2 ? m - 1 : m;   // a closed path's end is its start again
    cairo_move_to(cr, xy[0], xy[1]);
    for (std::size_t k = 1; k < last; ++k)
        if (keep[k]) cairo_line_to(cr, xy[2 * k], xy[2 * k + 1]);
    if (closed) cairo_close_path(cr);
}

void use(cairo_t* cr, const Pen& p)
{
    cairo_set_source_rgba(cr, p.r, p.g, p.b, p.a);
    cairo_set_line_width(cr, p.width);
}

const Pen TIN_PEN{0.10, 0.10, 0.10, 0.30, 0.4};
const Pen BREAK_PEN{0.85, 0.05, 0.10, 1.0, 2.4};
const Pen BOUNDARY_PEN{0.0, 0.0, 0.0, 1.0, 2.4};
const Pen DRAPED_PEN{0.05, 0.30, 0.95, 0.95, 1.8};

// The contour interval: the smallest step between two levels.
double contour_interval(const std::vector<Contour>& ctr)
{
    std::set<double> levels;
    for (const Contour& c : ctr) levels.insert(c.z);
    double best = 0.0;
    double prev = 0.0;
    bool first = true;
    for (double z : levels) {
        if (!first && (best == 0.0 || z - prev < best)) best = z - prev;
        prev = z;
        first = false;
    }
    return best;
}

// The whole picture; tol as trace takes it.
void draw(cairo_t* cr, Job& job, const Layout& L, cairo_surface_t* shaded, InkedContours inked, double tol)
{
    const Surface& s = job.surface();
    const std::vector<Contour>& ctr = job.contours();
    const std::vector<Line3>& flt = job.breaklines();
    const std::vector<Line3>& bnd = job.boundary();
    const std::vector<Line3>& prj = job.draped();

    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The map's frame and ground.
    cairo_rectangle(cr, L.mx, L.my, L.mw, L.mh);
    cairo_set_source_rgb(cr, 0.94, 0.95, 0.96);
    cairo_fill(cr);
    cairo_set_source_surface(cr, shaded, L.mx, L.my);
    cairo_paint(cr);

    cairo_save(cr);
    cairo_rectangle(cr, L.mx, L.my, L.mw, L.mh);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

    for (int pass = 0; pass < 2; ++pass) {
        if (inked == INK_ALL_CONTOURS || (pass == 0 && inked == INK_THIN_CONTOURS)) continue;
        for (const Contour& c : ctr) {
            if (c.index != (pass == 1)) continue;
            trace(cr, L, c.xy.data(), c.xy.size() / 2, 2, c.closed, tol);
        }
        use(cr, pass ? INDEX_PEN : CONTOUR_PEN);
        cairo_stroke(cr);
    }
    for (const Line3& l : prj) trace(cr, L, l.xyz.data(), l.size(), 3, l.closed, tol);
    use(cr, DRAPED_PEN);
    cairo_stroke(cr);
    for (const Line3& l : flt) trace(cr, L, l.xyz.data(), l.size(), 3, l.closed, tol);
    use(cr, BREAK_PEN);
    cairo_stroke(cr);
    for (const Line3& l : bnd) trace(cr, L, l.xyz.data(), l.size(), 3, l.closed, tol);
    use(cr, BOUNDARY_PEN);
    cairo_stroke(cr);
    cairo_restore(cr);

    cairo_rectangle(cr, L.mx, L.my, L.mw, L.mh);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    // Title.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, L.mx, 38, "Project " + job.ctx.id, 26, true);
    char sub[160];
    std::snprintf(sub, sizeof sub, "%zu points, %zu triangles, heights %.1f to %.1f m", s.pts.size(),
                  s.triangles(), L.zmin, L.zmax);
    text(cr, L.mx + L.mw, 38, sub, 16, false, 1.0);

    // Legend: the heights.
    const double lx = L.mx + L.mw + 40, ly = L.my + 30;
    const double bar_h = std::min(380.0, L.mh * 0.5), bar_w = 28;
    text(cr, lx, ly - 10, "Height (m)", 17, true);
    for (int j = 0; j < static_cast<int>(bar_h); ++j) {
        const Rgb c = height_colour(1.0 - (j + 0.5) / bar_h);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, lx, ly + j, bar_w, 1.0);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, lx, ly, bar_w, bar_h);
    cairo_stroke(cr);
    const double step = nice_step(L.zmax - L.zmin, 6);
    for (double z = std::ceil(L.zmin / step) * step; z <= L.zmax + 1e-9 * step; z += step) {
        const double y = ly + bar_h * (L.zmax - z) / (L.zmax - L.zmin);
        cairo_move_to(cr, lx + bar_w, y);
        cairo_line_to(cr, lx + bar_w + 7, y);
        cairo_stroke(cr);
        text(cr, lx + bar_w + 12, y + 5, fmt_num(z, step), 14);
    }

    // Legend: the lines.
    double ky = ly + bar_h + 60;
    text(cr, lx, ky, "Lines", 17, true);
    ky += 30;
    auto key = [&](const Pen& p, const std::string& what) {
        use(cr, p);
        cairo_move_to(cr, lx, ky - 5);
        cairo_line_to(cr, lx + 40, ky - 5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, lx + 52, ky, what, 14);
        ky += 28;
    };
    key(Pen{TIN_PEN.r, TIN_PEN.g, TIN_PEN.b, 0.6, 1.0}, "TIN edge");
    if (!ctr.empty()) {
        const double iv = contour_interval(ctr);
        key(CONTOUR_PEN, iv > 0 ? "contour, every " + fmt_num(iv, iv) + " m" : "contour");
        key(INDEX_PEN, iv > 0 ? "index contour, " + fmt_num(5 * iv, iv) + " m" : "index contour");
    }
    if (!flt.empty()) key(BREAK_PEN, "breakline");
    if (!bnd.empty()) key(BOUNDARY_PEN, "boundary");
    if (!prj.empty()) key(DRAPED_PEN, "draped line");

    // Scale bar: a round length near a quarter of the map, in four parts.
    const double len = nice_step(L.mw / L.s, 4) * (L.mw / L.s / 4 >= 2 * nice_step(L.mw / L.s, 4) ? 2 : 1);
    const double bx = L.mx, by = L.my + L.mh + 30, bw = len * L.s;
    for (int k = 0; k < 4; ++k) {
        cairo_rectangle(cr, bx + k * bw / 4, by, bw / 4, 10);
        if (k % 2 == 0)
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        else
            cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }
    const bool km = len >= 1000.0;
    const double unit = km ? 1000.0 : 1.0;
    text(cr, bx, by + 30, "0", 14, false, 0.5);
    text(cr, bx + bw / 2, by + 30, fmt_num(len / 2 / unit, len / 2 / unit), 14, false, 0.5);
    text(cr, bx + bw, by + 30, fmt_num(len / unit, len / 2 / unit) + (km ? " km" : " m"), 14, false, 0.5);

    // North.
    const double nx = L.mx + L.mw - 20, ny = L.my + L.mh + 22;
    cairo_move_to(cr, nx, ny - 14);
    cairo_line_to(cr, nx + 8, ny + 10);
    cairo_line_to(cr, nx, ny + 4);
    cairo_line_to(cr, nx - 8, ny + 10);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_fill(cr);
    text(cr, nx, ny + 30, "N", 14, true, 0.5);
}

struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
struct ContextCloser {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using CairoContext = std::unique_ptr<cairo_t, ContextCloser>;

[[noreturn]] void picture_failed(const std::string& name, const std::string& why)
{
    discard(name);
    fatal_err("Error writing to file " + shown(name) + ": " + why);
}

void check(cairo_t* cr, const std::string& name)
{
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) picture_failed(name, cairo_status_to_string(cairo_status(cr)));
}

// The shading with the TIN's edges and the contours chosen in it; null
// when memory runs out. Calls nothing of the platform.
CairoSurface map_image(Job& job, const Layout& L, InkedContours inked)
{
    CairoSurface img(shade(job.surface(), L));
    if (img) ink_map(img.get(), job, L, inked);
    return img;
}

const char NO_MEMORY[] = "Memory Allocation Error: shade";

// RFC 4648 base64 of n bytes, appended to out.
void append_base64(std::string& out, const unsigned char* b, std::size_t n)
{
    static const char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t at = out.size();
    out.resize(at + (n + 2) / 3 * 4);
    char* o = out.data() + at;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const uint32_t v = (uint32_t{b[i]} << 16) | (uint32_t{b[i + 1]} << 8) | b[i + 2];
        o[0] = A[v >> 18];
        o[1] = A[(v >> 12) & 63];
        o[2] = A[(v >> 6) & 63];
        o[3] = A[v & 63];
    }
    if (i < n) {
        const uint32_t v = (uint32_t{b[i]} << 16) | (i + 1 < n ? uint32_t{b[i + 1]} << 8 : 0);
        o[0] = A[v >> 18];
        o[1] = A[(v >> 12) & 63];
        o[2] = i + 1 < n ? A[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}


} // namespace

void write_png(Job& job, const std::string& name)
{
    const Layout L = make_layout(job.surface());
    CairoSurface shaded = map_image(job, L, INK_ALL_CONTOURS);
    if (!shaded) fatal_err(NO_MEMORY);
    CairoSurface img(cairo_image_surface_create(CAIRO_FORMAT_RGB24, L.w, L.h));
    {
        CairoContext cr(cairo_create(img.get()));
        draw(cr.get(), job, L, shaded.get(), INK_ALL_CONTOURS, 0.25);
        check(cr.get(), name);
    }
    cairo_surface_flush(img.get());
    std::vector<unsigned char> png;
    std::string why;
    if (!encode_png(cairo_image_surface_get_data(img.get()), L.w, L.h, cairo_image_surface_get_stride(img.get()),
                    false, png, why))
        picture_failed(name, why);
    OutText o;
    open_text(o, name);
    put(o, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    close_text(o);
}

namespace {

// The SVG's stream: what cairo writes goes to the file, except the stand-in
// for the shading's address, which is replaced by the shading made on the
// other thread, waited for there.
struct SvgStream {
    OutText* out;
    std::function<bool(std::string&)> shading;   // waits; the data URI, or false
    std::string why;
    bool placed = false;
};

// Unique enough never to be met in anything else the SVG holds.
const char STAND_IN[] = "data:image/png;base64,dtmexport-shading-stand-in";

cairo_status_t to_svg(void* closure, const unsigned char* data, unsigned int length)
{
    SvgStream& s = *static_cast<SvgStream*>(closure);
    std::string_view text(reinterpret_cast<const char*>(data), length);
    const std::size_t at = s.placed ? std::string_view::npos : text.find(STAND_IN);
    if (at == std::string_view::npos) {
        put(*s.out, text);
        return CAIRO_STATUS_SUCCESS;
    }
    put(*s.out, text.substr(0, at));
    std::string uri;
    if (!s.shading(uri)) return CAIRO_STATUS_WRITE_ERROR;
    put(*s.out, uri);
    s.placed = true;
    put(*s.out, text.substr(at + sizeof STAND_IN - 1));
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

void write_svg(Job& job, const std::string& name)
{
    const Layout L = make_layout(job.surface());
    // The shading (with the TIN and the thin contours; the index contours
    // stay vectors, sharp when the SVG is zoomed into) is made on a thread
    // of its own while cairo draws and writes the rest, which takes as long.
    // It goes in as a PNG data URI made here: cairo writes a surface's URI
    // as it is, where it would encode the image again at its own, slower
    // level, or base64 given PNG bytes a few at a time.
    struct Shading {
        std::string uri = "data:image/png;base64,";
        std::string why;
    } made;
    auto make = [&job, &L, &made] {
        CairoSurface shaded = map_image(job, L, INK_THIN_CONTOURS);
        if (!shaded) {
            made.why = NO_MEMORY;
            return;
        }
        cairo_surface_flush(shaded.get());
        std::vector<unsigned char> png;
        if (!encode_png(cairo_image_surface_get_data(shaded.get()), L.mw, L.mh,
                        cairo_image_surface_get_stride(shaded.get()), true, png, made.why))
            return;
        append_base64(made.uri, png.data(), png.size());
    };
    std::thread maker;
    try {
        maker = std::thread(make);
    } catch (const std::system_error&) {
        make();
    }
    auto wait = [&maker, &made](std::string& uri) {
        if (maker.joinable()) maker.join();
        if (!made.why.empty()) return false;
        uri.swap(made.uri);
        return true;
    };
    // Whatever ends this writer early waits for the thread first.
    struct Joiner {
        std::thread& t;
        ~Joiner()
        {
            if (t.joinable()) t.join();
        }
    } joiner{maker};

    // cairo is drawn a stand-in of the shading's size that carries the
    // stand-in address; it never reads the stand-in's pixels.
    CairoSurface stand_in(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, L.mw, L.mh));
    if (cairo_surface_status(stand_in.get()) != CAIRO_STATUS_SUCCESS) {
        wait(made.uri);
        fatal_err(NO_MEMORY);
    }
    cairo_surface_set_mime_data(stand_in.get(), CAIRO_MIME_TYPE_URI, reinterpret_cast<const unsigned char*>(STAND_IN),
                                sizeof STAND_IN - 1, nullptr, nullptr);
    OutText o;
    open_text(o, name);
    SvgStream stream{&o, wait, {}, false};
    CairoSurface svg(cairo_svg_surface_create_for_stream(to_svg, &stream, L.w, L.h));
    {
        CairoContext cr(cairo_create(svg.get()));
        draw(cr.get(), job, L, stand_in.get(), INK_THIN_CONTOURS, 0.1);   // finer: an SVG is zoomed into
        check(cr.get(), name);
    }
    cairo_surface_finish(svg.get());
    const cairo_status_t st = cairo_surface_status(svg.get());
    std::string ignored;
    wait(ignored);
    if (!made.why.empty()) {
        if (made.why == NO_MEMORY) {
            discard(name);
            fatal_err(NO_MEMORY);
        }
        picture_failed(name, made.why);
    }
    if (st != CAIRO_STATUS_SUCCESS) picture_failed(name, cairo_status_to_string(st));
    if (!stream.placed) picture_failed(name, "the shading found no place in the picture");
    svg.reset();
    close_text(o);
}
