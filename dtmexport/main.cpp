/*
 * Hands the command line to dtmexport_main; a plain return from it gives exit status 0.
 */
#include "dtmexport.h"

int main(int argc, char** argv) { dtmexport_main(argc, argv); }
