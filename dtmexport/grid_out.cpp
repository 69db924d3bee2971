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

void write_tif(Job& job, const std::string& name)
{
    GridHeader g;
    DosFilePtr grid(open_grid(job.ctx, g));
    GDALDriver* drv = gdal_driver("GTiff");
    const std::string temp = stage(name);
    const char* opts[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", "ZLEVEL=1", "BIGTIFF=IF_SAFER", nullptr};
    GDALDatasetUniquePtr ds(
        drv->Create(shown(temp).c_str(), g.node_cols, g.node_rows, 1, GDT_Float32, const_cast<char**>(opts)));
    if (!ds) gdal_fail("Unable to create", name);
    double t[6];
    geo_transform(g, t);
    GDALRasterBand* band = ds->GetRasterBand(1);
    const float nd = float_no_data(g);
    if (ds->SetGeoTransform(t) != CE_None || band->SetNoDataValue(nd) != CE_None)
        gdal_fail("Error writing to file", name);
    std::vector<double> row(g.node_cols);
    std::vector<float> out(g.node_cols);
    for (int r = 0; r < g.node_rows; ++r) {
        read_grid_row(grid.get(), g, g.node_rows - 1 - r, row.data());
        for (int j = 0; j < g.node_cols; ++j)
            out[j] = grid_no_data(g, row[j]) ? nd : static_cast<float>(row[j]);
        if (band->RasterIO(GF_Write, 0, r, g.node_cols, 1, out.data(), g.node_cols, 1, GDT_Float32, 0, 0, nullptr) !=
            CE_None)
            gdal_fail("Error writing to file", name);
    }
    gdal_close(ds, name);
    commit(name);
}

void write_asc(Job& job, const std::string& name)
{
    GridHeader g;
    DosFilePtr grid(open_grid(job.ctx, g));
    grid.reset();
    if (g.rotation != 0.0)
        fatal_err("An ESRI ASCII grid cannot hold a rotated grid: " +
                  shown(project_file(job.ctx, fname_table[F_GRD_BIN])));
    GDALDriver* vrt = gdal_driver("VRT");
    GDALDriver* drv = gdal_driver("AAIGrid");

    // The grid file itself as the source, read by GDAL from the last node row
    // upwards (a negative line step), so no copy of it is made.
    GDALDatasetUniquePtr src(vrt->Create("", g.node_cols, g.node_rows, 0, GDT_Float64, nullptr));
    if (!src) gdal_fail("Unable to read", project_file(job.ctx, fname_table[F_GRD_BIN]));
    const std::string source = "SourceFilename=" + shown(project_file(job.ctx, fname_table[F_GRD_BIN]));
    const std::string first = "ImageOffset=" + std::to_string(GRID_HEADER_BYTES + 8LL * g.node_cols * (g.node_rows - 1));
    const std::string step = "LineOffset=" + std::to_string(-8LL * g.node_cols);
    const char* band_opts[] = {"subclass=VRTRawRasterBand", source.c_str(), first.c_str(), "PixelOffset=8",
                               step.c_str(), "ByteOrder=LSB", "relativeToVRT=0", nullptr};
    if (src->AddBand(GDT_Float64, const_cast<char**>(band_opts)) != CE_None)
        gdal_fail("Unable to read", project_file(job.ctx, fname_table[F_GRD_BIN]));
    double t[6];
    geo_transform(g, t);
    src->SetGeoTransform(t);
    src->GetRasterBand(1)->SetNoDataValue(no_data_of(g));

    const std::string temp = stage(name);
    // 17 significant digits read back as exactly the grid's doubles.
    const char* opts[] = {"SIGNIFICANT_DIGITS=17", nullptr};
    GDALDatasetUniquePtr ds(drv->CreateCopy(shown(temp).c_str(), src.get(), FALSE, const_cast<char**>(opts),
                                            nullptr, nullptr));
    if (!ds) gdal_fail("Error writing to file", name);
    gdal_close(ds, name);
    src.reset();
    commit(name);
}
