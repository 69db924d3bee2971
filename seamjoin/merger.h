// The merger's main sequence: seamjoin <projid>.
#pragma once

// Runs the whole merge; ends the program (dos_exit, end_prog or fatal_err)
// and never returns.
[[noreturn]] void seamjoin_main(int argc, char** argv);
