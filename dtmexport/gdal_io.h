// dtmexport's one door to GDAL: the module of GDAL writers (gdal_mod.h)
// loaded on first use, and its answers turned into the suite's fatal
// errors.
//
// The module is looked for beside the program (the file the running
// program is, links followed), then in the build's own bin directory.
#pragma once
#include <string>

#include "gdal_mod.h"

// Loads the module and sets GDAL up, once: the writers, or null with why
// set. Calls nothing of the platform and cannot end the program, so it may
// run on a thread of its own while the inputs are read.
const DtmxGdal* gdal_load(std::string& why);

// The writers. Ends through fatal_err with "Unable to write <format>: ..."
// when the module cannot be found or loaded or is of another build.
const DtmxGdal& gdal_module(const char* format);

// Turns a writer's result into the program's outcome for the file dos_name
// (nothing for DTMX_OK): the staged temporary file removed, then fatal_err
// with "Unable to create <host path>: <GDAL's message>" or "Error writing
// to file <host path>: ...", and for a missing driver "Unable to write
// <driver>: GDAL has no <driver> driver".
void gdal_check(int result, const std::string& msg, const std::string& dos_name);
