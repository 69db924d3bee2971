// dtmexport: the project's surface, grid, contours and draped lines written
// in the formats other tools read, and pictures of the whole project.
//
//   dtmexport <id> [format ...]
//
// Each format is one file in the data directory; with no format named,
// every format whose inputs the project has. The inputs of every format
// asked for are checked before anything is written; a missing one is named
// with the program that makes it. The run log names every file written.
// Ends through end_prog ("1" in err.log) or fatal_err.
#pragma once
#include <string>

struct Job;

struct ExportFormat {
    const char* name;    // as typed on the command line
    const char* entry;   // the file, after the project id
    int needs;           // NEED_ bits (job.h)
    void (*write)(Job&, const std::string&);
    const char* what;    // one line for the usage text
    bool gdal = false;   // written by the GDAL module (gdal_io.h)
};

void dtmexport_main(int argc, char** argv);
