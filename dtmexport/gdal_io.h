// dtmexport's one door to GDAL: the library set up once, its messages
// caught rather than printed, and its failures turned into the suite's
// fatal error.
//
// Datasets are held by GDALDatasetUniquePtr and features by
// OGRFeatureUniquePtr, GDAL's own owning handles, so nothing it allocates
// outlives the writer that made it, also when the writer ends early.
#pragma once
#include <string>

#include <gdal_priv.h>

// Registers the drivers and installs the handler that keeps GDAL's last
// error message. Cannot fail; calling it again does nothing.
void gdal_start();

// The driver of that short name. Ends through gdal_fail when it is missing.
GDALDriver* gdal_driver(const char* name);

// Ends through fatal_err with "<what> <host path of dos_name>: <GDAL's last
// message>", after removing the staged temporary file of dos_name.
[[noreturn]] void gdal_fail(const std::string& what, const std::string& dos_name);

// Closes the dataset, committing what GDAL still holds to disk; a failure
// ends through gdal_fail as a write of dos_name.
void gdal_close(GDALDatasetUniquePtr& ds, const std::string& dos_name);
