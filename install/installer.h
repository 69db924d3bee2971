// The installer: makes the suite's directory tree on the current drive and
// copies the distribution floppy into it through the command interpreter.
// It links nothing of the suite library and writes no err.log.
#pragma once

// Runs the installation for the program's arguments and returns the exit
// code: 1 after the usage or floppy message (nothing made or copied), 0 after
// a completed installation. Failed directory changes, makes and copies are
// ignored, as the copies report into \zyl\zyl.tmp; the current directory is
// the root when it returns. Cannot fail otherwise.
int run_install(int argc, const char* const* argv);
