#include "dos_file.h"
#include "dos_inject.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "reclaim.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A plain record from the platform heap (zero-filled).
struct DosFile {
    FILE* fp;               // the host stream, buffered by the C library
    bool text;              // CR LF line ends
    char* line;             // dos_fgetline's buffer (getline's, malloc'd)
    std::size_t line_cap;
};

static thread_local FailCounter write_counter{"DOS_FAIL_WRITE"};

// Opening an existing file for writing truncates it, and truncating gives
// its space back on this thread (reclaim.h). A plain file of this user with
// one name is written anew under a name no DOS name can be (it has two
// dots) and put in its place, the old one held until the closing thread
// lets go of it: the caller sees what truncating gives, an empty file of
// that name. Anything else, or a step that fails, is opened as it always
// was (nullptr then means "open it plainly").
static FILE* open_anew(const std::string& host, const std::string& hmode)
{
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size == 0 ||
        st.st_uid != ::geteuid() || ::access(host.c_str(), W_OK) != 0)
        return nullptr;
    static std::atomic<unsigned> serial{0};
    const std::string fresh = host + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    // A Ctrl-C between the new file and its rename would leave it behind.
    sigset_t intr, saved;
    sigemptyset(&intr);
    sigaddset(&intr, SIGINT);
    pthread_sigmask(SIG_BLOCK, &intr, &saved);
    FILE* fp = std::fopen(fresh.c_str(), (hmode + "x").c_str());
    if (fp) {
        (void)::fchmod(fileno(fp), st.st_mode & 07777);
        if (reclaim_after(host, [&] { return ::rename(fresh.c_str(), host.c_str()) == 0 ? 0 : -1; }) != 0) {
            std::fclose(fp);
            ::unlink(fresh.c_str());
            fp = nullptr;
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return fp;
}

void inject_write_fail(long n, bool persist) { arm(write_counter, n, persist); }
long write_calls() { return write_counter.calls; }

DosFile* dos_fopen(const std::string& dosname, const char* mode)
{
    std::string host = dos_host_path(dosname);
    if (host.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    std::string hmode;
    bool text = true;
    for (const char* m = mode; *m; ++m) {
        if (*m == 'b') text = false;
        else if (*m != 't') hmode += *m;
    }
    hmode += 'b';
    FILE* fp = hmode[0] == 'w' ? open_anew(host, hmode) : nullptr;
    if (!fp) fp = std::fopen(host.c_str(), hmode.c_str());
    if (!fp) return nullptr;
    // The host lets a directory be opened for reading; DOS does not, and a
    // reader would take its failed reads for an empty file.
    struct stat st;
    if (::fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(fp);
        errno = EISDIR;
        return nullptr;
    }
    auto* f = static_cast<DosFile*>(dos_alloc_quiet(sizeof(DosFile)));
    if (!f) {
        std::fclose(fp);
        errno = ENOMEM;
        return nullptr;
    }
    f->fp = fp;
    f->text = text;
    return f;
}

int dos_chsize(DosFile* f, long size)
{
    if (!f || size < 0 || std::fflush(f->fp) != 0) return -1;
    return ::ftruncate(fileno(f->fp), static_cast<off_t>(size)) == 0 ? 0 : -1;
}

int dos_fclose(DosFile* f)
{
    if (!f) return EOF;
    int r = std::fclose(f->fp);
    std::free(f->line);
    dos_free(f);
    return r;
}

// Hands len bytes to the stream's buffer, which flushes as it fills.
static std::size_t put_raw(FILE* fp, const char* p, std::size_t len) { return std::fwrite(p, 1, len, fp); }

// One write call: the item bytes, translated in text mode. An injected
// failure writes nothing of the item, as a full disk would refuse it.
static bool put_bytes(DosFile* f, const char* p, std::size_t len)
{
    if (fail_now(write_counter)) {
        errno = ENOSPC;
        return false;
    }
    if (!f->text) return put_raw(f->fp, p, len) == len;
    std::size_t start = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (p[i] == '\n') {
            if (i > start && put_raw(f->fp, p + start, i - start) != i - start) return false;
            if (put_raw(f->fp, "\r\n", 2) != 2) return false;
            start = i + 1;
        }
    }
    return start >= len || put_raw(f->fp, p + start, len - start) == len - start;
}

bool dos_write_note_file(const std::string& dosname, const std::string& text)
{
    DosFile* f = dos_fopen(dosname, "w");
    if (!f) return false;
    bool ok = true;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size() && ok; ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        ok = put_raw(f->fp, text.data() + start, i - start) == i - start;
        if (ok && i < text.size()) ok = put_raw(f->fp, "\r\n", 2) == 2;
        start = i + 1;
    }
    return dos_fclose(f) == 0 && ok;
}

std::size_t dos_fwrite(const void* buf, std::size_t size, std::size_t n, DosFile* f)
{
    if (!f || size == 0 || n == 0) return 0;
    const char* p = static_cast<const char*>(buf);
    if (!f->text) {
        if (fail_now(write_counter)) {
            errno = ENOSPC;
            return 0;
        }
        return put_raw(f->fp, p, size * n) / size;
    }
    return put_bytes(f, p, size * n) ? n : 0;
}

bool dos_fwrite_items(const void* buf, std::size_t len, long items, DosFile* f)
{
    if (!f) return false;
    for (long i = 0; i < items; ++i) {
        if (fail_now(write_counter)) {
            errno = ENOSPC;
            return false;
        }
        // Unarmed, the rest only count.
        if (write_counter.fail_at <= 0) {
            write_counter.calls += items - i - 1;
            break;
        }
    }
    return len == 0 || put_raw(f->fp, static_cast<const char*>(buf), len) == len;
}

std::size_t dos_fwrite_each(const void* buf, const std::size_t* sizes, std::size_t n_sizes, std::size_t items,
                            DosFile* f)
{
    if (!f || items == 0 || n_sizes == 0) return 0;
    // The items that go before the injected failure, if one falls among them.
    std::size_t good = items;
    for (std::size_t i = 0; i < items; ++i) {
        if (fail_now(write_counter)) {
            errno = ENOSPC;
            good = i;
            break;
        }
        // Unarmed, the rest only count.
        if (write_counter.fail_at <= 0) {
            write_counter.calls += static_cast<long>(items - i - 1);
            break;
        }
    }
    // Whole rounds of the sizes, then the part of a round.
    std::size_t round = 0, len = 0;
    for (std::size_t k = 0; k < n_sizes; ++k) round += sizes[k];
    len = good / n_sizes * round;
    for (std::size_t k = 0; k < good % n_sizes; ++k) len += sizes[k];
    const std::size_t put = len == 0 ? 0 : put_raw(f->fp, static_cast<const char*>(buf), len);
    if (put == len) return good;
    // A short write on the host: the items it holds whole.
    std::size_t n = 0;
    for (std::size_t at = 0; n < good && at + sizes[n % n_sizes] <= put; ++n) at += sizes[n % n_sizes];
    return n;
}

int dos_vfprintf(DosFile* f, const char* fmt, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    char small[512];
    int len = std::vsnprintf(small, sizeof small, fmt, ap);
    if (len < 0) {
        va_end(ap2);
        return -1;
    }
    std::vector<char> big;
    const char* text = small;
    if (static_cast<std::size_t>(len) >= sizeof small) {
        big.resize(static_cast<std::size_t>(len) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, ap2);
        text = big.data();
    }
    va_end(ap2);
    return put_bytes(f, text, static_cast<std::size_t>(len)) ? len : -1;
}

int dos_fprintf(DosFile* f, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = dos_vfprintf(f, fmt, ap);
    va_end(ap);
    return r;
}

int dos_fputs(const char* s, DosFile* f)
{
    return put_bytes(f, s, std::strlen(s)) ? 1 : EOF;
}

int dos_fputc(int c, DosFile* f)
{
    char ch = static_cast<char>(c);
    return put_bytes(f, &ch, 1) ? (c & 0xff) : EOF;
}

int dos_fgetc(DosFile* f)
{
    int c = getc_unlocked(f->fp);
    if (c == '\r' && f->text) {
        int d = getc_unlocked(f->fp);
        if (d == '\n') return '\n';
        if (d != EOF) ungetc(d, f->fp);
    }
    return c;
}

char* dos_fgets(char* buf, int n, DosFile* f)
{
    if (n <= 0) return nullptr;
    int i = 0;
    while (i < n - 1) {
        int c = dos_fgetc(f);
        if (c == EOF) break;
        buf[i++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (i == 0) return nullptr;
    buf[i] = '\0';
    return buf;
}

long dos_fgetline(DosFile* f, const char** text)
{
    ssize_t n = ::getline(&f->line, &f->line_cap, f->fp);
    *text = f->line;
    if (n <= 0) return -1;
    // Only the CR right before the line end belongs to it: a CR elsewhere
    // is a character of the line, as dos_fgetc reads it.
    if (f->line[n - 1] == '\n') {
        --n;
        if (f->text && n > 0 && f->line[n - 1] == '\r') --n;
    }
    return static_cast<long>(n);
}

std::size_t dos_fread(void* buf, std::size_t size, std::size_t n, DosFile* f)
{
    if (!f || size == 0) return 0;
    if (!f->text) return std::fread(buf, size, n, f->fp);
    char* p = static_cast<char*>(buf);
    std::size_t got = 0, total = size * n;
    while (got < total) {
        int c = dos_fgetc(f);
        if (c == EOF) break;
        p[got++] = static_cast<char>(c);
    }
    return got / size;
}

int dos_fseek(DosFile* f, long offset, int whence) { return std::fseek(f->fp, offset, whence); }
long dos_ftell(DosFile* f) { return std::ftell(f->fp); }
int dos_feof(DosFile* f) { return std::feof(f->fp); }
int dos_fflush(DosFile* f) { return std::fflush(f->fp); }
int dos_fileno(DosFile* f) { return fileno(f->fp); }

bool dos_read_file(const std::string& dosname, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    DosFile* f = dos_fopen(dosname, "rb");
    if (!f) return false;
    // Sized from the file's length and read in one call: a drawing of ten
    // megabytes grown block by block is copied over and over. The length is
    // only a hint; a file that grows or shrinks meanwhile is read to its end.
    long len = -1;
    if (!f->text && dos_fseek(f, 0, SEEK_END) == 0) len = dos_ftell(f);
    if (dos_fseek(f, 0, SEEK_SET) != 0) len = -1;
    std::size_t have = 0;
    bytes.resize(len > 0 ? static_cast<std::size_t>(len) + 1 : std::size_t{1} << 16);
    for (;;) {
        const std::size_t got = dos_fread(bytes.data() + have, 1, bytes.size() - have, f);
        have += got;
        if (got == 0 || have < bytes.size()) {
            if (got == 0) break;
            continue;
        }
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(have);
    dos_fclose(f);
    return true;
}

std::string dos_file_stamp(const std::string& dosname)
{
    std::string host = dos_host_path(dosname);
    struct stat st;
    if (host.empty() || ::stat(host.c_str(), &st) != 0) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

bool dos_set_handle_count(int n)
{
    struct rlimit lim;
    if (n < 0 || ::getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
    // Room for the streams the program holds besides these.
    const rlim_t want = static_cast<rlim_t>(n) + 64;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < want) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max == RLIM_INFINITY ? want : std::min(want, lim.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    const bool room = lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= want;
    // The host grows its table of handles by doubling as they are taken,
    // and in a process of several threads each growth waits for every
    // processor to pass a quiet point (some 20 ms each here): the table is
    // grown to its size at once, by taking the highest handle wanted.
    if (room) {
        const int probe = ::open("/", O_RDONLY | O_CLOEXEC);
        if (probe >= 0) {
            const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(want) - 1);
            if (high >= 0) ::close(high);
            ::close(probe);
        }
    }
    return room;
}
