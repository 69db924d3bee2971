// Loading the GDAL module and mapping its answers (see gdal_io.h).
#include "gdal_io.h"

#include "fatal.h"
#include "host_run.h"
#include "inputs.h"
#include "outfile.h"

#include <dlfcn.h>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace {

const char MODULE[] = "dtmexport_gdal.so";

} // namespace

// The first outcome, good or bad, is kept for the whole run, so a failed load is not tried again.
// The mutex makes a second caller wait for the first to finish.
const DtmxGdal* gdal_load(std::string& why)
{
    static const DtmxGdal* table = nullptr;
    static std::string failed;
    static std::mutex once;
    std::lock_guard<std::mutex> hold(once);
    // After a success failed is empty, so why is cleared as well.
    if (table || !failed.empty()) {
        why = failed;
        return table;
    }
    std::vector<std::string> places;
    const std::string here = host_program_dir();
    if (!here.empty()) places.push_back(here + "/" + MODULE);
#ifdef DTMX_MODULE_DIR
    places.push_back(std::string(DTMX_MODULE_DIR) + "/" + MODULE);
#endif
    // A place without the file is passed over, but a file that is there and does not load ends the
    // search, so its own error is reported.
    for (const std::string& p : places) {
        if (::access(p.c_str(), F_OK) != 0) continue;
        // Lazy binding: GDAL's libraries hold thousands of functions a run
        // never calls.
        void* h = ::dlopen(p.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!h) {
            const char* e = ::dlerror();
            failed = e ? e : p + " cannot be loaded";
            break;
        }
        auto fn = reinterpret_cast<DtmxTableFn>(::dlsym(h, "dtmx_gdal_table"));
        const DtmxGdal* t = fn ? fn() : nullptr;
        // The abi number is compared before any writer in the table is used, since another build
        // may lay the table out differently.
        if (!t || t->abi != DTMX_GDAL_ABI) {
            failed = p + " is of another build";
            break;
        }
        t->start();
        table = t;
        return table;
    }
    if (failed.empty()) failed = std::string("the GDAL part of the program, ") + MODULE + ", is not beside it";
    why = failed;
    return nullptr;
}

const DtmxGdal& gdal_module(const char* format)
{
    std::string why;
    const DtmxGdal* t = gdal_load(why);
    if (!t) fatal_err(std::string("Unable to write ") + format + ": " + why);
    return *t;
}

void gdal_check(int result, const std::string& msg, const std::string& dos_name)
{
    if (result == DTMX_OK) return;
    // Comes first because fatal_err ends the program; the cases below have no break for the same
    // reason.
    discard(dos_name);
    const std::string why = msg.empty() ? "GDAL gave no reason" : msg;
    switch (result) {
    case DTMX_NO_DRIVER:
        // For this result msg holds the driver's name, such as GTiff, not an error text.
        fatal_err("Unable to write " + msg + ": GDAL has no " + msg + " driver");
    case DTMX_CREATE:
        fatal_err("Unable to create " + shown(dos_name) + ": " + why);
    default:
        fatal_err("Error writing to file " + shown(dos_name) + ": " + why);
    }
}
