// The line file's checks: blank lines, letters anywhere, four numbers.
#include "dos_file.h"
#include "linefile.h"
#include "testkit.h"

#include <gtest/gtest.h>

namespace {

// Each row is scanned on its own and only the returned kind is compared; the text is printed on a
// mismatch, because the loop gives no other clue to the row.
TEST(ScanLine, KindsOfLine)
{
    struct Case {
        const char* text;
        LineKind kind;
    } cases[] = {
        {"10 20 30 40\n", LINE_SEGMENT},
        {"10 20 30 40;\n", LINE_SEGMENT},      // a semicolon alone is no letter
        {"  1.5\t-2 3.25 4 9 9\n", LINE_SEGMENT},
        {"10 20 30 40", LINE_SEGMENT},         // last line without its end
        {"10 20 30 40;road\n", LINE_LETTER},
        {"1e3 0 5 5\n", LINE_LETTER},          // would parse, but e is a letter
        {"10 20 30 40 Z\n", LINE_LETTER},
        {"inf 0 5 5\n", LINE_LETTER},
        {"1 2 3\n", LINE_SHORT},
        {"1,2,3,4\n", LINE_SEGMENT},
        {"1 , 2 ,\t3,4,\n", LINE_SEGMENT},
        {"-1,+2,-3,-4\n", LINE_SEGMENT},
        {"1,,2,3,4\n", LINE_SHORT},            // two commas: no number between
        {"1;2;3;4\n", LINE_SHORT},
        {"--1 2 3 4\n", LINE_SHORT},
        {"1.2.3 4 5\n", LINE_SEGMENT},         // as "%lf" reads it: 1.2, .3, 4, 5
        {"   \n", LINE_SHORT},
        {";\n", LINE_SHORT},
        {"\n", LINE_BLANK},
        {"7", LINE_BLANK},                     // one character, no end: blank
        {"", LINE_BLANK},
    };
    for (const Case& c : cases) {
        // Fresh zeroed records for each row, so no row can lean on coordinates stored by the one
        // before.
        PointRecord A{}, B{};
        EXPECT_EQ(scan_line(c.text, A, B), c.kind) << '"' << c.text << '"';
    }
    // The kind alone does not show which numbers landed where. The first two belong to A and the
    // next two to B; the trailing 9 9 must leave no trace.
    PointRecord A{}, B{};
    ASSERT_EQ(scan_line("  1.5\t-2 3.25 4 9 9\n", A, B), LINE_SEGMENT);
    EXPECT_EQ(A.x, 1.5);
    EXPECT_EQ(A.y, -2.0);
    EXPECT_EQ(B.x, 3.25);
    EXPECT_EQ(B.y, 4.0);
    // A and B are reused on purpose: all four values differ from the first scan, so a field left
    // unwritten shows up.
    ASSERT_EQ(scan_line("-10.5, -20 ,+30,-0.25\n", A, B), LINE_SEGMENT);
    EXPECT_EQ(A.x, -10.5);
    EXPECT_EQ(A.y, -20.0);
    EXPECT_EQ(B.x, 30.0);
    EXPECT_EQ(B.y, -0.25);
}

TEST(ReadLine, LongLinesComeInPiecesAndCrLfEndsALine)
{
    DosRoot root;
    std::string longline = "1 2 3 4" + std::string(300, ' ') + "\r\n";
    write_text(root.data("l.dta"), "5 6 7 8\r\n" + longline + "\r\n9 9 9 9");
    DosFilePtr f(dos_fopen("\\qorv\\data\\l.dta", "r"));
    ASSERT_TRUE(f);
    char buf[LINE_LIMIT];
    // Each piece is copied into a string, since the next read overwrites buf.
    std::vector<std::string> got;
    while (read_line(f.get(), buf)) got.push_back(buf);
    // Five reads: the first line, two pieces of the long one, the empty line and the unterminated
    // last line.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "5 6 7 8\n");
    // 254 characters are the 7 of "1 2 3 4" plus 247 blanks, which leaves 300 - 247 = 53 blanks
    // and the newline for the next piece.
    EXPECT_EQ(got[1].size(), 254u);
    EXPECT_EQ(got[1].substr(0, 7), "1 2 3 4");
    EXPECT_EQ(got[2], std::string(300 - 247, ' ') + "\n");
    EXPECT_EQ(got[3], "\n");
    EXPECT_EQ(got[4], "9 9 9 9");
}

} // namespace
