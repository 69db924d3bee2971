/*
 * Passes the command line to seamjoin_main; once that returns, the exit status is 0.
 */
#include "merger.h"

int main(int argc, char** argv) { seamjoin_main(argc, argv); }
