// Progress of a long run, for a caller that asked for it.
//
// A front end that starts a program and wants to show how far it has got
// names a file descriptor in the environment variable DOS_PROGRESS_FD; each
// report then writes one line "<stage> <done> <total>\n" to it. Without the
// variable (the CAD front end's way) nothing is written and nothing else
// changes: the panels, files and exit codes are the same either way.
// Reports are thinned to about one per per-mille of a stage, and the last
// (done == total) always goes out. Safe from several threads; a report never
// fails (a write error only stops further reports).
#pragma once

void progress(const char* stage, long long done, long long total);
