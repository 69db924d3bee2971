// The command lines of the suite's newer programs (gridgen, contour): a
// help request anywhere on the line, and numbers given as arguments.
#pragma once

// True when some argument after the program name is "-h" or "--help".
// Cannot fail.
bool wants_help(int argc, char** argv);

// Sets v when the whole of text is one finite decimal number (an optional
// sign, digits, a point, an exponent); false, v untouched, otherwise.
// Cannot fail.
bool arg_number(const char* text, double& v);
