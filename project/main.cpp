/*
 * Hands the arguments to project_main, which does not return.
 */
#include "project.h"

int main(int argc, char** argv) { project_main(argc, argv); }
