// The command lines of the suite's programs: a help request anywhere on
// the line, and (the newer programs) numbers given as arguments.
#pragma once
#include <string>

#include "context.h"

// True when some argument after the program name is "-h" or "--help".
// Cannot fail.
bool wants_help(int argc, char** argv);

// When wants_help, prints text on standard output and ends the program with
// exit code 0, before anything is read or written (err.log included).
// Otherwise returns. Cannot fail.
void help_exit(int argc, char** argv, const char* text);

// Sets v when the whole of text is one finite decimal number (an optional
// sign, digits, a point, an exponent); false, v untouched, otherwise.
// Cannot fail.
bool arg_number(const char* text, double& v);

// The start of such a program: with a help request prints help and ends
// with code 0 (err.log untouched); with fewer than min_args or more than
// max_args arguments ends through fatal_err with usage; else init_prog, the
// project context of argv[1] (fatal_err on an id that cannot name a file)
// and the run log opened for prog.
ProjectContext begin_run(int argc, char** argv, const char* prog, const char* help, const char* usage,
                         int min_args, int max_args);
