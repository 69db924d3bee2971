// DOS file streams on the host.
//
// Names are DOS names (see dos_path.h). A mode without 'b' is a text-mode
// stream: each '\n' written is stored as CR LF, and CR LF or a bare LF read
// back is '\n', as DOS does. Binary streams are untouched.
//
// Every write of the suite goes through these calls, so that a test can make
// the N-th write fail (a short write, as on a full disk): inject_write_fail(n)
// makes the n-th write call from now fail, 0 turns it off; DOS_FAIL_WRITE=n
// does the same from program start in a child process. With persist set,
// every write from the n-th on fails.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct DosFile;

// Opens a stream; nullptr on failure (errno set).
DosFile* dos_fopen(const std::string& dosname, const char* mode);
int dos_fclose(DosFile* f);   // 0, or EOF when buffered bytes could not be written
// Sets the length of an open stream's file (DOS chsize), its buffered bytes
// written first: 0, or -1 when they or the new length cannot be.
int dos_chsize(DosFile* f, long size);

// Items written; fewer than n on a failed (or injected) write.
std::size_t dos_fwrite(const void* buf, std::size_t size, std::size_t n, DosFile* f);
std::size_t dos_fread(void* buf, std::size_t size, std::size_t n, DosFile* f);
// The bytes of `items` consecutive items of a writer that writes one item a
// call, in one go: the failure injection counts them as that many write
// calls and fails the same one, in which case nothing is written. False on
// a failed or short write; the caller discards what it was writing. Binary
// streams.
bool dos_fwrite_items(const void* buf, std::size_t len, long items, DosFile* f);
// Items of a writer that writes one item a call, in one go: item i has
// sizes[i % n_sizes] bytes, and `items` of them lie back to back in buf.
// The file ends as that many dos_fwrite calls of one item each would leave
// it: the failure injection counts each item as a write call and fails the
// same one, the items before it are written, it and the rest are not.
// Returns the number of items written whole (items when all were). Binary
// streams.
std::size_t dos_fwrite_each(const void* buf, const std::size_t* sizes, std::size_t n_sizes, std::size_t items,
                            DosFile* f);

// Formatted and character output; negative (EOF) on a failed write.
int dos_fprintf(DosFile* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int dos_vfprintf(DosFile* f, const char* fmt, va_list ap);
int dos_fputs(const char* s, DosFile* f);
int dos_fputc(int c, DosFile* f);

// Input: fgets keeps the '\n' and stops after n-1 characters, as the C
// library's; getc returns EOF at the end.
char* dos_fgets(char* buf, int n, DosFile* f);
int dos_fgetc(DosFile* f);
// One whole line, however long: the characters dos_fgetc would deliver
// before its '\n' (text mode: CR LF is the line end), without the line end.
// The text lies in the stream's buffer or in one the stream holds and stays
// valid until the next read or the close. Returns its length, or -1 at the
// end of the file.
long dos_fgetline(DosFile* f, const char** text);

int dos_fseek(DosFile* f, long offset, int whence);   // 0 on success
long dos_ftell(DosFile* f);
int dos_feof(DosFile* f);
int dos_fflush(DosFile* f);

// The whole file of a DOS name, read in binary mode in large blocks, for
// the readers that decode a file from memory. False when it cannot be
// opened (errno set); a read error ends the bytes where it happened.
bool dos_read_file(const std::string& dosname, std::vector<unsigned char>& bytes);

// The host stream beneath (for the few readers that map or stat a file).
int dos_fileno(DosFile* f);

// An identity of the file a DOS name stands for (device, inode, size and
// time of last change), "" when there is none; it changes whenever the file
// is replaced or rewritten, so a reader that holds a file open can tell that
// its buffered bytes are stale.
std::string dos_file_stamp(const std::string& dosname);

// Writes text as the whole of a text-mode file, outside the write failure
// injection: for a record kept for the user (the run log) that nothing of
// the suite reads, so a failed write there can change no outcome. False
// when the file could not be written.
bool dos_write_note_file(const std::string& dosname, const std::string& text);

// Asks for room for at least n open streams at once, as a program that
// keeps many files open sets its handle count: the host's soft limit is
// raised towards n (never past its hard limit, never lowered). True when n
// streams fit; false leaves the limit as high as it could go, and opens
// beyond it fail as before.
bool dos_set_handle_count(int n);

void inject_write_fail(long n, bool persist = false);
long write_calls();   // write calls made since start (or the last reset)

// Closes on scope exit; the suite's files are held this way where a routine
// may leave early.
struct DosFileCloser {
    void operator()(DosFile* f) const { if (f) dos_fclose(f); }
};
using DosFilePtr = std::unique_ptr<DosFile, DosFileCloser>;
