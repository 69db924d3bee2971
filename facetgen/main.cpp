// facetgen <project id> [options]: builds the project's TIN strip by strip.
#include "facetgen.h"

int main(int argc, char** argv) { facetgen_main(argc, argv); }
