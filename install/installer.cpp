#include "installer.h"

#include "dos_path.h"
#include "dos_sys.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The source drive text lives in a 10-byte field: nine characters at most.
constexpr std::size_t drive_max = 9;

void say(const char* text) { std::fputs(text, stdout); }

// Formats one copy command with the source drive in place of %s and hands it
// to the interpreter unchanged; its report lands in \zyl\zyl.tmp.
void run_copy(const char* fmt, const std::string& drive)
{
    char cmd[80];
    std::snprintf(cmd, sizeof cmd, fmt, drive.c_str());
    dos_system(cmd);
}

void banner()
{
    say("\n*****************************************************************");
    say("\n*                                                               *");
    say("\n*                 ZYL QORV (DTM) VERSION 9.0                    *");
    say("\n*                                                               *");
    say("\n*                                                               *");
    say("\n*****************************************************************");
    say("\n\n\n");
}

void closing_box()
{
    say("\n*****************************************************************");
    say("\n*                                                               *");
    say("\n*                     INSTALLATION                              *");
    say("\n*                                                               *");
    say("\n*                          IS                                   *");
    say("\n*                                                               *");
    say("\n*                       COMPLETE                                *");
    say("\n*                                                               *");
    say("\n*                                                               *");
    say("\n*****************************************************************");
}

// Existing directories are kept; a make or change that fails is ignored.
void make_tree()
{
    say("\nCreating the needed directories.");
    dos_chdir("\\");
    dos_mkdir("\\zyl");
    dos_mkdir("\\qorv");
    dos_chdir("\\qorv");
    dos_mkdir("data");
    dos_mkdir("acad");
    dos_chdir("\\zyl");
    dos_mkdir("dtm");
    dos_mkdir("cogo");
    dos_mkdir("\\acad");
    dos_chdir("\\acad");
    dos_mkdir("zyl");
    dos_mkdir("blocks");
    dos_chdir("\\acad\\zyl");
    dos_mkdir("points");
}

// The current directory is each copy's target.
void copy_floppy(const std::string& d)
{
    dos_chdir("\\zyl\\dtm");
    say("\nCopying Lisp files to \\zyl\\dtm");
    run_copy("copy %s\\zyl\\dtm\\*.* >\\zyl\\zyl.tmp", d);
    dos_chdir("\\zyl\\cogo");
    say("\nCopying Lisp files to \\zyl\\cogo");
    run_copy("copy %s\\zyl\\cogo\\*.* >\\zyl\\zyl.tmp", d);
    say("\nCopying new Blocks to \\acad\\blocks");
    dos_chdir("\\acad\\blocks");
    run_copy("copy %s\\acad\\blocks\\*.* >\\zyl\\zyl.tmp", d);
    dos_chdir("\\qorv\\acad");
    run_copy("copy %s\\zyl\\*.dwg >\\zyl\\zyl.tmp", d);
    dos_chdir("\\acad");
    say("\nCopying Support files to \\acad");
    // Keeps the CAD package's own command file before the floppy's replaces it.
    dos_system("copy acad.pgp acadpgp.old >\\zyl\\zyl.tmp");
    run_copy("copy %s\\acad\\*.* >\\zyl\\zyl.tmp", d);
    dos_chdir("\\zyl");
    run_copy("copy %s\\acad\\acad.lsp >\\zyl\\zyl.tmp", d);
    say("\nCopying new Executables to \\acad\\zyl");
    dos_chdir("\\acad\\zyl");
    run_copy("copy %s\\acad\\zyl\\*.* >\\zyl\\zyl.tmp", d);
    say("\nCopying new QORV Executables to \\qorv");
    dos_chdir("\\qorv");
    run_copy("copy %s\\qorv\\*.* >\\zyl\\zyl.tmp", d);
}

} // namespace

int run_install(int argc, const char* const* argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs("Usage: install <sourcedrive>\n"
                   "Sets the suite up on the current drive from the distribution floppy in drive\n"
                   "A or B: makes the suite's directories (\\qorv, \\qorv\\data, \\zyl, \\acad) and\n"
                   "copies the programs and the CAD files from the floppy.\n"
                   "  -h, --help    this text\n",
                   stdout);
        std::fflush(stdout);
        return 0;
    }
    dos_system("cls");
    // A blank in the drive text would split a copy command into other words
    // (another source, a target of its own): such an argument is no drive.
    if (argc < 2 || std::strlen(argv[1]) > drive_max || std::strpbrk(argv[1], " \t\r\n")) {
        say("\nERROR: Usage --> <sourcedrive>install <sourcedrive>");
        std::fflush(stdout);
        return 1;
    }
    std::string drive = argv[1];
    if (drive.size() < 2) drive += ":";
    if (drive[0] != 'a' && drive[0] != 'A' && drive[0] != 'b' && drive[0] != 'B') {
        say("\nThe source drive must be a floppy drive A or B.");
        std::fflush(stdout);
        return 1;
    }

    banner();
    make_tree();
    copy_floppy(drive);
    dos_chdir("\\");
    closing_box();
    std::fflush(stdout);
    return 0;
}
