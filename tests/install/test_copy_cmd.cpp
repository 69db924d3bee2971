// The copy command of the command interpreter's stand-in, run in-process on
// a scratch drive C: (DosRoot) and a scratch floppy A:.
#include "command.h"
#include "dos_file.h"
#include "dos_path.h"
#include "floppy.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// A string literal with its embedded NULs.
template <std::size_t N>
std::string lit(const char (&s)[N])
{
    // N counts the literal's closing NUL, so N - 1 drops that one and keeps those inside; building
    // from a plain pointer would stop at the first NUL.
    return std::string(s, N - 1);
}

// Bytes a text-mode copy would change or stop at: CR LF, a bare LF, NUL, ^Z.
const std::string binary_bytes = lit("ab\r\ncd\nef\0gh\x1aij\xff");

// Commands run inside the test process, so a current directory set with dos_chdir holds for the
// commands that follow. Each test starts with its own empty floppy and its own drive.
struct CopyCmd : ::testing::Test {
    DosRoot root;
    Floppy fa;
    // Runs a command with its report redirected and returns the report.
    std::string run(const std::string& cmd, int expect_rc = 0)
    {
        // The report goes to the root of C:, so rep.txt turns up in any listing of the whole
        // drive. The single ">" replaces the file, which leaves only this command's text to read.
        EXPECT_EQ(run_command(cmd + " >\\rep.txt"), expect_rc) << cmd;
        return read_text(root.host("rep.txt"));
    }
    std::string c(const std::string& rel) { return read_text(root.host(rel)); }
};

TEST_F(CopyCmd, WildcardCopiesEveryFileByteForByteAndListsThem)
{
    fa.put("zyl/dtm/one.lsp", binary_bytes);
    fa.put("zyl/dtm/two.dcl", "two");
    fa.put("zyl/dtm/noext", "n");
    fa.put("zyl/dtm/sub/deep.lsp", "not copied: in a subdirectory");
    fa.put("zyl/dtm/.hidden", "not a DOS name");
    ASSERT_EQ(dos_mkdir("\\dst"), 0);
    ASSERT_EQ(dos_chdir("\\dst"), 0);

    // Without a target the files go to the current directory, here \dst. The report shows full
    // names in upper case and in name order, while the copies get lower-case host names.
    EXPECT_EQ(run("copy a:\\zyl\\dtm\\*.*"),
              "A:\\ZYL\\DTM\\NOEXT\r\nA:\\ZYL\\DTM\\ONE.LSP\r\nA:\\ZYL\\DTM\\TWO.DCL\r\n        3 file(s) copied\r\n");
    // Neither the file in sub nor .hidden may appear, although *.* was asked for; noext must,
    // since *.* also takes names without an extension.
    EXPECT_EQ(tree_of(root.host("dst")), (std::vector<std::string>{"noext", "one.lsp", "two.dcl"}));
    EXPECT_EQ(c("dst/one.lsp"), binary_bytes);
    EXPECT_EQ(c("dst/two.dcl"), "two");
}

TEST_F(CopyCmd, PatternsSelectByNameAndExtensionInAnyCase)
{
    // Each file holds its own name in lower case.
    for (const char* n : {"a.dwg", "b.DWG", "c.dwgx", "d.lsp", "ab.dwg", "dwg"}) {
        std::string low = n;
        for (auto& ch : low) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        fa.put(std::string("zyl/") + n, low);
    }
    // A "?" at the end of an extension may also stand for nothing, so *.dwg? takes a.dwg as well
    // as c.dwgx, while ?.dwg leaves out ab.dwg because its name part has two characters.
    struct Case {
        const char* pattern;
        std::vector<std::string> copied;
    } cases[] = {
        {"*.dwg", {"a.dwg", "ab.dwg", "b.dwg"}},
        {"*.DWG", {"a.dwg", "ab.dwg", "b.dwg"}},
        {"?.dwg", {"a.dwg", "b.dwg"}},
        {"a*.*", {"a.dwg", "ab.dwg"}},
        {"*.dwg?", {"a.dwg", "ab.dwg", "b.dwg", "c.dwgx"}},
        {"D.LSP", {"d.lsp"}},
        {"*", {"dwg"}},   // no extension in the pattern: only names without one
    };
    int i = 0;
    for (const auto& k : cases) {
        // Each pattern copies into its own directory, t0, t1 and so on, so files of an earlier
        // pattern cannot hide a miss.
        std::string dir = "t";
        dir += std::to_string(i++);
        std::string dosdir = "\\";
        dosdir += dir;
        ASSERT_EQ(dos_mkdir(dosdir), 0);
        ASSERT_EQ(dos_chdir(dosdir), 0);
        std::string rep = run(std::string("copy a:\\zyl\\") + k.pattern);
        EXPECT_EQ(tree_of(root.host(dir)), k.copied) << k.pattern;
        // Only the closing count is compared, because the list of names before it differs from
        // pattern to pattern.
        std::string tail = "        ";
        tail += std::to_string(k.copied.size()) + " file(s) copied\r\n";
        // Without this guard a report shorter than the tail would make the subtraction wrap and
        // substr throw.
        ASSERT_GE(rep.size(), tail.size());
        EXPECT_EQ(rep.substr(rep.size() - tail.size()), tail) << k.pattern;
        // The content tells which source was copied: b.DWG holds "b.dwg", the name it must also
        // have on the target side.
        for (const auto& f : k.copied) EXPECT_EQ(c(dir + "/" + f), f);
    }
}

TEST_F(CopyCmd, NothingFoundIsReportedAndNothingMade)
{
    fa.put("zyl/readme.txt", "r");
    // Even these commands return 0, the default that run expects, so the report text is the only
    // sign that nothing was copied. Drive b: is a valid letter with no floppy behind it, which is
    // reported differently from the invalid q:.
    struct Case {
        const char* cmd;
        const char* report;
    } cases[] = {
        {"copy a:\\zyl\\*.dwg", "File not found - A:\\ZYL\\*.DWG\r\n        0 file(s) copied\r\n"},
        {"copy a:\\nodir\\*.*", "File not found - A:\\NODIR\\*.*\r\n        0 file(s) copied\r\n"},
        {"copy acad.pgp acadpgp.old", "File not found - ACAD.PGP\r\n        0 file(s) copied\r\n"},
        {"copy b:\\zyl\\*.*", "Not ready reading drive B\r\n        0 file(s) copied\r\n"},
        {"copy q:\\zyl\\*.*", "Invalid drive\r\n        0 file(s) copied\r\n"},
        {"copy", "Required parameter missing\r\n"},
        {"copy a:\\zyl\\readme.txt x y", "Too many parameters - Y\r\n"},
        {"copy a:\\zyl\\readme.txt \\nodir\\", "Invalid directory\r\n        0 file(s) copied\r\n"},
        {"copy a:\\zyl\\readme.txt \\nodir\\r.txt", "File creation error\r\n        0 file(s) copied\r\n"},
    };
    // Taken before the first command, so it has no rep.txt; that name is removed from each later
    // listing before the two are compared.
    auto before = tree_of(root.path);
    for (const auto& k : cases) {
        EXPECT_EQ(run(k.cmd), k.report) << k.cmd;
        auto after = tree_of(root.path);
        after.erase(std::remove(after.begin(), after.end(), "rep.txt"), after.end());
        EXPECT_EQ(after, before) << k.cmd;
    }
}

TEST_F(CopyCmd, TargetMayBeDirectoryFileOrRenamingPattern)
{
    fa.put("src/x.txt", "xx");
    fa.put("src/y.txt", "yyy");
    ASSERT_EQ(dos_mkdir("\\dst"), 0);

    // A source without wildcards is not listed by name; only the count is reported.
    EXPECT_EQ(run("copy a:\\src\\x.txt \\dst"), "        1 file(s) copied\r\n");
    EXPECT_EQ(c("dst/x.txt"), "xx");
    EXPECT_EQ(run("copy a:\\src\\x.txt \\dst\\renamed.dat"), "        1 file(s) copied\r\n");
    EXPECT_EQ(c("dst/renamed.dat"), "xx");
    // The star in the target is filled from each source name, so x.txt becomes x.old and y.txt
    // becomes y.old.
    EXPECT_EQ(run("copy a:\\src\\*.txt \\dst\\*.old"), "A:\\SRC\\X.TXT\r\nA:\\SRC\\Y.TXT\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(c("dst/x.old"), "xx");
    EXPECT_EQ(c("dst/y.old"), "yyy");
    // Several sources into one file are joined, in name order.
    EXPECT_EQ(run("copy a:\\src\\*.txt \\dst\\all.txt"), "A:\\SRC\\X.TXT\r\nA:\\SRC\\Y.TXT\r\n        1 file(s) copied\r\n");
    // The joined content is "xx" followed by "yyy". The count in the report is of files made, so
    // two sources give 1 here.
    EXPECT_EQ(c("dst/all.txt"), "xxyyy");
    // A directory or a bare drive as source stands for all of its files.
    ASSERT_EQ(dos_mkdir("\\d2"), 0);
    EXPECT_EQ(run("copy a:\\src \\d2\\"), "A:\\SRC\\X.TXT\r\nA:\\SRC\\Y.TXT\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(tree_of(root.host("d2")), (std::vector<std::string>{"x.txt", "y.txt"}));
    // Sets the current directory of A: only; C: stays the current drive, so \d3 below is still
    // made there.
    ASSERT_EQ(dos_chdir("a:\\src"), 0);
    ASSERT_EQ(dos_mkdir("\\d3"), 0);
    // The bare drive means its current directory, \src, and the names are listed without a
    // directory just as the source was given.
    EXPECT_EQ(run("copy a: \\d3"), "A:X.TXT\r\nA:Y.TXT\r\n        2 file(s) copied\r\n");
    EXPECT_EQ(tree_of(root.host("d3")), (std::vector<std::string>{"x.txt", "y.txt"}));
}

TEST_F(CopyCmd, RelativeNamesFollowTheCurrentDirectory)
{
    write_text(root.host("acad/acad.pgp"), "user's own");
    ASSERT_EQ(dos_chdir("\\acad"), 0);
    EXPECT_EQ(run("copy acad.pgp acadpgp.old"), "        1 file(s) copied\r\n");
    EXPECT_EQ(c("acad/acadpgp.old"), "user's own");
    // Had the target been taken from the root instead of \acad, the copy would be here.
    EXPECT_FALSE(host_exists(root.host("acadpgp.old")));
}

TEST_F(CopyCmd, ExistingTargetsAreOverwrittenWhole)
{
    fa.put("f/short.txt", "new");
    write_text(root.host("short.txt"), "a much longer old content");
    EXPECT_EQ(run("copy a:\\f\\*.*"), "A:\\F\\SHORT.TXT\r\n        1 file(s) copied\r\n");
    // The new content has 3 bytes and the old one 25, so a target that was not cut to length would
    // still show the old tail.
    EXPECT_EQ(c("short.txt"), "new");
}

TEST_F(CopyCmd, FileIsNeverCopiedOntoItself)
{
    write_text(root.host("d/x.txt"), "keep");
    write_text(root.host("d/y.txt"), "me");
    ASSERT_EQ(dos_chdir("\\d"), 0);
    // With no target the file would go to the current directory, which is where it already is.
    EXPECT_EQ(run("copy x.txt"), "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");
    // Here the target is the second of its own sources. Joining x.txt into it would destroy "me"
    // before it was read, so the command must stop with both files unchanged.
    EXPECT_EQ(run("copy *.txt \\d\\y.txt"), "File cannot be copied onto itself\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(c("d/x.txt"), "keep");
    EXPECT_EQ(c("d/y.txt"), "me");
}

TEST_F(CopyCmd, FullDiskRemovesTheHalfWrittenTarget)
{
    std::string big(40000, 'b');   // three writes of the copy buffer
    fa.put("big.bin", big);
    fa.put("small.bin", "s");
    write_text(root.host("big.bin"), "old");
    // The first part of the file is written and the second write fails, so a partial target exists
    // at that moment.
    inject_write_fail(2);
    EXPECT_EQ(run("copy a:\\big.bin"), "Insufficient disk space\r\n        0 file(s) copied\r\n");
    // The setting belongs to the test process and not to one command; it must be cleared before
    // the copy that is expected to work.
    inject_write_fail(0);
    // The earlier content "old" is not brought back either: after the failure there is no target
    // at all.
    EXPECT_FALSE(host_exists(root.host("big.bin")));
    EXPECT_EQ(run("copy a:\\big.bin"), "        1 file(s) copied\r\n");
    EXPECT_EQ(c("big.bin"), big);
}

TEST_F(CopyCmd, ShellCharactersRunNothing)
{
    fa.put("zyl/dtm/a.lsp", "a");
    // The rm commands below name x, so an x on each drive shows whether one of them was carried
    // out.
    write_text(root.host("x"), "sentinel");
    write_text(fa.host("x"), "sentinel");
    const char* cmds[] = {
        "copy a:&touch pwned\\zyl\\dtm\\*.*",
        "copy a:;touch pwned\\zyl\\dtm\\*.*",
        "copy a:;rm x\\zyl\\dtm\\*.*",
        "copy a:&rm x",
        "copy a:|touch pwned",
        "copy a:`touch pwned`\\zyl\\dtm\\*.*",
        "copy a:$(touch pwned)\\zyl\\dtm\\*.*",
        "copy a:\\zyl\\dtm\\$(touch pwned)",
        "copy a:;>pwned\\zyl\\dtm\\*.*",
        "copy a:\\zyl\\dtm\\a.lsp>pwned",
    };
    for (const char* cmd : cmds) {
        std::string rep = run(cmd);
        // Each text must be taken as a plain name that matches nothing, including the last one,
        // where an existing file is followed directly by >pwned.
        EXPECT_NE(rep.find("        0 file(s) copied\r\n"), std::string::npos) << cmd << ": " << rep;
    }
    EXPECT_TRUE(names_with(root.path, "pwn").empty());
    EXPECT_TRUE(names_with(fa.path, "pwn").empty());
    // A relative host path: a real shell would create its files in the working directory of the
    // test, outside both scratch drives.
    EXPECT_FALSE(host_exists("pwned"));
    EXPECT_EQ(c("x"), "sentinel");
    EXPECT_EQ(read_text(fa.host("x")), "sentinel");
}

TEST_F(CopyCmd, RedirectionForms)
{
    fa.put("a.txt", "a");
    // Overwritten by each command; ">>" appends; "> file" with a blank.
    EXPECT_EQ(run_command("copy a:\\a.txt >\\r.txt"), 0);
    EXPECT_EQ(run_command("copy a:\\none.txt > \\r.txt"), 0);
    // The text of the first command is gone, which shows that ">" with or without a blank starts
    // the file anew.
    EXPECT_EQ(c("r.txt"), "File not found - A:\\NONE.TXT\r\n        0 file(s) copied\r\n");
    EXPECT_EQ(run_command("copy a:\\a.txt >>\\r.txt"), 0);
    EXPECT_EQ(c("r.txt"), "File not found - A:\\NONE.TXT\r\n        0 file(s) copied\r\n        1 file(s) copied\r\n");
    // A report file that cannot be made: the command is not run.
    std::remove(root.host("a.txt").c_str());
    // The copy in the root was removed just before, so finding a.txt afterwards would mean that
    // the command ran in spite of the failed redirection.
    EXPECT_EQ(run_command("copy a:\\a.txt >\\nodir\\r.txt"), -1);
    EXPECT_FALSE(host_exists(root.host("a.txt")));
    // An unknown command fails with -1 but still writes its message to the report; a blank line
    // also gives -1.
    EXPECT_EQ(run("frobnicate a:\\a.txt", -1), "Bad command or file name\r\n");
    EXPECT_EQ(run_command("   "), -1);
    EXPECT_EQ(run("COPY A:\\A.TXT"), "        1 file(s) copied\r\n");
    // Clearing the screen must leave no bytes in a redirected report.
    EXPECT_EQ(run("cls"), "");
}

} // namespace
