// install <sourcedrive>: sets the suite up on the current drive from the
// distribution floppy.
#include "installer.h"

#include "dos_sys.h"

int main(int argc, char** argv)
{
    dos_exit(run_install(argc, argv));
}
