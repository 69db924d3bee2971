/*
 * Passes the command line to gridgen_main, which does not return.
 */
#include "gridgen.h"

int main(int argc, char** argv) { gridgen_main(argc, argv); }
