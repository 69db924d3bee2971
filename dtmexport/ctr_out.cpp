// The contours for GIS tools: a GeoPackage line layer "contours" through
// GDAL's vector side, one feature per contour with its elevation and
// whether it is an index contour. Written in one transaction, so the
// database is complete or not there.
#include "gdal_io.h"
#include "job.h"
#include "outfile.h"

#include <string>
#include <system_error>
#include <thread>
#include <vector>

void write_gpkg(Job& job, const std::string& name)
{
    // GDAL loads on a thread of its own while the contours are read.
    std::string why;
    const DtmxGdal* loaded = nullptr;
    std::thread loader;
    try {
        loader = std::thread([&] { loaded = gdal_load(why); });
    } catch (const std::system_error&) {
    }
    const std::vector<Contour>& ctr = job.contours();
    if (loader.joinable()) loader.join();
    const DtmxGdal& gdal = gdal_module("GPKG");
    std::vector<DtmxLine> lines;
    lines.reserve(ctr.size());
    for (const Contour& c : ctr) lines.push_back({c.z, c.index ? 1 : 0, c.closed ? 1 : 0, c.xy.size() / 2, c.xy.data()});
    const std::string temp = stage(name);
    char msg[512] = "";
    gdal_check(gdal.write_gpkg(shown(temp).c_str(), lines.data(), lines.size(), msg, sizeof msg), msg, name);
    commit(name);
}
