// The installer: its arguments, its exact screen output and full runs from a
// scratch floppy onto a scratch drive.
#include "dos_path.h"
#include "floppy.h"
#include "installer.h"
#include "screen.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

// A string literal with its embedded NULs.
template <std::size_t N>
std::string lit(const char (&s)[N])
{
    // The length is given explicitly, so the embedded NULs stay in and only the closing one is
    // left out.
    return std::string(s, N - 1);
}

// Both refusals begin with a newline and end without one; the tests compare the whole output, so
// either detail matters.
const std::string usage = "\nERROR: Usage --> <sourcedrive>install <sourcedrive>";
const std::string not_floppy = "\nThe source drive must be a floppy drive A or B.";

const std::string banner =
    "\n*****************************************************************"
    "\n*                                                               *"
    "\n*                 ZYL QORV (DTM) VERSION 9.0                    *"
    "\n*                                                               *"
    "\n*                                                               *"
    "\n*****************************************************************"
    "\n\n\n";

const std::string steps =
    "\nCreating the needed directories."
    "\nCopying Lisp files to \\zyl\\dtm"
    "\nCopying Lisp files to \\zyl\\cogo"
    "\nCopying new Blocks to \\acad\\blocks"
    "\nCopying Support files to \\acad"
    "\nCopying new Executables to \\acad\\zyl"
    "\nCopying new QORV Executables to \\qorv";

const std::string closing =
    "\n*****************************************************************"
    "\n*                                                               *"
    "\n*                     INSTALLATION                              *"
    "\n*                                                               *"
    "\n*                          IS                                   *"
    "\n*                                                               *"
    "\n*                       COMPLETE                                *"
    "\n*                                                               *"
    "\n*                                                               *"
    "\n*****************************************************************";

// The complete output of a run that gets past its arguments. It is the same whether files were
// found or not, because the copy reports go to \zyl\zyl.tmp and not to the screen.
const std::string full_run = banner + steps + closing;

// The tree the installer makes (DosRoot brings \qorv\data along).
const std::vector<std::string> bare_tree = {
    "acad/", "acad/blocks/", "acad/zyl/", "acad/zyl/points/", "qorv/", "qorv/acad/",
    "qorv/data/", "zyl/", "zyl/cogo/", "zyl/dtm/", "zyl/zyl.tmp"};

// A distribution floppy with a few files in every source folder, some of
// them with bytes a text copy would change.
void fill_floppy(const Floppy& f, const std::vector<std::string>& skip = {})
{
    // The readme.txt has no entry in landing, so a run that copies more than the drawings from
    // \zyl shows up as an extra file in the tree. The literal "\x7f" is kept apart from "ELF"
    // because E is a hex digit and would be read as part of the escape.
    const std::pair<const char*, std::string> files[] = {
        {"zyl/dtm/dtm.lsp", lit("(defun c:dtm ()\r\n\0\x1a)")},
        {"zyl/dtm/dtm.mnu", "***MENU\n"},
        {"zyl/cogo/cogo.lsp", "(defun c:cogo ())"},
        {"zyl/site.dwg", lit("AC1009\0\x01\x02")},
        {"zyl/plan.dwg", "AC1009plan"},
        {"zyl/readme.txt", "not for the hard disk"},
        {"acad/blocks/tree.dwg", "tree"},
        {"acad/blocks/mh.dwg", "manhole"},
        {"acad/acad.lsp", "(load \"dtm\")"},
        {"acad/acad.pgp", "DTM,dtmbuild,0,Project id: ,4\r\n"},
        {"acad/acad.mnu", "***POP1"},
        {"acad/zyl/tinview.exe", lit("MZ\x90\0\x03")},
        {"qorv/facetgen", "\x7f" "ELF facetgen"},
        {"qorv/dtmbuild", "\x7f" "ELF dtmbuild"},
    };
    for (const auto& [name, bytes] : files) {
        // An entry of skip leaves out each file whose path starts with it: "qorv/" drops both
        // facetgen and dtmbuild. The folder is then missing too, as only files are put on the
        // floppy.
        bool skipped = false;
        for (const auto& s : skip)
            if (std::string(name).rfind(s, 0) == 0) skipped = true;
        if (!skipped) f.put(name, bytes);
    }
}

// Where each floppy file must land after a run.
const std::pair<const char*, const char*> landing[] = {
    {"zyl/dtm/dtm.lsp", "zyl/dtm/dtm.lsp"},
    {"zyl/dtm/dtm.mnu", "zyl/dtm/dtm.mnu"},
    {"zyl/cogo/cogo.lsp", "zyl/cogo/cogo.lsp"},
    {"acad/blocks/tree.dwg", "acad/blocks/tree.dwg"},
    {"acad/blocks/mh.dwg", "acad/blocks/mh.dwg"},
    {"zyl/site.dwg", "qorv/acad/site.dwg"},
    {"zyl/plan.dwg", "qorv/acad/plan.dwg"},
    {"acad/acad.lsp", "acad/acad.lsp"},
    {"acad/acad.lsp", "zyl/acad.lsp"},
    {"acad/acad.pgp", "acad/acad.pgp"},
    {"acad/acad.mnu", "acad/acad.mnu"},
    {"acad/zyl/tinview.exe", "acad/zyl/tinview.exe"},
    {"qorv/facetgen", "qorv/facetgen"},
    {"qorv/dtmbuild", "qorv/dtmbuild"},
};

// In the sorted order that tree_of returns. It includes acadpgp.old and abpnt.txt, which exist
// only when a test has put an acad.pgp and the data file on the drive beforehand.
const std::vector<std::string> full_tree = {
    "acad/", "acad/acad.lsp", "acad/acad.mnu", "acad/acad.pgp", "acad/acadpgp.old",
    "acad/blocks/", "acad/blocks/mh.dwg", "acad/blocks/tree.dwg",
    "acad/zyl/", "acad/zyl/points/", "acad/zyl/tinview.exe",
    "qorv/", "qorv/acad/", "qorv/acad/plan.dwg", "qorv/acad/site.dwg",
    "qorv/data/", "qorv/data/abpnt.txt", "qorv/dtmbuild", "qorv/facetgen",
    "zyl/", "zyl/acad.lsp", "zyl/cogo/", "zyl/cogo/cogo.lsp",
    "zyl/dtm/", "zyl/dtm/dtm.lsp", "zyl/dtm/dtm.mnu", "zyl/zyl.tmp"};

// What \zyl\zyl.tmp holds at the end: the report of the last copy step alone, without those of the
// steps before it.
const std::string last_report = "A:\\QORV\\DTMBUILD\r\nA:\\QORV\\FACETGEN\r\n        2 file(s) copied\r\n";

RunResult install(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return run_prog(bin_path("install"), args, env);
}

TEST(InstallText, BoxLinesAreSixtyFiveCharactersWithNoTrailingNewline)
{
    for (const std::string* box : {&banner, &closing}) {
        size_t pos = 0;
        // Each match is the newline before a box line, so the line itself starts at pos + 1.
        // Stepping on by one is enough to find the next line, and the blank lines closing the
        // banner never match because no star follows them.
        while ((pos = box->find("\n*", pos)) != std::string::npos) {
            size_t end = box->find('\n', pos + 1);
            // The last line of the closing box has no newline after it, so the end of the string
            // is used instead.
            std::string line = box->substr(pos + 1, (end == std::string::npos ? box->size() : end) - pos - 1);
            EXPECT_EQ(line.size(), 65u) << line;
            EXPECT_EQ(line.back(), '*');
            pos += 1;
        }
    }
}

TEST(InstallArgs, RefusedArgumentsMakeNothing)
{
    // The two texts separate the two kinds of refusal: an argument that is missing, too long or
    // holds blank or control characters gets the usage, while a short one is then judged by its
    // first character.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, usage},
        {{"c:"}, not_floppy},
        {{"C"}, not_floppy},
        {{"ca:"}, not_floppy},        // only the first character counts
        {{"1"}, not_floppy},
        {{""}, not_floppy},           // becomes ":"
        {{"\\"}, not_floppy},
        {{"a:.\\.\\.\\.\\"}, usage},  // ten characters: more than the field holds
        {{"a:&touch pwned"}, usage},
        {{"a: \\"}, usage},          // a blank would split every copy command
        {{"a:;rm x"}, usage},
        {{"a:\t\\acad"}, usage},
        {{"a:\n"}, usage},
        {{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, usage},
    };
    for (const auto& k : cases) {
        DosRoot root;
        Floppy fa;
        fill_floppy(fa);
        RunResult r = install(k.args);
        // The case without arguments has no args[0] to show in a failure message.
        std::string what = k.args.empty() ? "(none)" : k.args[0];
        EXPECT_EQ(r.code, 1) << what;
        EXPECT_EQ(r.out, k.out) << what;
        // Just the directories that come with the scratch drive: the arguments are checked before
        // anything is created.
        EXPECT_EQ(tree_of(root.path), (std::vector<std::string>{"qorv/", "qorv/data/"})) << what;
        EXPECT_TRUE(names_with(root.path, "pwn").empty());
    }
    EXPECT_FALSE(host_exists("pwned"));
}

TEST(InstallArgs, FloppyDrivesInstallInFull)
{
    // The drive column says which letter the scratch floppy takes, in upper case as in the
    // variable name. In the last case each dot names the directory it stands in, so the path still
    // leads to the root of the floppy.
    struct Case {
        const char* arg;
        const char* drive;
    } cases[] = {
        {"a", "A"},           // the colon is added
        {"A:", "A"},
        {"b:", "B"},
        {"B", "B"},
        {"a:.\\.\\.\\.", "A"},  // nine characters still fit
    };
    for (const auto& k : cases) {
        DosRoot root;
        Floppy f(k.drive);
        fill_floppy(f);
        // Data that was there before the installation; the tree comparison below needs it to be
        // still in place.
        write_text(root.data("abpnt.txt"), "1.0 2.0 3.0\n");
        RunResult r = install({k.arg});
        EXPECT_EQ(r.code, 0) << k.arg;
        EXPECT_EQ(r.out, full_run) << k.arg;
        // No acad.pgp was there before: nothing to save as acadpgp.old.
        std::vector<std::string> expect = full_tree;
        expect.erase(std::find(expect.begin(), expect.end(), "acad/acadpgp.old"));
        EXPECT_EQ(tree_of(root.path), expect) << k.arg;
        // A program file without an extension, to show that *.* takes such names too and that the
        // bytes arrive unchanged.
        EXPECT_EQ(read_text(root.host("qorv/facetgen")), read_text(f.host("qorv/facetgen"))) << k.arg;
    }
}

TEST(InstallArgs, ShellCharactersInTheDriveRunNothing)
{
    // Each argument has at most nine characters, no blank and a leading a, so it passes the
    // argument check and really reaches the copy commands. That is also why the names are as short
    // as pwn.
    for (const char* arg : {"a:;rm\\x", "a:;>pwned", "a:&>pwned", "a:`>pwn`", "a:$(>pwn)", "a:|>pwn"}) {
        DosRoot root;
        Floppy fa;
        fill_floppy(fa);
        write_text(root.host("x"), "sentinel");
        write_text(fa.host("x"), "sentinel");
        RunResult r = install({arg});
        // The drive text only names paths that do not exist: nothing is
        // copied, and the run completes.
        EXPECT_EQ(r.code, 0) << arg;
        EXPECT_EQ(r.out, full_run) << arg;
        std::vector<std::string> expect = bare_tree;
        expect.push_back("x");
        // The added x belongs between the qorv and zyl entries, and tree_of returns a sorted list.
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(tree_of(root.path), expect) << arg;
        // Looks for "pwn", which covers pwned as well, and for names that merely contain it, such
        // as a file named after the whole argument.
        EXPECT_TRUE(names_with(root.path, "pwn").empty()) << arg;
        EXPECT_TRUE(names_with(fa.path, "pwn").empty()) << arg;
        EXPECT_EQ(read_text(root.host("x")), "sentinel");
        EXPECT_EQ(read_text(fa.host("x")), "sentinel");
    }
    EXPECT_FALSE(host_exists("pwned"));
}

// The usual starting point: a full floppy in A:, project data on the hard disk and an acad.pgp of
// the user's own, which the installer has to save before it copies the new one over it.
struct InstallRun : ::testing::Test {
    DosRoot root;
    Floppy fa;
    void SetUp() override
    {
        fill_floppy(fa);
        write_text(root.data("abpnt.txt"), "1.0 2.0 3.0\n");
        write_text(root.host("acad/acad.pgp"), "user's own pgp");
    }
    void expect_landed()
    {
        // Compares with what the floppy holds now, so a test may change a floppy file between two
        // runs and still use this check.
        for (const auto& [from, to] : landing)
            EXPECT_EQ(read_text(root.host(to)), read_text(fa.host(from))) << from << " -> " << to;
    }
};

TEST_F(InstallRun, CopiesTheFloppyIntoTheTree)
{
    RunResult r = install({"A:"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, full_run);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(tree_of(root.path), full_tree);
    expect_landed();
    // Had the floppy's acad.pgp been copied before the old one was saved, the installer's own text
    // would be here.
    EXPECT_EQ(read_text(root.host("acad/acadpgp.old")), "user's own pgp");
    EXPECT_EQ(read_text(root.data("abpnt.txt")), "1.0 2.0 3.0\n");
    EXPECT_EQ(read_text(root.host("zyl/zyl.tmp")), last_report);
    EXPECT_TRUE(names_with(root.path, "err.log").empty());
}

TEST_F(InstallRun, SecondRunOverwritesAndSavesThePgpAgain)
{
    ASSERT_EQ(install({"a"}).code, 0);
    // Three changes between the runs: a user's edit, a damaged copy and a newer file on the
    // floppy. The second run must save the first and replace the other two.
    write_text(root.host("acad/acad.pgp"), "edited since");
    write_text(root.host("zyl/dtm/dtm.lsp"), "damaged");
    fa.put("zyl/cogo/cogo.lsp", "(defun c:cogo () 'v2)");

    RunResult r = install({"a"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, full_run);
    EXPECT_EQ(tree_of(root.path), full_tree);
    expect_landed();
    // The save from the first run is itself overwritten, so "user's own pgp" is gone and the
    // latest edit is kept.
    EXPECT_EQ(read_text(root.host("acad/acadpgp.old")), "edited since");
    EXPECT_EQ(read_text(root.host("zyl/zyl.tmp")), last_report);
}

TEST_F(InstallRun, MissingFolderOnTheFloppyStillCompletes)
{
    // Made after the fixture's floppy, so DOS_DRIVE_A now names this one and the full floppy is
    // out of the drive.
    Floppy sparse;
    fill_floppy(sparse, {"acad/blocks/", "qorv/"});
    RunResult r = install({"a:"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, full_run);
    // The directory is still created, as that step does not depend on the floppy; it just stays
    // empty.
    EXPECT_TRUE(tree_of(root.host("acad/blocks")).empty());
    EXPECT_FALSE(host_exists(root.host("qorv/facetgen")));
    EXPECT_EQ(read_text(root.host("zyl/dtm/dtm.lsp")), read_text(sparse.host("zyl/dtm/dtm.lsp")));
    EXPECT_EQ(read_text(root.host("acad/zyl/tinview.exe")), read_text(sparse.host("acad/zyl/tinview.exe")));
    // The last step finds no \qorv folder, and its report is the only place where that shows: exit
    // code and screen are those of a full run.
    EXPECT_EQ(read_text(root.host("zyl/zyl.tmp")), "File not found - A:\\QORV\\*.*\r\n        0 file(s) copied\r\n");
}

TEST_F(InstallRun, NoFloppyInTheDriveStillCompletes)
{
    // The fixture provides a floppy for A: only, so b: is an accepted argument with an empty drive
    // behind it.
    RunResult r = install({"b:"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, full_run);
    EXPECT_EQ(read_text(root.host("zyl/zyl.tmp")), "Not ready reading drive B\r\n        0 file(s) copied\r\n");
    // Saving the old acad.pgp works from hard disk to hard disk and therefore succeeds without a
    // floppy.
    EXPECT_EQ(read_text(root.host("acad/acadpgp.old")), "user's own pgp");
}

TEST_F(InstallRun, InProcessEndsAtTheRootOfTheDrive)
{
    // Starts away from the root, otherwise the check of the current directory at the end would
    // hold even if the installer never changed it.
    ASSERT_EQ(dos_chdir("\\qorv\\data"), 0);
    const char* argv[] = {"install", "a"};
    ::testing::internal::CaptureStdout();
    // Called directly, because the current directory of a separate process could not be looked at
    // after it ended.
    int code = run_install(2, argv);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, full_run);
    EXPECT_EQ(dos_getcwd(), "\\");
    EXPECT_EQ(tree_of(root.path), full_tree);
}

TEST(InstallArgs, UsageComesAfterTheScreenIsCleared)
{
    DosRoot root;
    // Marks the screen memory and moves the cursor off the top row, so that a skipped clearing
    // would be seen.
    scr().mem[0] = 'X';
    scr().cur_row = 5;
    const char* argv[] = {"install"};
    ::testing::internal::CaptureStdout();
    int code = run_install(1, argv);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), usage);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(scr().mem[0], ' ');
    // The usage starts with a newline, yet the row is 0: printing it to standard output does not
    // move this cursor.
    EXPECT_EQ(scr().cur_row, 0);
}

} // namespace
