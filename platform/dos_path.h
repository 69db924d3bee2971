// DOS names on the host.
//
// The current DOS drive is a host directory: $DOS_ROOT, or the process's
// current directory when DOS_ROOT is unset. Floppy drives A: and B: are the
// directories named by DOS_DRIVE_A and DOS_DRIVE_B; a drive without one is
// not ready. Both '\' and '/' separate; names are case-insensitive, so the
// host names are lower case; names are never shortened to 8.3 (shortening
// made different project files share one host file). ".." never climbs
// above a drive's root, so no DOS name reaches outside its drive.
//
// The DOS current directory is kept here, per drive, as DOS keeps it; the
// host process's own current directory is never changed.
#pragma once
#include <string>
#include <vector>

// Host path of a DOS name such as "\qorv\data\abpnt.txt", "data", "a:\zyl\x".
// Returns "" when the name's drive is not ready or unknown.
std::string dos_host_path(const std::string& dosname);

// Host directory standing for the root of a drive letter ('C' is the current
// drive); "" when the drive is not ready.
std::string dos_drive_root(char drive);

// The DOS program file "\qorv\facetgen.exe" is the host file
// "$DOS_ROOT/qorv/facetgen": the ".exe" falls away.
std::string dos_program_path(const std::string& dosname);

// Current directory of the current drive as DOS shows it ("\" or "\acad\zyl").
std::string dos_getcwd();

// Make, change and remove directories; delete files. 0 on success, -1 on
// failure with errno set, as the DOS library calls return.
int dos_mkdir(const std::string& dosname);
int dos_chdir(const std::string& dosname);
int dos_rmdir(const std::string& dosname);
int dos_remove(const std::string& dosname);
int dos_rename(const std::string& from, const std::string& to);
// Swaps two files' names in one step: to then names from's file and from
// to's, and at every moment each name names one of the two. 0, or -1 with
// errno set where the host cannot (nothing changed then; a rename serves).
int dos_exchange(const std::string& from, const std::string& to);
// Starts writing a file's bytes to the disk now, without waiting for them:
// the file system would do it when the file is renamed over another (so
// that a crash leaves the old file or the new one), on the thread that
// renames. A hint: nothing is reported and nothing changes in the file.
void dos_start_writeback(const std::string& dosname);

// True when a file or directory of that DOS name exists.
bool dos_exists(const std::string& dosname);

// The host's names of what the DOS directory dosdir holds (the last part
// of the host path of each, as dos_host_path spells it), in no order;
// false when the directory cannot be listed. For a run that would
// otherwise ask after many names one by one.
bool dos_list_dir(const std::string& dosdir, std::vector<std::string>& names);

// Resets the emulated current directory to the root (tests).
void dos_reset_cwd();
