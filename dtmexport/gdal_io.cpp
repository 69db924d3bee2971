// GDAL set-up and error mapping (see gdal_io.h).
#include "gdal_io.h"

#include "fatal.h"
#include "inputs.h"
#include "outfile.h"

#include <cpl_error.h>

namespace {

std::string last_error;

void keep_error(CPLErr level, CPLErrorNum, const char* msg)
{
    if (level >= CE_Failure && msg) last_error = msg;
}

} // namespace

void gdal_start()
{
    static bool started = false;
    if (started) return;
    started = true;
    CPLSetErrorHandler(keep_error);
    // A reader's side file (.aux.xml) is no part of what dtmexport writes.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALAllRegister();
}

GDALDriver* gdal_driver(const char* name)
{
    gdal_start();
    GDALDriver* d = GetGDALDriverManager()->GetDriverByName(name);
    if (!d) {
        last_error = std::string("GDAL has no ") + name + " driver";
        fatal_err(std::string("Unable to write ") + name + ": " + last_error);
    }
    return d;
}

void gdal_fail(const std::string& what, const std::string& dos_name)
{
    discard(dos_name);
    fatal_err(what + " " + shown(dos_name) + ": " + (last_error.empty() ? "GDAL gave no reason" : last_error));
}

void gdal_close(GDALDatasetUniquePtr& ds, const std::string& dos_name)
{
    if (!ds) return;
    last_error.clear();
    GDALDataset* raw = ds.release();
    // GDALClose reports no result in this release; a failure shows as an error message.
    GDALClose(GDALDataset::ToHandle(raw));
    if (!last_error.empty()) gdal_fail("Error writing to file", dos_name);
}
