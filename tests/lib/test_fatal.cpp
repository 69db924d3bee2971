// How a run ends: err.log byte for byte, the exit code, Ctrl-C, and the
// library stops that now leave the fatal status.
#include <fstream>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lib_tests.h"

TEST(ExitStatus, EachOutcomeLeavesItsBytesAndCode)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string log;
        std::string shown;   // part of standard output
    } cases[] = {
        {{"end"}, 0, "1", ""},
        {{"fatal", "Unable to open point data file"}, 1, "-1\r\nUnable to open point data file\r\n",
         "\n FATAL ERROR: Unable to open point data file\n Press RETURN to continue....\n"},
        {{"fatal", "\n FATAL: Memory allocation error"}, 1, "-1\r\n\r\n FATAL: Memory allocation error\r\n",
         "\n FATAL ERROR: \n FATAL: Memory allocation error"},
        {{"end_strategy_fail"}, 1, "-1\r\nUnable to set memory allocation strategy\r\n",
         "FATAL ERROR: Unable to set memory allocation strategy"},
    };
    for (const Case& c : cases) {
        DosRoot root;
        write_text(root.data("err.log"), "stale");
        RunResult r = probe(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        EXPECT_EQ(err_log(root), c.log) << c.args[0];
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args[0] << ": " << r.out;
    }
}

TEST(ExitStatus, StartFailsWhenTheStrategyCannotBeSet)
{
    DosRoot root;
    RunResult r = probe({"end"}, {"DOS_FAIL_STRATEGY=1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nUnable to set memory allocation strategy\r\n");
}

TEST(ExitStatus, WithoutADataDirectoryNoStatusIsWrittenAndTheCodeIsOne)
{
    DosRoot root;
    std::filesystem::remove_all(root.host("qorv"));
    RunResult r = probe({"end"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Unable to open error file"), std::string::npos);
    EXPECT_FALSE(host_exists(root.data("err.log")));

    r = probe({"fatal", "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("FATAL ERROR: x"), std::string::npos);
}

// Runs the probe's wait, sends Ctrl-C once it is ready (after prepare has
// run) and returns the exit code; standard output goes to out_file.
int interrupt_probe(const DosRoot& root, const std::string& out_file, void (*prepare)(const DosRoot&))
{
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::execl(LIB_PROBE, LIB_PROBE, "wait", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool ready = false;
    for (int i = 0; i < 1000 && !ready; ++i) {
        ready = host_exists(root.data("ready"));
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ready) prepare(root);
    ::kill(pid, ready ? SIGINT : SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!ready || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ExitStatus, CtrlCLeavesUserAbortAndCodeZero)
{
    DosRoot root;
    write_text(root.data("err.log"), "1");
    EXPECT_EQ(interrupt_probe(root, root.host("out"), [](const DosRoot&) {}), 0);
    EXPECT_EQ(err_log(root), "-1\r\nUser Abort");
}

// The abort ends through end_prog, whose err.log that cannot be opened is
// fatal: no status, the message shown, exit code 1 rather than a success.
TEST(ExitStatus, CtrlCWithAnErrorFileThatCannotBeMadeIsNoSuccess)
{
    DosRoot root;
    int code = interrupt_probe(root, root.host("out"), [](const DosRoot& r) {
        std::filesystem::create_directories(r.data("err.log"));
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(read_text(root.host("out")).find("\n FATAL ERROR: Unable to open error file\n Press RETURN to continue"),
              std::string::npos);
}

// The assertion a list check of the named function reports: the check's
// own line of the list module, found in its source.
static std::string list_check(const std::string& function, const std::string& expr)
{
    std::ifstream in(source_path("lib/list.cpp"));
    std::string line;
    bool inside = false;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.rfind("void " + function + "(", 0) == 0) inside = true;
        else if (inside && line.find("list_assert(\"" + expr + "\")") != std::string::npos)
            return "Assertion failed: " + expr + ", file list.cpp, line " + std::to_string(n);
    }
    ADD_FAILURE() << "no check of " << expr << " in " << function;
    return "";
}

// The old library ended these without a status (or with code 0), so the
// front end read an earlier run's "1" as success.
TEST(LibraryStops, WriteTheFatalStatusAndEndNonZero)
{
    struct Case {
        std::vector<std::string> args;
        std::string fail_alloc;
        int code;
        std::string status;   // second line of err.log
        std::string printed;  // on the error output
    } cases[] = {
        {{"crt_lol", "32768"}, "", 1, "insufficient free memory for mesh",
         "\n FATAL ERROR: insufficient free memory for mesh: "},
        {{"crt_lol", "5"}, "1", 1, "insufficient free memory for mesh", "insufficient free memory for mesh"},
        {{"crt_lol", "5"}, "2", 1, "insufficient free memory for mesh", "insufficient free memory for mesh"},
        {{"new_dlist"}, "1", 3, "Out of RAM", "\n FATAL ERROR: Out of RAM: "},
        {{"insbyang", "tail"}, "1", 1, "memory allocation: app_dbly, insbyang",
         "\n FATAL ERROR: memory allocation: app_dbly, insbyang: "},
        {{"broken", "clear_list"}, "", 3, list_check("clear_list", "first"), list_check("clear_list", "first") + "\n"},
        {{"broken", "clear_dlist"}, "", 3, list_check("clear_dlist", "last"), list_check("clear_dlist", "last")},
        {{"broken", "free_cells"}, "", 3, list_check("free_cells", "first"), list_check("free_cells", "first")},
        {{"broken", "free_cells_null"}, "", 3, list_check("free_cells", "list"), list_check("free_cells", "list")},
        {{"broken", "free_mesh"}, "", 3, list_check("free_mesh", "cl"), list_check("free_mesh", "cl")},
    };
    for (const Case& c : cases) {
        DosRoot root;
        write_text(root.data("err.log"), "1");
        std::vector<std::string> env;
        if (!c.fail_alloc.empty()) env.push_back("PROBE_FAIL_ALLOC=" + c.fail_alloc);
        RunResult r = probe(c.args, env);
        std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.code, c.code) << what;
        EXPECT_EQ(err_log(root), "-1\r\n" + c.status + "\r\n") << what;
        EXPECT_NE(r.err.find(c.printed), std::string::npos) << what << ": " << r.err;
        if (c.code == 3) {
            EXPECT_NE(r.err.find("Abnormal program termination"), std::string::npos) << what;
        }
    }
}
