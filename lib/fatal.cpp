#include "fatal.h"

#include "dos_file.h"
#include "dos_sys.h"
#include "runlog.h"

#include <atomic>
#include <cstdio>


namespace {
// Written as text mode stores it, for the handler's raw write.
const char ABORT_BYTES[] = "-1\r\nUser Abort";

void write_status(const std::string& message)
{
    std::string text = "-1\n";
    text += message;
    text += "\n";
    if (DosFile* f = dos_fopen(ERR_LOG, "w")) {
        dos_fputs(text.c_str(), f);
        dos_fclose(f);
    }
}
} // namespace

void put_fatal_status(const std::string& message) { write_status(message); }

bool abort_status()
{
    std::string status;
    if (DosFilePtr f{dos_fopen(ERR_LOG, "rb")}) {
        char buf[32];
        status.assign(buf, dos_fread(buf, 1, sizeof buf, f.get()));
    }
    return status == ABORT_BYTES;
}

void set_alloc_strategy(int strategy)
{
    if (dos_set_alloc_strategy(strategy) != 0) fatal_err("Unable to set memory allocation strategy");
}

void init_prog()
{
    dos_prepare_break_file(ERR_LOG, ABORT_BYTES);
    // end_prog's own failure, as fatal_err shows it, for an abort whose
    // status cannot be written.
    dos_prepare_break_failure("\n FATAL ERROR: Unable to open error file\n Press RETURN to continue....\n", 1);
    if (dos_on_break(on_break) != 0) fatal_err("Unable to set interrupt");
    set_alloc_strategy(1);
}

namespace {
thread_local StopHook stop_hook = nullptr;
} // namespace

void set_stop_hook(StopHook hook) { stop_hook = hook; }

namespace {
std::atomic<void (*)()> fatal_cleanup{nullptr};

void run_fatal_cleanup()
{
    if (void (*cleanup)() = fatal_cleanup.exchange(nullptr)) cleanup();
}
} // namespace

void set_fatal_cleanup(void (*cleanup)()) { fatal_cleanup = cleanup; }

void fatal_err(const std::string& message)
{
    if (stop_hook) stop_hook(message, 1, true);
    run_fatal_cleanup();
    dos_system("CLS");
    std::printf("\n FATAL ERROR: %s", message.c_str());
    write_status(message);
    std::printf("\n Press RETURN to continue....\n");
    dos_wait_return();
    log_end(false, message);
    dos_exit(1);
}

namespace {

[[noreturn]] void end_with(const char* status)
{
    DosFile* f = dos_fopen(ERR_LOG, "w");
    if (!f) fatal_err("Unable to open error file");
    bool ok = dos_fputs(status, f) >= 0;
    ok = dos_fclose(f) == 0 && ok;
    if (!ok) fatal_err("Unable to write error file");
    set_alloc_strategy(0);
    dos_system("CLS");
    log_end(true, "");
    dos_exit(0);
}

} // namespace

void end_prog() { end_with("1"); }

void end_aborted() { end_with("-1\nUser Abort"); }

void on_break(int)
{
    // Runs in place of whatever was interrupted, perhaps inside the heap or
    // stdio: only the prepared raw write and _exit are safe here.
    dos_ignore_break();
    dos_break_exit(0);
}

void lib_stop(const std::string& what, int code)
{
    if (stop_hook) stop_hook(what, code, false);
    run_fatal_cleanup();
    write_status(what);
    log_end(false, what);
    dos_exit(code);
}
