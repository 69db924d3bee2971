// Project file names, names the host cannot make and the project id check.
#include <filesystem>

#include <gtest/gtest.h>

#include "context.h"
#include "lib_tests.h"
#include "pfile.h"

// Checks how project and sub-file names are put together, which names are refused before anything
// is written, and which project ids are accepted. The name builders are called directly and their
// strings compared. Whatever ends the program runs through probe() instead, under a DosRoot that
// stands for the drive, and is judged by its exit code and the error log. Each such log is
// compared whole, so its leading -1 line and the line ends belong to the expected result.
TEST(ProjectNames, EntriesKeepTheirIndex)
{
    ProjectContext ab = make_context("ab");
    EXPECT_EQ(get_fname(ab, fname_table[F_MSH_DTA]), "\\qorv\\data\\abmsh.dta");
    const std::pair<int, const char*> fixed[] = {
        {0, "pnt.txt"}, {3, "msh.dxb"}, {4, "flt.txt"}, {9, "bnd.dta"},  {26, "grd.bin"},
        {27, "prj.dta"}, {28, "prj.dxb"}, {33, "old.txt"}, {34, "pnt.bin"}, {35, "pnt.idx"},
    };
    // The literal numbers pin the table's order: an entry added or dropped in the middle would
    // shift the later ones to other files.
    for (auto [i, name] : fixed) EXPECT_STREQ(fname_table[i], name) << i;

    ab.dir = prj_data_dir;
    // Only the directory part changes with ab.dir, including its slashes; id and table entry are
    // joined as before.
    EXPECT_EQ(get_fname(ab, fname_table[F_PRJ_DTA]), "/qorv/data/abprj.dta");
}

TEST(ProjectNames, SubFileNames)
{
    EXPECT_EQ(get_subfname(data_dir, "t", "p", 12, "txt"), "\\qorv\\data\\tp12.txt");
    EXPECT_EQ(get_subfname(data_dir, "abcdef", "f", 1, "txt"), "\\qorv\\data\\abcdeff1.txt");
    // The number is written with its sign, so -10 adds three characters to the name.
    EXPECT_EQ(get_subfname(data_dir, "abcd", "f", -10, "txt"), "\\qorv\\data\\abcdf-10.txt");
}

TEST(ProjectNames, SubFileNamesOfAnyLength)
{
    // Thirteen characters is the longest id that the project id check takes, and 32767 the largest
    // signed 16-bit number.
    EXPECT_EQ(get_subfname(data_dir, "abcdefghijklm", "m", 32767, "bin"), "\\qorv\\data\\abcdefghijklmm32767.bin");
    EXPECT_EQ(get_subfname(data_dir, "abcdef", "f", 10, "txt"), "\\qorv\\data\\abcdeff10.txt");
}

TEST(ProjectNames, NamesTheHostCannotMakeAreRefused)
{
    DosRoot root;
    write_text(root.data("x"), "");
    EXPECT_TRUE(can_make("\\qorv\\data\\abcdefghijklmm327.bin"));
    EXPECT_TRUE(can_make("\\qorv\\data\\x"));                       // a file is replaced
    EXPECT_FALSE(can_make("\\qorv\\data"));                           // a directory is not
    EXPECT_FALSE(can_make("\\qorv\\data\\" + std::string(300, 'a')));
    EXPECT_FALSE(can_make("q:\\x"));                                  // no such drive
    // The first name can be made and the second is a directory, so the message must name the
    // second.
    RunResult r = probe({"check_names", "\\qorv\\data\\ab1.txt", "\\qorv\\data"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nUnable to make file \\qorv\\data\r\n");

    // Among many names of one directory, the first that a directory (or a
    // link to one) stands in for is named; files and dangling links are
    // replaced.
    std::filesystem::create_directory(root.data("tp7.txt"));
    // tp5.txt is now a link to a directory and tp2.txt a link to nothing; the first must be
    // refused, the second replaced.
    std::filesystem::create_directory_symlink(root.data("tp7.txt"), root.data("tp5.txt"));
    std::filesystem::create_symlink(root.data("none"), root.data("tp2.txt"));
    struct Case {
        std::vector<int> windows;
        const char* refused;
    };
    // The order of the arguments decides which name is reported: 0, 1, 2, 7, 5 gives tp7.txt
    // although tp5.txt is refused too, while 3, 5, 6, 7 gives tp5.txt. The first case holds the
    // dangling tp2.txt and passes.
    for (const Case& c : {Case{{0, 1, 2, 3, 4, 6, 8}, nullptr}, Case{{0, 1, 2, 7, 5}, "tp7.txt"},
                          Case{{3, 5, 6, 7}, "tp5.txt"}}) {
        std::vector<std::string> args{"check_names"};
        for (int w : c.windows) args.push_back("\\qorv\\data\\tp" + std::to_string(w) + ".txt");
        RunResult rc = probe(args);
        EXPECT_EQ(rc.code, c.refused ? 1 : 0) << args.size();
        if (c.refused) {
            EXPECT_EQ(err_log(root), std::string("-1\r\nUnable to make file \\qorv\\data\\") + c.refused + "\r\n");
        }
    }
}

TEST(ProjectNames, OpenPfileOnAMissingFileNamesIt)
{
    DosRoot root;
    RunResult r = probe({"open_pfile", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nUnable to open file \\qorv\\data\\abmsh.dta\r\n");

    // With the file present, the same call succeeds, so the failure above came from the missing
    // file alone.
    write_text(root.data("abmsh.dta"), "x");
    EXPECT_EQ(probe({"open_pfile", "1"}).code, 0);
}

TEST(ProjectNames, GetFnameWithoutMemory)
{
    DosRoot root;
    RunResult r = probe({"get_fname"}, {"PROBE_FAIL_ALLOC=1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nMemory Allocation Error: get_fname\r\n");
}

TEST(ProjectId, OnlyIdsThatStayInsideTheDataDirectoryAreTaken)
{
    for (const char* good : {"ab", "Site_7", "abcdefghijklm", "x-y~!#$%&'()"}) {
        DosRoot root;
        RunResult r = probe({"pid", good});
        EXPECT_EQ(r.code, 0) << good;
        EXPECT_EQ(r.out, std::string("\\qorv\\data\\") + good + "pnt.txt\n");
    }
    // Positions count from 1 and the first bad character is the one reported: in ..\x that is the
    // dot at 1, not the backslash at 3. Fourteen letters are one too many. A tab is shown as ? and
    // named by its code, which keeps control characters out of the log.
    struct Bad {
        std::string id;
        std::string message;
    } bad[] = {
        {"", "Missing project id"},
        {"abcdefghijklmn", "Project id longer than 13 characters: abcdefghijklmn"},
        {"..\\x", "Project id holds a character not allowed in a file name: ..\\x ('.' at position 1)"},
        {"a/b", "Project id holds a character not allowed in a file name: a/b ('/' at position 2)"},
        {"c:x", "Project id holds a character not allowed in a file name: c:x (':' at position 2)"},
        {"a.b", "Project id holds a character not allowed in a file name: a.b ('.' at position 2)"},
        {"a b", "Project id holds a character not allowed in a file name: a b (a space at position 2)"},
        {"a*b", "Project id holds a character not allowed in a file name: a*b ('*' at position 2)"},
        {"a\tb", "Project id holds a character not allowed in a file name: a?b (code 9 at position 2)"},
    };
    for (const Bad& b : bad) {
        DosRoot root;
        RunResult r = probe({"pid", b.id});
        EXPECT_EQ(r.code, 1) << b.id;
        EXPECT_EQ(err_log(root), "-1\r\n" + b.message + "\r\n");
    }
}
