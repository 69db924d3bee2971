// Point files as surveyors export them, read into the suite's point file.
#include <gtest/gtest.h>

#include "points.h"
#include "testkit.h"

namespace {

// Feeds short point texts to convert_points and compares the file it writes, one "number x y z"
// line for each good point, together with the counts left in the PointScan. The table drives the
// first test; the other two check the line numbers of skipped lines and the refusals of
// parse_order and convert_points.
struct Case {
    const char* name;
    const char* order;     // "" lets the reader choose
    const char* text;
    const char* want;      // the suite's point file
    long bad;              // lines skipped
    bool header;
};

// Points are numbered anew from 1, whatever number they came with, while coordinates keep their
// spelling: "+2" stays "+2". An exponent such as 1e3 makes a line bad.
const Case CASES[] = {
    {"plain PENZ", "", "1 100.5 200.25 30\n2 101 201 31\n", "1 100.5 200.25 30\n2 101 201 31\n", 0, false},
    {"three columns are ENZ", "", "100 200 30\n", "1 100 200 30\n", 0, false},
    {"PNEZD with a header names its order", "",
     "Point,Northing,Easting,Elevation,Description\n7,5000.1,300.2,-4.5,TOP\n8, 5001 , 301 ,+2,x\n",
     "1 300.2 5000.1 -4.5\n2 301 5001 +2\n", 0, true},
    {"order given beats the guess", "PNEZ", "1 5000 300 10\n", "1 300 5000 10\n", 0, false},
    {"tabs", "ENZ", "1.5\t2.5\t3.5\n", "1 1.5 2.5 3.5\n", 0, false},
    {"XYZ", "xyz", "10,20,30\n", "1 10 20 30\n", 0, false},
    {"bad lines are counted, blank ones not", "PENZ",
     "1 1 1 1\n\n2 1e3 1 1\n3 a 1 1\n4 1 1\n5 2 2 2\n", "1 1 1 1\n2 2 2 2\n", 3, false},
    {"a header of unknown names is still skipped", "", "foo bar baz qux\n1 2 3 4\n", "1 2 3 4\n", 0, true},
    {"two points in a number", "ENZ", "1..2 3 4\n1.2.3 3 4\n", "", 2, false},
};

}  // namespace

TEST(DtmPoints, ReadsTheUsualExports)
{
    DosRoot root;
    for (const Case& c : CASES) {
        std::string src = root.host("in.txt"), dst = root.host("out.txt");
        write_text(src, c.text);
        // Fresh for every case, so no count carries over from the one before.
        PointScan scan;
        std::string why;
        // True even when no line is a point: the last case skips both its lines and leaves an
        // empty file.
        ASSERT_TRUE(convert_points(src, dst, c.order, scan, why)) << c.name << ": " << why;
        EXPECT_EQ(read_text(dst), c.want) << c.name;
        EXPECT_EQ(scan.bad, c.bad) << c.name;
        EXPECT_EQ(scan.header, c.header) << c.name;
        EXPECT_EQ(static_cast<long>(scan.bad_lines.size()), c.bad) << c.name;
    }
}

TEST(DtmPoints, SkippedLinesKeepTheirNumbers)
{
    DosRoot root;
    write_text(root.host("in.txt"), "P,N,E,Z\n1,1,1,1\n2,x,1,1\n3,1,1\n4,2,2,2\n");
    PointScan scan;
    std::string why;
    ASSERT_TRUE(convert_points(root.host("in.txt"), root.host("out.txt"), "", scan, why));
    ASSERT_EQ(scan.bad_lines, (std::vector<long>{3, 4}));
    EXPECT_EQ(scan.points, 2);
    // No order was given; this one was read from the header.
    EXPECT_EQ(scan.order, "PNEZ");
}

TEST(DtmPoints, RefusesUnknownOrdersAndMissingFiles)
{
    PointOrder o;
    std::string why;
    // An empty order is refused here, although convert_points takes it as a request to choose.
    for (const char* bad : {"", "PZ", "NNZ", "PNEZDD", "ABC"}) {
        EXPECT_FALSE(parse_order(bad, o, why)) << bad;
        EXPECT_NE(why.find("PNEZ"), std::string::npos);
    }
    EXPECT_TRUE(parse_order("pnezd", o, why));
    // The members are column indexes counted from 0, and lower case letters are accepted: in
    // "pnezd" n is 1, e is 2 and z is 3.
    EXPECT_EQ(o.e, 2);
    EXPECT_EQ(o.n, 1);
    EXPECT_EQ(o.z, 3);
    DosRoot root;
    PointScan scan;
    EXPECT_FALSE(convert_points(root.host("none.txt"), root.host("out.txt"), "", scan, why));
    EXPECT_NE(why.find("none.txt"), std::string::npos);
}
