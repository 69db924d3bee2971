// The contours for GIS tools: a GeoPackage line layer "contours" through
// GDAL's vector side, one feature per contour with its elevation and
// whether it is an index contour. Written in one transaction, so the
// database is complete or not there.
#include "gdal_io.h"
#include "job.h"
#include "outfile.h"

#include <ogrsf_frmts.h>

void write_gpkg(Job& job, const std::string& name)
{
    const std::vector<Contour>& ctr = job.contours();
    GDALDriver* drv = gdal_driver("GPKG");
    const std::string temp = stage(name);
    GDALDatasetUniquePtr ds(drv->Create(shown(temp).c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) gdal_fail("Unable to create", name);
    // The survey's own plane frame in metres, so no reader takes the
    // coordinates for degrees.
    OGRSpatialReference frame;
    frame.SetLocalCS("local survey frame");
    frame.SetLinearUnits(SRS_UL_METER, 1.0);
    const char* lopts[] = {"SPATIAL_INDEX=YES", nullptr};
    OGRLayer* layer = ds->CreateLayer("contours", &frame, wkbLineString25D, const_cast<char**>(lopts));
    if (!layer) gdal_fail("Error writing to file", name);
    OGRFieldDefn elev("elevation", OFTReal);
    OGRFieldDefn index("index", OFTInteger);
    index.SetSubType(OFSTBoolean);
    if (layer->CreateField(&elev) != OGRERR_NONE || layer->CreateField(&index) != OGRERR_NONE)
        gdal_fail("Error writing to file", name);
    if (ds->StartTransaction() != OGRERR_NONE) gdal_fail("Error writing to file", name);
    for (const Contour& c : ctr) {
        OGRFeatureUniquePtr f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        f->SetField(0, c.z);
        f->SetField(1, c.index ? 1 : 0);
        OGRLineString line;
        const int n = static_cast<int>(c.xy.size() / 2);
        line.setNumPoints(n + (c.closed ? 1 : 0));
        for (int k = 0; k < n; ++k) line.setPoint(k, c.xy[2 * k], c.xy[2 * k + 1], c.z);
        if (c.closed) line.setPoint(n, c.xy[0], c.xy[1], c.z);
        f->SetGeometry(&line);
        if (layer->CreateFeature(f.get()) != OGRERR_NONE) gdal_fail("Error writing to file", name);
    }
    if (ds->CommitTransaction() != OGRERR_NONE) gdal_fail("Error writing to file", name);
    gdal_close(ds, name);
    commit(name);
}
