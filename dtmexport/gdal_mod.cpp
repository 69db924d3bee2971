// dtmexport's GDAL writers as a module (see gdal_mod.h). Everything GDAL
// allocates is held by its own owning handles, so an early return frees it.
#include "gdal_mod.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

thread_local std::string last_error;

void keep_error(CPLErr level, CPLErrorNum, const char* msg)
{
    if (level >= CE_Failure && msg) last_error = msg;
}

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
    CPLSetErrorHandler(keep_error);
    // A reader's side file (.aux.xml) is no part of what dtmexport writes.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    GDALAllRegister();
    });
}

int answer(int code, char* msg, std::size_t cap, const std::string& text)
{
    if (cap) std::snprintf(msg, cap, "%s", text.c_str());
    return code;
}

int fail(int code, char* msg, std::size_t cap) { return answer(code, msg, cap, last_error); }

GDALDriver* driver(const char* name)
{
    start();
    return GetGDALDriverManager()->GetDriverByName(name);
}

// Closes the dataset, committing what GDAL still holds; false when GDAL
// reported a failure meanwhile (GDALClose returns nothing in this release).
bool close(GDALDatasetUniquePtr& ds)
{
    if (!ds) return true;
    last_error.clear();
    GDALClose(GDALDataset::ToHandle(ds.release()));
    return last_error.empty();
}

int write_tif(const char* path, const DtmxRaster* r, DtmxRowFn rows, void* ctx, char* msg, std::size_t cap)
{
    GDALDriver* drv = driver("GTiff");
    if (!drv) return answer(DTMX_NO_DRIVER, msg, cap, "GTiff");
    last_error.clear();
    const char* opts[] = {"COMPRESS=DEFLATE", "PREDICTOR=3", "ZLEVEL=1", "BIGTIFF=IF_SAFER", nullptr};
    GDALDatasetUniquePtr ds(drv->Create(path, r->cols, r->rows, 1, GDT_Float32, const_cast<char**>(opts)));
    if (!ds) return fail(DTMX_CREATE, msg, cap);
    double t[6];
    for (int k = 0; k < 6; ++k) t[k] = r->gt[k];
    GDALRasterBand* band = ds->GetRasterBand(1);
    if (ds->SetGeoTransform(t) != CE_None || band->SetNoDataValue(r->no_data) != CE_None)
        return fail(DTMX_WRITE, msg, cap);
    std::vector<float> out(r->cols);
    for (int j = 0; j < r->rows; ++j) {
        if (!rows(ctx, j, out.data())) return answer(DTMX_ABORTED, msg, cap, "");
        if (band->RasterIO(GF_Write, 0, j, r->cols, 1, out.data(), r->cols, 1, GDT_Float32, 0, 0, nullptr) != CE_None)
            return fail(DTMX_WRITE, msg, cap);
    }
    if (!close(ds)) return fail(DTMX_WRITE, msg, cap);
    return DTMX_OK;
}

// A band of rows lo .. hi-1 of the raw source as a VRT dataset.
GDALDatasetUniquePtr raw_source(GDALDriver* vrt, const DtmxRaster* r, const char* raw, long long first,
                                long long line_step, int lo, int hi, double top)
{
    GDALDatasetUniquePtr src(vrt->Create("", r->cols, hi - lo, 0, GDT_Float64, nullptr));
    if (!src) return src;
    const std::string source = std::string("SourceFilename=") + raw;
    const std::string off = "ImageOffset=" + std::to_string(first + line_step * lo);
    const std::string step = "LineOffset=" + std::to_string(line_step);
    const char* band_opts[] = {"subclass=VRTRawRasterBand", source.c_str(), off.c_str(), "PixelOffset=8",
                               step.c_str(), "ByteOrder=LSB", "relativeToVRT=0", nullptr};
    if (src->AddBand(GDT_Float64, const_cast<char**>(band_opts)) != CE_None) return nullptr;
    double t[6];
    for (int k = 0; k < 6; ++k) t[k] = r->gt[k];
    t[0] += lo * t[2];   // the band's top-left corner
    t[3] = top;
    src->SetGeoTransform(t);
    src->GetRasterBand(1)->SetNoDataValue(r->no_data);
    return src;
}

// One band written as a grid of its own; code DTMX_READ or DTMX_WRITE
// with GDAL's message on failure.
struct AscBand {
    int lo = 0, hi = 0;
    double top = 0.0;   // the band's northern edge
    std::string path;
    int code = DTMX_OK;
    std::string why;
};

void write_asc_band(GDALDriver* vrt, GDALDriver* drv, const DtmxRaster* r, const char* raw, long long first,
                    long long line_step, AscBand& b)
{
    last_error.clear();
    GDALDatasetUniquePtr src = raw_source(vrt, r, raw, first, line_step, b.lo, b.hi, b.top);
    if (!src) {
        b.code = DTMX_READ;
        b.why = last_error;
        return;
    }
    // 17 significant digits read back as exactly the grid's doubles.
    const char* opts[] = {"SIGNIFICANT_DIGITS=17", nullptr};
    GDALDatasetUniquePtr ds(drv->CreateCopy(b.path.c_str(), src.get(), FALSE, const_cast<char**>(opts), nullptr, nullptr));
    if (!ds || !close(ds)) {
        b.code = DTMX_WRITE;
        b.why = last_error;
    }
}

// Where the header of a grid's text ends: its lines begin with a keyword,
// the rows with a blank.
std::size_t header_end(const unsigned char* t, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && ((t[i] >= 'a' && t[i] <= 'z') || (t[i] >= 'A' && t[i] <= 'Z'))) {
        while (i < n && t[i] != '\n') ++i;
        if (i < n) ++i;
    }
    return i;
}

int write_asc(const char* path, const DtmxRaster* r, const char* raw, long long first, long long line_step, char* msg,
              std::size_t cap)
{
    GDALDriver* vrt = driver("VRT");
    if (!vrt) return answer(DTMX_NO_DRIVER, msg, cap, "VRT");
    GDALDriver* drv = driver("AAIGrid");
    if (!drv) return answer(DTMX_NO_DRIVER, msg, cap, "AAIGrid");

    // Seventeen digits a value make the text the slow part by far, so bands
    // of rows are written side by side, each by GDAL as a grid of its own in
    // memory, and then laid end to end under one header: the southern band's,
    // whose lower-left corner is the grid's, with the grid's row count. A
    // row's text does not depend on the rows around it; only the first value
    // of a grid gets a ".0" if it has no point (so readers take the grid for
    // real numbers), and a band after the first has it taken off again.
    constexpr int ROWS_A_BAND = 64;
    const int cores = std::max(1u, std::thread::hardware_concurrency());
    const int n = std::clamp(r->rows / ROWS_A_BAND, 1, std::min(8, cores));
    std::vector<AscBand> bands(n);
    static int serial = 0;
    for (int k = 0; k < n; ++k) {
        bands[k].lo = static_cast<int>(static_cast<long long>(r->rows) * k / n);
        bands[k].hi = static_cast<int>(static_cast<long long>(r->rows) * (k + 1) / n);
        bands[k].path = n == 1 ? std::string(path)
                               : "/vsimem/dtmexport_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) +
                                     ".asc";
    }
    for (int k = 0; k < n; ++k) bands[k].top = r->gt[3] + bands[k].lo * r->gt[5];
    if (n > 1) {
        // The header comes from the southern band, whose lower edge GDAL
        // works out as its top plus its rows times the (negative) row step:
        // its top is set so that this gives, to the last bit, the grid's
        // lower edge as GDAL works it out for the whole grid.
        AscBand& south = bands[n - 1];
        const double want = r->gt[3] + r->rows * r->gt[5];
        const double step = (r->rows - south.lo) * r->gt[5];
        double top = want - step;
        for (int tries = 0; tries < 8 && top + step != want; ++tries)
            top = std::nextafter(top, top + step < want ? HUGE_VAL : -HUGE_VAL);
        south.top = top;
    }
    std::vector<std::thread> helpers;
    std::vector<int> here{0};
    for (int k = 1; k < n; ++k) {
        try {
            helpers.emplace_back(write_asc_band, vrt, drv, r, raw, first, line_step, std::ref(bands[k]));
        } catch (const std::system_error&) {
            here.push_back(k);
        }
    }
    for (int k : here) write_asc_band(vrt, drv, r, raw, first, line_step, bands[k]);
    for (std::thread& t : helpers) t.join();
    int code = DTMX_OK;
    std::string why;
    for (const AscBand& b : bands)
        if (b.code != DTMX_OK && code == DTMX_OK) {
            code = b.code;
            why = b.why;
        }
    if (n == 1 || code != DTMX_OK) {
        if (n > 1)
            for (const AscBand& b : bands) VSIUnlink(b.path.c_str());
        return code == DTMX_OK ? DTMX_OK : answer(code, msg, cap, why);
    }

    last_error.clear();
    VSILFILE* out = VSIFOpenL(path, "wb");
    bool ok = out != nullptr;
    for (int k = 0; k < n && ok; ++k) {
        vsi_l_offset len = 0;
        const unsigned char* t = VSIGetMemFileBuffer(bands[k].path.c_str(), &len, FALSE);
        const std::size_t size = static_cast<std::size_t>(len);
        const std::size_t body = t ? header_end(t, size) : 0;
        if (!t || body == 0 || body >= size) {
            last_error = "a band of the grid came out without rows";
            ok = false;
            break;
        }
        if (k == 0) {
            // The southern band's header, with the grid's row count.
            AscBand& south = bands[n - 1];
            vsi_l_offset slen = 0;
            const unsigned char* h = VSIGetMemFileBuffer(south.path.c_str(), &slen, FALSE);
            const std::size_t hend = h ? header_end(h, static_cast<std::size_t>(slen)) : 0;
            std::string head(reinterpret_cast<const char*>(h), hend);
            const std::size_t at = head.find("nrows");
            const std::size_t digits = at == std::string::npos ? at : head.find_first_of("0123456789", at);
            const std::size_t stop = digits == std::string::npos ? digits : head.find('\n', digits);
            if (stop == std::string::npos) {
                last_error = "the grid's header has no row count";
                ok = false;
                break;
            }
            head.replace(digits, stop - digits, std::to_string(r->rows));
            ok = VSIFWriteL(head.data(), 1, head.size(), out) == head.size();
        }
        std::size_t from = body;
        if (k > 0) {
            // Past the first value: a ".0" of GDAL's own is dropped.
            std::size_t e = from + 1;
            while (e < size && t[e] != ' ' && t[e] != '\n') ++e;
            if (e - from >= 3 && t[e - 2] == '.' && t[e - 1] == '0' &&
                std::string(reinterpret_cast<const char*>(t + from), e - from).find_first_of("eE") ==
                    std::string::npos) {
                ok = ok && VSIFWriteL(t + from, 1, e - 2 - from, out) == e - 2 - from;
                from = e;
            }
        }
        ok = ok && VSIFWriteL(t + from, 1, size - from, out) == size - from;
    }
    if (out && VSIFCloseL(out) != 0) ok = false;
    for (const AscBand& b : bands) VSIUnlink(b.path.c_str());
    if (!ok) return answer(DTMX_WRITE, msg, cap, last_error);
    return DTMX_OK;
}

int write_gpkg(const char* path, const DtmxLine* lines, std::size_t n, char* msg, std::size_t cap)
{
    GDALDriver* drv = driver("GPKG");
    if (!drv) return answer(DTMX_NO_DRIVER, msg, cap, "GPKG");
    last_error.clear();
    GDALDatasetUniquePtr ds(drv->Create(path, 0, 0, 0, GDT_Unknown, nullptr));
    if (!ds) return fail(DTMX_CREATE, msg, cap);
    // The survey's own plane frame in metres, so no reader takes the
    // coordinates for degrees.
    OGRSpatialReference frame;
    frame.SetLocalCS("local survey frame");
    frame.SetLinearUnits(SRS_UL_METER, 1.0);
    const char* lopts[] = {"SPATIAL_INDEX=YES", nullptr};
    OGRLayer* layer = ds->CreateLayer("contours", &frame, wkbLineString25D, const_cast<char**>(lopts));
    if (!layer) return fail(DTMX_WRITE, msg, cap);
    OGRFieldDefn elev("elevation", OFTReal);
    OGRFieldDefn index("index", OFTInteger);
    index.SetSubType(OFSTBoolean);
    if (layer->CreateField(&elev) != OGRERR_NONE || layer->CreateField(&index) != OGRERR_NONE)
        return fail(DTMX_WRITE, msg, cap);
    if (ds->StartTransaction() != OGRERR_NONE) return fail(DTMX_WRITE, msg, cap);
    for (std::size_t k = 0; k < n; ++k) {
        const DtmxLine& c = lines[k];
        OGRFeatureUniquePtr f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        f->SetField(0, c.z);
        f->SetField(1, c.index ? 1 : 0);
        OGRLineString line;
        const int m = static_cast<int>(c.n);
        line.setNumPoints(m + (c.closed ? 1 : 0));
        for (int i = 0; i < m; ++i) line.setPoint(i, c.xy[2 * i], c.xy[2 * i + 1], c.z);
        if (c.closed) line.setPoint(m, c.xy[0], c.xy[1], c.z);
        f->SetGeometry(&line);
        if (layer->CreateFeature(f.get()) != OGRERR_NONE) return fail(DTMX_WRITE, msg, cap);
    }
    if (ds->CommitTransaction() != OGRERR_NONE) return fail(DTMX_WRITE, msg, cap);
    if (!close(ds)) return fail(DTMX_WRITE, msg, cap);
    return DTMX_OK;
}

const DtmxGdal TABLE = {DTMX_GDAL_ABI, start, write_tif, write_asc, write_gpkg};

} // namespace

extern "C" __attribute__((visibility("default"))) const DtmxGdal* dtmx_gdal_table(void) { return &TABLE; }
