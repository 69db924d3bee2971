#include "fuzz_kit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_set>
#include <unistd.h>

#include "context.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "fatal.h"
#include "pfile.h"
#include "tin.h"

namespace fs = std::filesystem;

// The link renames the suite's calls to dos_alloc and dos_free (by their
// mangled names) to the wrappers below, so that what a fatal end leaves
// behind can be found and freed.
extern "C" void* __real__Z9dos_allocm(std::size_t size);
extern "C" void __real__Z8dos_freePv(void* block);

namespace {

std::unordered_set<void*>& live()
{
    static std::unordered_set<void*> blocks;
    return blocks;
}

std::string root;

[[noreturn]] void throw_end(int code) { throw FatalEnd{code}; }

} // namespace

extern "C" void* __wrap__Z9dos_allocm(std::size_t size)
{
    void* p = __real__Z9dos_allocm(size);
    if (p) live().insert(p);
    return p;
}

extern "C" void __wrap__Z8dos_freePv(void* block)
{
    if (!block) return;
    live().erase(block);
    __real__Z8dos_freePv(block);
}

void fuzz_setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    // A memory file system where there is one: the targets open and close
    // a handful of files for every input.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    if (const char* t = std::getenv("FUZZ_TMPDIR"); t && *t) base = t;
    std::string tmpl = base + "/dtmfuzz.XXXXXX";
    char* p = ::mkdtemp(tmpl.data());
    if (!p) std::abort();
    root = p;
    fs::create_directories(root + "/qorv/data");
    ::setenv("DOS_ROOT", root.c_str(), 1);
    dos_reset_cwd();
    dos_set_exit_hook(throw_end);
    // The scratch root goes when the process ends normally.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(root, ec);
    });
}

const ProjectContext& fuzz_project()
{
    static const ProjectContext ctx = make_context("fz");
    return ctx;
}

std::string fuzz_host(const std::string& dosname) { return dos_host_path(dosname); }

void fuzz_write(const std::string& dosname, const uint8_t* data, std::size_t size)
{
    std::ofstream out(fuzz_host(dosname), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void fuzz_write(const std::string& dosname, const std::string& bytes)
{
    fuzz_write(dosname, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void fuzz_remove(const std::string& dosname)
{
    std::error_code ec;
    fs::remove(fuzz_host(dosname), ec);
}

int fuzz_last_code = -1;

int fuzz_run(void (*work)(const uint8_t*, std::size_t), const uint8_t* data, std::size_t size)
{
    fuzz_setup();
    int code = -1;
    try {
        work(data, size);
    } catch (const FatalEnd& e) {
        code = e.code;
    }
    close_alien_files();
    auto& blocks = live();
    for (void* b : blocks) __real__Z8dos_freePv(b);
    blocks.clear();
    fuzz_last_code = code;
    return code;
}

std::size_t fuzz_live_blocks() { return live().size(); }
