// dtmbuild with stand-in children: what each child is started with, when
// the merger runs, and every way a start or a child can fail.
#include "testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Pipeline {
    DosRoot root;
    std::string log;
    Pipeline()
    {
        log = root.host("children.log");
        install("facetgen");
        install("seamjoin");
    }
    void install(const std::string& name)
    {
        // The same binary goes under both names, and it picks its role from the name it was
        // started with.
        fs::copy_file(FAKE_CHILD, root.host("qorv/" + name), fs::copy_options::overwrite_existing);
        // The owner's execute bit is needed for the start; the tests of failing starts take it
        // away again.
        fs::permissions(root.host("qorv/" + name), fs::perms::owner_all);
    }
    RunResult run(const std::vector<std::string>& args, std::vector<std::string> env = {})
    {
        env.push_back("FAKE_LOG=" + log);
        return run_prog(bin_path("dtmbuild"), args, env);
    }
    // The first child to start creates the log, so no log means that no child ran.
    std::string children() const { return host_exists(log) ? read_text(log) : ""; }
    std::string status() const { return read_text(root.data("err.log")); }
};

TEST(Dtmbuild, BothChildrenGetTheProjectIdAndTheExtraArguments)
{
    Pipeline p;
    RunResult r = p.run({"ab", "x"}, {"FAKE_STRIPS=3"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(p.children(), "facetgen|\\qorv\\facetgen|ab|x\nseamjoin|\\qorv\\seamjoin|ab|x\n");
    EXPECT_EQ(p.status(), "1");
}

TEST(Dtmbuild, MergerRunsOnlyForMoreThanOneStrip)
{
    struct Case {
        std::vector<std::string> env;
        bool merger;
    } cases[] = {
        {{"FAKE_STRIPS=3"}, true},
        {{"FAKE_STRIPS=2"}, true},
        {{"FAKE_STRIPS=1"}, false},
        {{"FAKE_STRIPS=0"}, false},
        {{"FAKE_STRIPS=5", "FAKE_HEADER_BYTES=53"}, false},   // too short to hold the count
    };
    // The strip count takes the bytes 52 and 53 of the header, low byte first, so it needs 54
    // bytes. With 53 the 5 is there but its high byte is not, and the run still ends well, without
    // a merger.
    for (const Case& c : cases) {
        Pipeline p;
        RunResult r = p.run({"ab"}, c.env);
        EXPECT_EQ(r.code, 0) << c.env[0];
        std::string expect = "facetgen|\\qorv\\facetgen|ab\n";
        if (c.merger) expect += "seamjoin|\\qorv\\seamjoin|ab\n";
        EXPECT_EQ(p.children(), expect) << c.env[0];
        EXPECT_EQ(p.status(), "1");
    }
}

TEST(Dtmbuild, GeneratorFailingKeepsItsStatus)
{
    Pipeline p;
    RunResult r = p.run({"ab"}, {"FAKE_FG_CODE=1", "FAKE_FG_STATUS=-1\r\nUnable to open point data file\r\n"});
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("\nError executing TIN generator"), std::string::npos) << r.out;
    // The generator's own message stays in err.log, as it says more than the general line on
    // stdout.
    EXPECT_EQ(p.status(), "-1\r\nUnable to open point data file\r\n");
    EXPECT_EQ(p.children(), "facetgen|\\qorv\\facetgen|ab\n");
}

TEST(Dtmbuild, MergerEndingWithAnErrorReplacesItsStatus)
{
    Pipeline p;
    RunResult r = p.run({"ab"}, {"FAKE_STRIPS=2", "FAKE_SJ_CODE=1", "FAKE_SJ_STATUS=-1\r\nseamjoin's own\r\n"});
    EXPECT_EQ(r.code, 1);
    // Unlike the generator's, the merger's own message is replaced by a general one.
    EXPECT_EQ(p.status(), "-1\r\nError executing MERGE process\r\n");
}

// Starts that fail, forced through the platform: the merger's (second
// start) and the generator's (first start), by spawn error code.
TEST(Dtmbuild, SpawnErrorTable)
{
    // Code 5 stands for the codes without a text of their own: they fall back to the general
    // message, which differs between merger and generator.
    struct Case {
        int code;
        std::string merger, generator;
    } cases[] = {
        {2, "File of path name in spawn not found", "File of path name in spawn not found"},
        {7, "Argument list too big in spawn or env. space exceeded", "Argument list too big in spawn or env. space exceeded"},
        {8, "Invalid executable", "Invalid executable"},
        {12, "Not enough memory", "Not enough memory"},
        {22, "Modeflag invalid", "Modeflag invalid"},
        {5, "Error executing MERGE process", "Error executing TIN generator"},
    };
    for (const Case& c : cases) {
        Pipeline p;
        // The number after the comma picks the start that fails: "12,2" lets facetgen run and
        // fails seamjoin with code 12. Without it the first start fails.
        RunResult r = p.run({"ab"}, {"FAKE_STRIPS=2", "DOS_SPAWN_FAIL=" + std::to_string(c.code) + ",2"});
        EXPECT_EQ(r.code, 1) << c.code;
        EXPECT_EQ(p.status(), "-1\r\n" + c.merger + "\r\n");
        // The merger's start failed, so the generator alone is in the log.
        EXPECT_EQ(p.children(), "facetgen|\\qorv\\facetgen|ab\n");

        // A generator that cannot be started leaves no earlier "1" behind.
        Pipeline g;
        write_text(g.root.data("err.log"), "1");
        r = g.run({"ab"}, {"FAKE_STRIPS=2", "DOS_SPAWN_FAIL=" + std::to_string(c.code)});
        EXPECT_EQ(r.code, 1) << c.code;
        EXPECT_EQ(g.status(), "-1\r\n" + c.generator + "\r\n");
        EXPECT_EQ(g.children(), "");
    }
}

// The same codes from real host failures.
TEST(Dtmbuild, HostStartFailuresMapToSpawnCodes)
{
    {
        Pipeline p;
        fs::remove(p.root.host("qorv/seamjoin"));
        p.run({"ab"}, {"FAKE_STRIPS=2"});
        EXPECT_EQ(p.status(), "-1\r\nFile of path name in spawn not found\r\n");
    }
    {
        Pipeline p;
        // The file is there but has no execute bit, which must read as an invalid executable and
        // not as a missing file.
        fs::permissions(p.root.host("qorv/seamjoin"), fs::perms::owner_read | fs::perms::owner_write);
        p.run({"ab"}, {"FAKE_STRIPS=2"});
        EXPECT_EQ(p.status(), "-1\r\nInvalid executable\r\n");
    }
    {
        Pipeline p;
        // Here the execute bit is set and the content is no program; the message is the same.
        write_text(p.root.host("qorv/seamjoin"), "not a program\n");
        fs::permissions(p.root.host("qorv/seamjoin"), fs::perms::owner_all);
        p.run({"ab"}, {"FAKE_STRIPS=2"});
        EXPECT_EQ(p.status(), "-1\r\nInvalid executable\r\n");
    }
    {
        Pipeline p;
        fs::remove(p.root.host("qorv/facetgen"));
        RunResult r = p.run({"ab"}, {"FAKE_STRIPS=2"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(p.status(), "-1\r\nFile of path name in spawn not found\r\n");
    }
}

// dtmbuild leading a process group of its own, as on a console; once the
// waiting child is ready, Ctrl-C goes to the whole group or to the child
// alone. Returns dtmbuild's exit code, or 128 + the signal that ended it.
int run_interrupted(Pipeline& p, const std::vector<std::string>& env, bool whole_group)
{
    // The waiting child writes its process id into this file.
    const std::string ready = p.root.host("ready");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::signal(SIGINT, SIG_DFL);
        // putenv keeps a pointer to the string it is given instead of copying it. So all entries
        // are added before the first putenv, as a growing vector would move them, and the vector
        // lives until execl.
        std::vector<std::string> vars = env;
        vars.push_back("FAKE_LOG=" + p.log);
        vars.push_back("FAKE_READY=" + ready);
        for (auto& v : vars) ::putenv(v.data());
        ::freopen("/dev/null", "r", stdin);
        ::freopen("/dev/null", "w", stdout);
        const std::string prog = bin_path("dtmbuild");
        ::execl(prog.c_str(), prog.c_str(), "ab", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    // Parent and child both call setpgid, so the group exists before the signal is sent, whichever
    // of them runs first.
    pid_t child = 0;
    // Waits about 10 seconds at most, 2000 rounds of 5 ms.
    for (int i = 0; i < 2000 && child == 0; ++i) {
        // The child writes the file under another name and then renames it, so once it can be seen
        // it holds the whole number.
        if (host_exists(ready)) child = std::atoi(read_text(ready).c_str());
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(child, 0) << "the child never got ready";
    // A negative id sends the signal to the whole group, dtmbuild included. The check on child
    // matters, because kill with 0 would hit the test's own group.
    if (child > 0) ::kill(whole_group ? -pid : child, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ctrl-C while a child runs ends the run with the abort status, however the
// child took it: with its own handler, or ended by the signal before its
// handler was in place. An earlier run's "1" must not survive it.
TEST(Dtmbuild, CtrlCWhileAChildRunsEndsWithTheAbortStatus)
{
    struct Case {
        const char* child;
        bool catches;
        bool whole_group;
    } cases[] = {
        {"facetgen", true, true},   {"facetgen", false, true},  {"facetgen", true, false},
        {"facetgen", false, false}, {"seamjoin", true, true},   {"seamjoin", false, true},
        {"seamjoin", true, false},  {"seamjoin", false, false},
    };
    for (const Case& c : cases) {
        Pipeline p;
        // The "1" of an earlier run, which would pass for success if the abort left it in place.
        write_text(p.root.data("err.log"), "1");
        // Two strips, so that seamjoin is started at all in the cases that interrupt it.
        std::vector<std::string> env = {"FAKE_STRIPS=2", std::string("FAKE_WAIT=") + c.child};
        if (c.catches) env.push_back("FAKE_CATCH=1");
        const std::string what = std::string(c.child) + (c.catches ? " with" : " without") + " a handler, Ctrl-C to " +
                                 (c.whole_group ? "the group" : "the child");
        // An aborted run ends with 0, so it is err.log that tells it from a finished one.
        EXPECT_EQ(run_interrupted(p, env, c.whole_group), 0) << what;
        // Without a handler the child dies before writing any status, so dtmbuild has to write
        // this one.
        EXPECT_EQ(p.status(), "-1\r\nUser Abort") << what;
        std::string started = "facetgen|\\qorv\\facetgen|ab\n";
        if (std::string(c.child) == "seamjoin") started += "seamjoin|\\qorv\\seamjoin|ab\n";
        EXPECT_EQ(p.children(), started) << what;
    }
}

TEST(Dtmbuild, UsageAndMissingHeader)
{
    Pipeline p;
    RunResult r = p.run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(p.status(), "-1\r\nUsage --> dtmbuild <projid>\r\n");
    EXPECT_EQ(p.children(), "");

    // FAKE_STRIPS is not set, so the generator ends well but leaves no header to read the count
    // from.
    r = p.run({"ab"});   // facetgen writes no header
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(p.status(), "-1\r\nUnable to open file \\qorv\\data\\abmsh.dta\r\n");
}

TEST(Dtmbuild, ProjectIdThatWouldMoveAFileIsRefused)
{
    Pipeline p;
    // Put in front of "msh.dta", this id would lead out of the data folder, so it is refused
    // before any child starts.
    RunResult r = p.run({"..\\ab"}, {"FAKE_STRIPS=2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(p.children(), "");
    // rfind with position 0 tests for a prefix, so whatever follows in the message is left open.
    EXPECT_EQ(p.status().rfind("-1\r\nProject id holds a character not allowed in a file name", 0), 0u) << p.status();
}

} // namespace
