#include "command.h"
#include "dos_file.h"
#include "dos_path.h"
#include "screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

std::string lower(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s)
{
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_sep(char c) { return c == '\\' || c == '/'; }
bool has_wild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

std::vector<std::string> split_words(const std::string& line)
{
    std::vector<std::string> words;
    std::string w;
    for (char c : line) {
        if (is_blank(c)) {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

// Where a command's report goes: the redirection file, or standard output.
struct Report {
    DosFile* f = nullptr;
    void line(const std::string& text)
    {
        std::string s = text + "\n";
        if (f) dos_fputs(s.c_str(), f);
        else std::fputs(s.c_str(), stdout);
    }
    void count(int n)
    {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%9d file(s) copied", n);
        line(buf);
    }
};

// Drive of a DOS name: its letter, or 'C' (the current drive) when none is
// written; sets len to the length of the prefix.
char drive_of(const std::string& name, size_t& len)
{
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        len = 2;
        return static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    len = 0;
    return 'C';
}

// "" when the drive is usable, else DOS's message for it.
std::string drive_problem(const std::string& name)
{
    size_t len;
    char d = drive_of(name, len);
    if (d != 'A' && d != 'B' && d != 'C') return "Invalid drive";
    if (dos_drive_root(d).empty()) return std::string("Not ready reading drive ") + d;
    return "";
}

bool host_dir(const std::string& host)
{
    struct stat st;
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits "a:\zyl\*.dwg" into the directory as written ("a:\zyl\") and the
// last name ("*.dwg").
void split_dir(const std::string& name, std::string& dir, std::string& last)
{
    size_t len;
    drive_of(name, len);
    size_t cut = len;
    for (size_t i = len; i < name.size(); ++i)
        if (is_sep(name[i])) cut = i + 1;
    dir = name.substr(0, cut);
    last = name.substr(cut);
}

// A name inside a directory written as in the command ("", "a:", "\x\", "\x").
std::string in_dir(const std::string& dir, const std::string& name)
{
    if (dir.empty() || is_sep(dir.back()) || dir.back() == ':') return dir + name;
    return dir + "\\" + name;
}

void split_ext(const std::string& s, std::string& base, std::string& ext)
{
    size_t dot = s.rfind('.');
    if (dot == std::string::npos) {
        base = s;
        ext.clear();
    } else {
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
}

// One field of a pattern, as DOS matches it: '*' takes the rest of the field,
// '?' any one character or none at the field's end.
bool match_field(const std::string& pat, const std::string& s)
{
    size_t i = 0;
    for (; i < pat.size(); ++i) {
        char p = pat[i];
        if (p == '*') return true;
        if (p == '?') continue;
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(p)) != std::tolower(static_cast<unsigned char>(s[i])))
            return false;
    }
    if (s.size() <= pat.size()) return true;
    return false;
}

bool match_name(const std::string& pat, const std::string& name)
{
    std::string pb, pe, nb, ne;
    split_ext(pat, pb, pe);
    split_ext(name, nb, ne);
    return match_field(pb, nb) && match_field(pe, ne);
}

// The target name a renaming pattern ("*.old", "x?.*") gives a source name.
std::string apply_template(const std::string& pat, const std::string& name)
{
    std::string pb, pe, nb, ne;
    split_ext(pat, pb, pe);
    split_ext(name, nb, ne);
    auto fill = [](const std::string& p, const std::string& s) {
        std::string out;
        for (size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '*') {
                if (i < s.size()) out += s.substr(i);
                break;
            }
            if (p[i] == '?') {
                if (i < s.size()) out += s[i];
            } else {
                out += p[i];
            }
        }
        return out;
    };
    std::string b = fill(pb, nb), e = fill(pe, ne);
    return e.empty() ? b : b + "." + e;
}

// Host names that are no DOS names (hidden entries, names with a drive or
// directory separator in them) are never listed, so a name found on a disk
// cannot lead a copy elsewhere.
bool dos_like(const std::string& n)
{
    return !n.empty() && n[0] != '.' && n.find_first_of("\\:/") == std::string::npos;
}

struct Source {
    std::string host;   // host path of the file
    std::string name;   // its name, as on the disk
    std::string shown;  // as the report prints it
};

std::vector<Source> list_matches(const std::string& dirhost, const std::string& dir, const std::string& pat)
{
    std::vector<Source> out;
    DIR* d = ::opendir(dirhost.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (!dos_like(n) || !match_name(pat, n)) continue;
        std::string host = dirhost + (dirhost.back() == '/' ? "" : "/") + n;
        struct stat st;
        if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({host, n, upper(in_dir(dir, n))});
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return lower(a.name) < lower(b.name); });
    return out;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

enum class Put { ok, no_source, no_target, disk_full };

// Appends the source's bytes to an open target; every write goes through
// the platform's streams, so a full disk can be injected here.
Put pour(const std::string& srchost, DosFile* out)
{
    std::FILE* in = std::fopen(srchost.c_str(), "rb");
    if (!in) return Put::no_source;
    char buf[16384];
    size_t n;
    Put r = Put::ok;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        if (dos_fwrite(buf, 1, n, out) != n) {
            r = Put::disk_full;
            break;
        }
    }
    if (r == Put::ok && std::ferror(in)) r = Put::no_source;
    std::fclose(in);
    return r;
}

// Writes one target file; a target that could not be completed is removed.
Put put_file(const std::string& srchost, const std::string& target)
{
    DosFile* out = dos_fopen(target, "wb");
    if (!out) return Put::no_target;
    Put r = pour(srchost, out);
    if (dos_fclose(out) != 0 && r == Put::ok) r = Put::disk_full;
    if (r != Put::ok) dos_remove(target);
    return r;
}

// DOS's report line for a copy that did not complete; nullptr for one that did.
const char* put_message(Put r)
{
    switch (r) {
    case Put::disk_full: return "Insufficient disk space";
    case Put::no_target: return "File creation error";
    case Put::no_source: return "Read error";
    case Put::ok: break;
    }
    return nullptr;
}

// A copy that copies nothing: its message, then the count of none.
void refuse(Report& rep, const std::string& message)
{
    rep.line(message);
    rep.count(0);
}

// The file names of a copy command, its switches checked; false (after the
// report) when the command is refused as written.
bool copy_names(const std::vector<std::string>& args, Report& rep, std::vector<std::string>& names)
{
    for (const auto& a : args) {
        if (a[0] == '/') {
            std::string sw = lower(a);
            if (sw != "/a" && sw != "/b" && sw != "/v") {
                rep.line("Invalid switch - " + upper(a));
                return false;
            }
            continue;
        }
        names.push_back(a);
    }
    if (names.empty()) {
        rep.line("Required parameter missing");
        return false;
    }
    if (names.size() > 2) {
        rep.line("Too many parameters - " + upper(names[2]));
        return false;
    }
    return true;
}

// Where the files go: a directory under their own names or a renaming
// pattern (pat), or one file that receives them all.
struct Target {
    std::string dir;
    std::string pat = "*.*";
    bool one_file = false;
    std::string file;
};

Target target_of(const std::vector<std::string>& names)
{
    Target t;
    if (names.size() < 2) return t;
    const std::string& name = names[1];
    std::string last;
    split_dir(name, t.dir, last);
    if (last.empty() || (!has_wild(last) && host_dir(dos_host_path(name)))) {
        t.dir = name;
    } else if (has_wild(last)) {
        t.pat = last;
    } else {
        t.one_file = true;
        t.file = name;
    }
    return t;
}

// Every source, one after the other, into one file.
void copy_joined(const std::vector<Source>& srcs, bool listing, const std::string& file, Report& rep)
{
    std::string thost = dos_host_path(file);
    for (const auto& s : srcs)
        if (same_file(s.host, thost)) return refuse(rep, "File cannot be copied onto itself");
    DosFile* out = dos_fopen(file, "wb");
    if (!out) return refuse(rep, "File creation error");
    Put r = Put::ok;
    for (const auto& s : srcs) {
        if (listing) rep.line(s.shown);
        r = pour(s.host, out);
        if (r != Put::ok) break;
    }
    if (dos_fclose(out) != 0 && r == Put::ok) r = Put::disk_full;
    if (r != Put::ok) dos_remove(file);
    if (const char* m = put_message(r)) rep.line(m);
    rep.count(r == Put::ok ? 1 : 0);
}

// Each source into its own file of the target directory; a full disk stops
// the copy, any other failure passes on to the next source.
void copy_each(const std::vector<Source>& srcs, bool listing, const Target& t, Report& rep)
{
    if (!host_dir(dos_host_path(t.dir))) return refuse(rep, "Invalid directory");
    int copied = 0;
    for (const auto& s : srcs) {
        if (listing) rep.line(s.shown);
        std::string tname = lower(apply_template(t.pat, s.name));
        if (!dos_like(tname)) {
            rep.line("File creation error");
            continue;
        }
        std::string target = in_dir(t.dir, tname);
        if (same_file(s.host, dos_host_path(target))) {
            rep.line("File cannot be copied onto itself");
            continue;
        }
        Put r = put_file(s.host, target);
        if (const char* m = put_message(r)) rep.line(m);
        if (r == Put::disk_full) break;
        if (r == Put::ok) ++copied;
    }
    rep.count(copied);
}

void copy_cmd(const std::vector<std::string>& args, Report& rep)
{
    std::vector<std::string> names;
    if (!copy_names(args, rep, names)) return;

    const std::string& src = names[0];
    std::string problem = drive_problem(src);
    if (problem.empty() && names.size() > 1) problem = drive_problem(names[1]);
    if (!problem.empty()) return refuse(rep, problem);

    std::string sdir, pat;
    split_dir(src, sdir, pat);
    bool listing = has_wild(pat);
    // A bare drive or directory stands for all of its files.
    if (!listing && (pat.empty() || host_dir(dos_host_path(src)))) {
        if (!pat.empty()) sdir = in_dir(src, "");
        pat = "*.*";
        listing = true;
    }
    std::vector<Source> srcs = list_matches(dos_host_path(sdir), sdir, pat);
    if (srcs.empty()) return refuse(rep, "File not found - " + upper(src));

    Target t = target_of(names);
    if (t.one_file) copy_joined(srcs, listing, t.file, rep);
    else copy_each(srcs, listing, t, rep);
}

} // namespace

int run_command(const std::string& cmdline)
{
    std::vector<std::string> words = split_words(cmdline);
    std::vector<std::string> args;
    std::string redir;
    bool append = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w[0] == '>') {
            append = w.size() > 1 && w[1] == '>';
            redir = w.substr(append ? 2 : 1);
            if (redir.empty() && i + 1 < words.size()) redir = words[++i];
            continue;
        }
        args.push_back(w);
    }
    if (args.empty()) return -1;

    Report rep;
    if (!redir.empty()) {
        rep.f = dos_fopen(redir, append ? "a" : "w");
        if (!rep.f) {
            std::fflush(stdout);
            std::fputs("File creation error\n", stderr);
            return -1;
        }
    }
    std::string cmd = lower(args[0]);
    args.erase(args.begin());
    int rc = 0;
    if (cmd == "cls") {
        scr_cls();
    } else if (cmd == "copy") {
        copy_cmd(args, rep);
    } else {
        rep.line("Bad command or file name");
        rc = -1;
    }
    if (rep.f) dos_fclose(rep.f);
    else std::fflush(stdout);
    return rc;
}
