// The table of dtmexport's GDAL writers, a module of their own.
//
// Linking GDAL costs every start of the program the loading of GDAL and the
// hundred libraries behind it, most of a tenth of a second; so the writers
// that need GDAL live in the module dtmexport_gdal.so, which dtmexport loads
// only in the runs (and the child processes) that write a raster or the
// GeoPackage. The module holds nothing of the suite: it is handed host
// paths and plain data, calls back for rows it does not hold, and answers
// with a result code and GDAL's last message; the program turns that into
// its own messages and exit codes.
#pragma once
#include <cstddef>

extern "C" {

// Raised whenever a field or call below changes: a module of another build
// is refused rather than called with the wrong layout.
inline constexpr int DTMX_GDAL_ABI = 1;

// Results. The message buffer then holds GDAL's last message ("" if none),
// or for DTMX_NO_DRIVER the driver's name.
enum DtmxResult {
    DTMX_OK = 0,
    DTMX_NO_DRIVER = 1,   // GDAL lacks the driver
    DTMX_CREATE = 2,      // the file could not be created
    DTMX_WRITE = 3,       // writing or closing it failed
    DTMX_READ = 4,        // the source (the grid file) could not be opened
    DTMX_ABORTED = 5,     // a callback said stop
};

// A north-up raster of cols x rows pixels: gt is the affine transform at
// the pixel corners (GDAL's order), no_data the value that marks a node
// without data.
struct DtmxRaster {
    int cols, rows;
    double gt[6];
    double no_data;
};

// Fills out[0 .. cols-1] with raster row r (north first); false stops.
typedef bool (*DtmxRowFn)(void* ctx, int r, float* out);

// One contour: elevation, index flag, closed flag and n vertices x, y.
struct DtmxLine {
    double z;
    int index;
    int closed;
    std::size_t n;
    const double* xy;
};

struct DtmxGdal {
    int abi;
    // Registers GDAL's drivers and catches its messages; again does nothing.
    void (*start)(void);
    // A 32-bit float GeoTIFF at path, deflated, rows fetched one by one.
    int (*write_tif)(const char* path, const DtmxRaster* r, DtmxRowFn rows, void* ctx, char* msg, std::size_t cap);
    // An ESRI ASCII grid at path, every value to 17 significant digits, read
    // straight from the doubles of a raw file: the first raster row at byte
    // first, each next one line_step bytes on (negative: upwards).
    int (*write_asc)(const char* path, const DtmxRaster* r, const char* raw, long long first, long long line_step,
                     char* msg, std::size_t cap);
    // A GeoPackage at path with the line layer "contours" (elevation, index),
    // in the local survey frame, in one transaction.
    int (*write_gpkg)(const char* path, const DtmxLine* lines, std::size_t n, char* msg, std::size_t cap);
};

// The module's one export.
const DtmxGdal* dtmx_gdal_table(void);
typedef const DtmxGdal* (*DtmxTableFn)(void);
}
