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
#include <string>

// Opens the host file path for holding (-1 where there is none); what the
// caller does next to its name decides whether it is let go of.
int reclaim_hold(const std::string& host);

// Hands a held file (see reclaim_hold; -1 is passed over) to the closing
// thread.
void reclaim_later(int fd);

// Waits until every file handed over so far is closed (tests).
void reclaim_drain();
