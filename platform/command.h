// The command interpreter's stand-in. A command line is parsed here and
// carried out by our own code; nothing is ever handed to a host shell, so no
// text in a command (a drive argument, a file name) can run anything.
//
// Understood: "cls" (any case) clears the text screen. Anything else is not
// a known command: -1.
#pragma once
#include <string>

int run_command(const std::string& cmdline);
