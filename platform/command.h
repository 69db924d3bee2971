// The command interpreter's stand-in. A command line is parsed here and
// carried out by our own code; nothing is ever handed to a host shell, so no
// text in a command (a drive argument, a file name) can run anything: the
// characters a host shell would act on (& ; | ` $( ) are only characters of
// a name here, and such a name is simply not found.
//
// Understood (command word in any case):
//   cls                      clears the text screen.
//   copy SOURCE [TARGET]     copies files byte for byte, as DOS's copy with /b.
// Words are separated by blanks and tabs. A word that begins with ">" (or
// ">>", to append) redirects what the command reports into a DOS text file,
// created or overwritten before the command runs; the file name follows the
// ">" or is the next word. A ">" inside a word is part of a name, so text
// spliced into a command cannot move its report elsewhere.
//
// copy: SOURCE is a DOS name with an optional drive (A:, B:, C:), relative to
// that drive's current directory, and may end in a wildcard pattern ("*.*",
// "*.dwg", "x?.lsp"; '*' fills the rest of the name or extension, '?' one
// character); a directory or a bare drive stands for all its files. TARGET
// is a directory (existing, or written with a trailing '\' or as a bare
// drive) that receives the files under their own names, a pattern that
// renames them ("*.old"), or one file: several sources into one file are
// joined one after the other. No TARGET means the current directory.
// Existing targets are overwritten. The report is DOS's: the source names
// when SOURCE has a wildcard, then "        N file(s) copied", or a message
// such as "File not found - A:\ZYL\*.DWG", "File cannot be copied onto
// itself", "Insufficient disk space" (the half-written target is removed),
// "Invalid drive", "Not ready reading drive A".
//
// Returns 0 for a command it carried out (whatever copy found); -1 for an
// empty line, for a command it does not know ("Bad command or file name" is
// reported) and when the redirection file cannot be created (the command is
// not run; "File creation error" goes to the error output).
#pragma once
#include <string>

int run_command(const std::string& cmdline);
