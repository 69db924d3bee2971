// The grid for GIS tools, through GDAL: a 32-bit float GeoTIFF and an ESRI
// ASCII grid. Both are written row by row from the grid file; neither holds
// the whole grid in memory.
//
// The raster's rows run from north to south, so raster row r is the grid's
// node row rows - 1 - r; each node is the centre of its pixel, so the
// raster's corner lies half a spacing beyond the outer nodes.
#include "context.h"
#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "gdal_io.h"
#include "job.h"
#include "outfile.h"
#include "pfile.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The rasters' no-data value when the grid declares none (then no node
// holds it): what gridgen writes for a node outside the surface.
constexpr double DEFAULT_NO_DATA = GRID_NO_DATA;

// The affine transform of the raster: X = t0 + col t1 + row t2,
// Y = t3 + col t4 + row t5, at the pixel's corner.
void geo_transform(const GridHeader& g, double* t)
{
    const double c = std::cos(g.rotation), s = std::sin(g.rotation);
    t[1] = g.col_spacing * c;
    t[4] = g.col_spacing * s;
    t[2] = g.row_spacing * s;    // one raster row down is one node row south
    t[5] = -g.row_spacing * c;
    // The top-left node (grid row rows - 1, column 0), then half a pixel back.
    const double top = (g.node_rows - 1) * g.row_spacing;
    const double tx = g.x0 - top * s, ty = g.y0 + top * c;
    t[0] = tx - 0.5 * (t[1] + t[2]);
    t[3] = ty - 0.5 * (t[4] + t[5]);
    if (g.rotation == 0.0) {   // exact where there is nothing to turn
        t[0] = g.x0 - 0.5 * g.col_spacing;
        t[3] = g.y0 + top + 0.5 * g.row_spacing;
        t[1] = g.col_spacing;
        t[5] = -g.row_spacing;
        t[2] = t[4] = 0.0;
    }
}

double no_data_of(const GridHeader& g) { return g.has_no_data ? g.no_data : DEFAULT_NO_DATA; }

// The grid's no-data value as a 32-bit float; one that does not fit is the
// default, and nodes holding it are written as that.
float float_no_data(const GridHeader& g)
{
    const double nd = no_data_of(g);
    const double lim = std::numeric_limits<float>::max();
    return (nd >= -lim && nd <= lim && static_cast<double>(static_cast<float>(nd)) == nd)
               ? static_cast<float>(nd)
               : static_cast<float>(DEFAULT_NO_DATA);
}

} // namespace

namespace {

// The grid's rows for the GeoTIFF, north first, no-data nodes as nd.
struct TifRows {
    DosFile* grid;
    const GridHeader* g;
    float nd;
    std::vector<double> row;
};

bool tif_row(void* ctx, int r, float* out)
{
    TifRows& t = *static_cast<TifRows*>(ctx);
    const GridHeader& g = *t.g;
    read_grid_row(t.grid, g, g.node_rows - 1 - r, t.row.data());
    for (int j = 0; j < g.node_cols; ++j) out[j] = grid_no_data(g, t.row[j]) ? t.nd : static_cast<float>(t.row[j]);
    return true;
}

DtmxRaster raster_of(const GridHeader& g, double no_data)
{
    DtmxRaster r{};
    r.cols = g.node_cols;
    r.rows = g.node_rows;
    geo_transform(g, r.gt);
    r.no_data = no_data;
    return r;
}

} // namespace

void write_tif(Job& job, const std::string& name)
{
    GridHeader g;
    DosFilePtr grid(open_grid(job.ctx, g));
    const DtmxGdal& gdal = gdal_module("GTiff");
    const std::string temp = stage(name);
    TifRows rows{grid.get(), &g, float_no_data(g), std::vector<double>(g.node_cols)};
    const DtmxRaster r = raster_of(g, rows.nd);
    char msg[512] = "";
    const int rc = gdal.write_tif(shown(temp).c_str(), &r, tif_row, &rows, msg, sizeof msg);
    gdal_check(rc, msg, name);
    commit(name);
}

void write_asc(Job& job, const std::string& name)
{
    GridHeader g;
    DosFilePtr grid(open_grid(job.ctx, g));
    grid.reset();
    const std::string grid_name = project_file(job.ctx, fname_table[F_GRD_BIN]);
    if (g.rotation != 0.0) fatal_err("An ESRI ASCII grid cannot hold a rotated grid: " + shown(grid_name));
    const DtmxGdal& gdal = gdal_module("AAIGrid");
    const std::string temp = stage(name);
    // The grid file itself as the source, read by GDAL from the last node row
    // upwards (a negative line step).
    const DtmxRaster r = raster_of(g, no_data_of(g));
    char msg[512] = "";
    const int rc = gdal.write_asc(shown(temp).c_str(), &r, shown(grid_name).c_str(),
                                  GRID_HEADER_BYTES + 8LL * g.node_cols * (g.node_rows - 1), -8LL * g.node_cols, msg,
                                  sizeof msg);
    if (rc == DTMX_READ) {
        discard(name);
        fatal_err("Unable to read " + shown(grid_name) + ": " + (*msg ? msg : "GDAL gave no reason"));
    }
    gdal_check(rc, msg, name);
    commit(name);
}
