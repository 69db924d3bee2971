/*
 * Hands the command line to contour_main, which ends the process itself, so nothing is returned
 * here.
 */
#include "contour.h"

int main(int argc, char** argv) { contour_main(argc, argv); }
