// Letting go of the files a run replaces.
//
// A host file system gives a file's space back when its last name and its
// last open handle are gone, on the thread that lets go of it; for a file of
// many blocks that costs as much as writing a small one (a tenth of a
// millisecond and more a file, serialised inside the file system). A strip
// file renamed over its old self, a drawing opened anew for writing and a
// sub-file removed would pay it on the caller's thread. Here the caller
// keeps the old file open while its name goes (which costs next to
// nothing), and the handle is closed on a thread of its own.
//
// Contract: what a caller sees of its files is unchanged: the name refers
// to the new file (or to none) when the call returns, as before; only the
// moment at which the old file's space is free again moves, by a few
// milliseconds at most while the program runs (whatever is left goes at the
// process's exit). Cannot fail: where the old file cannot be held open, the
// call lets go of it as the plain host call would.
#pragma once
#include <functional>
#include <string>

// Runs step, which takes the host name from the file it names (a removal,
// a rename over it) and returns 0 when it did; that file is then let go of
// on the closing thread. Returns what step returned (errno as step left it).
int reclaim_after(const std::string& host, const std::function<int()>& step);

// Waits until every file handed over so far is closed (tests).
void reclaim_drain();
