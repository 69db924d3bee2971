// Staged output files and the buffered text stream (see outfile.h).
#include "outfile.h"

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t BLOCK = 1 << 16;

std::vector<std::string>& pending()
{
    static std::vector<std::string> names;   // temporary DOS names not yet committed
    return names;
}

void remove_pending()
{
    for (const std::string& t : pending()) dos_remove(t);
    pending().clear();
}

void forget(const std::string& temp)
{
    auto& p = pending();
    p.erase(std::remove(p.begin(), p.end(), temp), p.end());
}

[[noreturn]] void write_failed(OutText& o)
{
    if (o.f) dos_fclose(o.f);
    // Cleared so that the destructor does not close the stream a second time.
    o.f = nullptr;
    discard(o.name);
    fatal_err("Error writing to file " + dos_host_path(o.name));
}

// One write per block, as a stream of the old system wrote its buffer.
void drain(OutText& o)
{
    // A buffer of 65,636 bytes goes out as 65,536 and then 100; an empty one writes nothing.
    for (std::size_t at = 0; at < o.buf.size(); at += BLOCK) {
        const std::size_t n = std::min(BLOCK, o.buf.size() - at);
        if (dos_fwrite(o.buf.data() + at, n, 1, o.f) != 1) write_failed(o);
    }
    o.buf.clear();
}

} // namespace

std::string temp_name(const std::string& dos_name)
{
    const std::size_t slash = dos_name.find_last_of("\\/:");
    const std::size_t dot = dos_name.find_last_of('.');
    // A dot before the last separator belongs to a directory: "\a.b\file" becomes "\a.b\file~",
    // not a name in another directory.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return dos_name + "~";
    return dos_name.substr(0, dot) + "~" + dos_name.substr(dot);
}

std::string stage(const std::string& dos_name)
{
    static bool hooked = false;
    if (!hooked) {
        std::atexit(remove_pending);
        hooked = true;
    }
    const std::string t = temp_name(dos_name);
    dos_remove(t);
    // Staging the same name again leaves one entry, not two.
    forget(t);
    pending().push_back(t);
    return t;
}

// Takes the final name and derives the temporary one again, so it must be the very name given to
// stage. The file must be closed by then, as close_text sees to.
void commit(const std::string& dos_name)
{
    const std::string t = temp_name(dos_name);
    if (dos_rename(t, dos_name) != 0) {
        discard(dos_name);
        fatal_err("Unable to rename " + dos_host_path(t) + " to " + dos_host_path(dos_name));
    }
    forget(t);
}

void discard(const std::string& dos_name)
{
    const std::string t = temp_name(dos_name);
    dos_remove(t);
    forget(t);
}

// Only closes: text still in the buffer is not written and nothing is committed, so a file is
// finished by close_text alone.
OutText::~OutText()
{
    if (f) dos_fclose(f);
}

void open_text(OutText& o, const std::string& dos_name)
{
    o.name = dos_name;
    o.buf.clear();
    // put drains only after adding, so the buffer can pass BLOCK by one piece; the 512 spare bytes
    // take a usual piece without a new allocation.
    o.buf.reserve(BLOCK + 512);
    o.f = dos_fopen(stage(dos_name), "wb");
    if (!o.f) {
        discard(dos_name);
        fatal_err("Unable to open file " + dos_host_path(dos_name));
    }
}

void put(OutText& o, std::string_view s)
{
    o.buf.append(s);
    if (o.buf.size() >= BLOCK) drain(o);
}

void put(OutText& o, char c)
{
    o.buf.push_back(c);
    if (o.buf.size() >= BLOCK) drain(o);
}

void put_num(OutText& o, double v)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char t[32];
    auto r = std::to_chars(t, t + sizeof t, v);
    put(o, std::string_view(t, r.ptr - t));
}

void put_int(OutText& o, long long v)
{
    char t[24];
    auto r = std::to_chars(t, t + sizeof t, v);
    put(o, std::string_view(t, r.ptr - t));
}

void close_text(OutText& o)
{
    drain(o);
    DosFile* f = o.f;
    // Cleared before the close, whose result ends the stream either way, so the destructor leaves
    // it alone.
    o.f = nullptr;
    // Closing can still fail on bytes the stream held back, so the rename waits for its result.
    if (dos_fclose(f) != 0) {
        discard(o.name);
        fatal_err("Error writing to file " + dos_host_path(o.name));
    }
    commit(o.name);
}

std::string num_text(double v)
{
    char t[32];
    auto r = std::to_chars(t, t + sizeof t, v);
    return std::string(t, r.ptr - t);
}
