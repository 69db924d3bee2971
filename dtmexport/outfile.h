// Output files that appear under their final name only when complete.
//
// Every file dtmexport makes is written under a temporary name beside its
// final one (the final name with "~" before the extension, so a library that
// goes by the extension still knows the kind) and renamed over the final
// name once it is whole. A temporary name still pending when the program
// ends (a fatal error) is removed, so a failed run leaves neither a
// half-written file under a final name nor a stray temporary one; an
// earlier complete file under the final name stays until it is replaced.
//
// OutText streams a text file through a buffer of its own: the bytes go to
// the stream in large blocks, every write checked.
#pragma once
#include <string>
#include <string_view>

struct DosFile;

// "\qorv\data\demotin.xml" -> "\qorv\data\demotin~.xml". Cannot fail.
std::string temp_name(const std::string& dos_name);

// Marks the temporary name of dos_name as pending (removed at exit unless
// committed) and removes any file left under it. Returns the temporary name.
std::string stage(const std::string& dos_name);

// Renames the staged temporary file over dos_name. Ends through fatal_err
// with "Unable to rename <temp> to <name>" when the rename fails.
void commit(const std::string& dos_name);

// Removes the staged temporary file of dos_name now. Cannot fail.
void discard(const std::string& dos_name);

struct OutText {
    std::string name;   // the final DOS name
    DosFile* f = nullptr;
    std::string buf;

    OutText() = default;
    OutText(const OutText&) = delete;
    OutText& operator=(const OutText&) = delete;
    ~OutText();
};

// Stages dos_name and opens its temporary file for writing (binary: the
// lines end in "\n" alone, as the host's tools expect). Ends through
// fatal_err with "Unable to open file <name>".
void open_text(OutText& o, const std::string& dos_name);

void put(OutText& o, std::string_view s);
void put(OutText& o, char c);
// The shortest text that reads back as exactly v.
void put_num(OutText& o, double v);
void put_int(OutText& o, long long v);

// Writes what is buffered, closes and commits. Ends through fatal_err with
// "Error writing to file <name>" when a write or the close fails.
void close_text(OutText& o);

// The shortest text of v that reads back as exactly v. Cannot fail.
std::string num_text(double v);
