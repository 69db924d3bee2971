// The run log: the summary's content and the sections of the log file.
#include <gtest/gtest.h>

#include <string>

#include "context.h"
#include "pfile.h"
#include "runlog.h"
#include "testkit.h"

namespace {

// Drops each carriage return, so a comparison with literals that use bare newlines holds whichever
// line ends the log file has.
std::string unix_text(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

TEST(RunLog, SummaryCountsSkipsAndFiles)
{
    DosRoot root;
    log_begin("facetgen", make_context("ab"));
    log_count("lines read", 12);
    // Adds under one label are summed: 4 + 3 gives the 7 read back through log_value and shown in
    // the summary.
    log_add("points accepted", 4);
    log_add("points accepted", 3);
    // A line read twice (two passes) and a reason kept in line order.
    for (long line : {9L, 3L, 3L, 11L, 12L, 14L, 20L}) log_skip("\\qorv\\data\\abpnt.txt", "bad data", line);
    log_skip("\\qorv\\data\\abpnt.txt", "insufficient data", 5);
    // A note or a written file reported twice must still give one summary line.
    log_note("Orphaned Points Found -- Deleted");
    log_note("Orphaned Points Found -- Deleted");
    log_file("\\qorv\\data\\abmsh.dxb");
    log_file("\\qorv\\data\\abmsh.dxb");
    EXPECT_EQ(log_value("points accepted"), 7);
    const std::string pnt = root.data("abpnt.txt");
    EXPECT_EQ(log_text(true, ""), "facetgen ab: finished\n"
                                  "  lines read: 12\n"
                                  "  points accepted: 7\n"
                                  "  lines passed over in " + pnt + ":\n"
                                  "    bad data: 6 lines (first: 3, 9, 11, 12, 14, ...)\n"
                                  "    insufficient data: 1 line (line 5)\n"
                                  "  note: Orphaned Points Found -- Deleted\n"
                                  "  wrote " + root.data("abmsh.dxb") + "\n");
    log_failure_file("\\qorv\\data\\abpnt.txt");
    EXPECT_EQ(log_text(false, "Unable to open point data file").substr(0, 100),
              ("facetgen ab: FAILED: Unable to open point data file\n  file concerned: " + pnt + "\n").substr(0, 100));
}

TEST(RunLog, EachProgramKeepsItsLastSection)
{
    DosRoot root;
    log_begin("facetgen", make_context("ab"));
    log_count("strips", 2);
    log_end(true, "");
    log_begin("seamjoin", make_context("ab"));
    log_end(false, "Unable to open file x");
    // The second facetgen run replaces the section of the first and lands after seamjoin's, so the
    // log is ordered by each program's latest end.
    log_begin("facetgen", make_context("ab"));
    log_count("strips", 3);
    log_end(true, "");
    log_end(true, "");   // only the first end counts
    EXPECT_EQ(unix_text(read_text(root.data("ablog.txt"))),
              "seamjoin ab: FAILED: Unable to open file x\n"
              "facetgen ab: finished\n"
              "  strips: 3\n");
}

} // namespace
