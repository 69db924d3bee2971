// Point lines, the two passes, the window sub-files, the strip reader, the
// fault sub-files, the options and the strip plan.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "dos_mem.h"
#include "fg_fixture.h"
#include "input.h"
#include "runlog.h"

namespace {

// x, y and z are compared for LINE_GOOD rows alone; the zeros in the other rows say nothing about
// what the parser leaves in the record.
struct LineCase {
    const char* what;
    std::string line;
    LineKind kind;
    double x, y, z;
};

TEST(FgPointLine, Classification)
{
    // The lengths sit on both sides of the field limits. A number field of 25 characters passes
    // and one of 26 does not, while a coordinate of 25 is refused. A leading sign is not counted:
    // a minus followed by 24 characters is still good. Length is not the whole test, since 24
    // nines fail on the digits before the point, where 17 pass and 18 do not.
    const std::string d24(24, '9'), d25(25, '9'), d26(26, '9');
    const LineCase cases[] = {
        {"good", "1 100.5 200.5 7", LINE_GOOD, 100.5, 200.5, 7},
        {"no z", "1 100.5 200.5", LINE_SHORT, 0, 0, 0},
        {"minus sign", "1 -100.5 200.5 7", LINE_GOOD, -100.5, 200.5, 7},
        {"plus sign", "1 100.5 +200.5 7", LINE_GOOD, 100.5, 200.5, 7},
        {"signs on all three", "p -1 -2 -3.5", LINE_GOOD, -1, -2, -3.5},
        {"minus zero is zero", "1 -0 -0.0 -.", LINE_GOOD, 0, 0, 0},
        {"two signs", "1 --5 2 3", LINE_BAD, 0, 0, 0},
        {"a sign alone", "1 - 2 3", LINE_BAD, 0, 0, 0},
        {"a sign after digits", "1 5- 2 3", LINE_BAD, 0, 0, 0},
        {"exponent", "1 100.5 200.5 7e2", LINE_BAD, 0, 0, 0},
        {"signed exponent", "1 -1e2 200.5 7", LINE_BAD, 0, 0, 0},
        {"tabs", "1\t100.5\t200.5\t7", LINE_GOOD, 100.5, 200.5, 7},
        {"tab after z", "1 100.5 200.5 7\t", LINE_GOOD, 100.5, 200.5, 7},
        {"tabs and spaces mixed", " \t1 \t -2\t\t3  4\t", LINE_GOOD, -2, 3, 4},
        {"commas", "1,-100.5,200.5,7", LINE_GOOD, -100.5, 200.5, 7},
        {"commas with blanks", "1 , 100.5 ,\t200.5, 7,x", LINE_GOOD, 100.5, 200.5, 7},
        {"two commas hold an empty field", "1,100.5,,200.5,7", LINE_BAD, 0, 0, 0},
        {"a trailing comma makes no field", "1,100.5,200.5,", LINE_SHORT, 0, 0, 0},
        {"semicolons are junk", "1;100.5;200.5;7", LINE_SHORT, 0, 0, 0},
        {"column names", "id,x,y,z", LINE_BAD, 0, 0, 0},
        {"column names, spaces", "Point East North Height", LINE_BAD, 0, 0, 0},
        {"junk in a field", "1 100.5 20#0.5 7", LINE_BAD, 0, 0, 0},
        // A line the space rule reads keeps that reading: its first field
        // may hold a comma or a tab.
        {"a comma in the number field", "A,1 10 20 30", LINE_GOOD, 10, 20, 30},
        {"a tab in the number field", "A\t1 10 20 30", LINE_GOOD, 10, 20, 30},
        {"24 characters after a sign", "1 -" + std::string("1234567890.1234567890123") + " 2 3", LINE_GOOD,
         -1234567890.1234567890123, 2, 3},
        {"a sign and 25 characters", "1 -" + d25 + " 2 3", LINE_BAD, 0, 0, 0},
        {"17 digits before the point, negative", "1 2 -12345678901234567 3", LINE_GOOD, 2, -12345678901234567.0, 3},
        {"18 digits before the point, negative", "1 2 3 -123456789012345678", LINE_BAD, 0, 0, 0},
        {"blank", "", LINE_BLANK, 0, 0, 0},
        {"spaces only", "     ", LINE_SHORT, 0, 0, 0},
        {"leading and extra spaces, more fields", "   a1   3.25  4.5 6 x y", LINE_GOOD, 3.25, 4.5, 6},
        {"conversion stops at a second point", "1 1.2.3 . 5.", LINE_GOOD, 1.2, 0, 5},
        {"24-character x", "1 1234567890.1234567890123 2 3", LINE_GOOD, 1234567890.1234567890123, 2, 3},
        // The point must come back from its sub-file's "%lf" text.
        {"17 digits before the point", "1 2 12345678901234567 3", LINE_GOOD, 2, 12345678901234567.0, 3},
        {"18 digits before the point", "1 2 3 123456789012345678", LINE_BAD, 0, 0, 0},
        {"24 digits", "1 " + d24 + " 2 3", LINE_BAD, 0, 0, 0},
        {"25-character x", "1 " + d25 + " 2 3", LINE_BAD, 0, 0, 0},
        {"25-character y", "1 2 " + d25 + " 3", LINE_BAD, 0, 0, 0},
        {"25-character z", "1 2 3 " + d25, LINE_BAD, 0, 0, 0},
        {"25-character number", d25 + " 1 2 3", LINE_GOOD, 1, 2, 3},
        {"26-character number", d26 + " 1 2 3", LINE_BAD, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The record starts zeroed, and num is expected to be 0 after a good line too: the first
        // field has to be present, but its value is not stored, even when it is a plain 1.
        PointRecord p{};
        EXPECT_EQ(parse_pnt_line(c.line, p), c.kind) << c.what;
        if (c.kind == LINE_GOOD) {
            EXPECT_DOUBLE_EQ(p.x, c.x) << c.what;
            EXPECT_DOUBLE_EQ(p.y, c.y) << c.what;
            EXPECT_DOUBLE_EQ(p.z, c.z) << c.what;
            EXPECT_EQ(p.num, 0) << c.what;
        }
    }
    EXPECT_EQ(is_number(""), 1);
    EXPECT_EQ(is_number("12.5"), 1);
    // A comma separates fields and is no decimal sign, so "1,5" is not a number.
    EXPECT_EQ(is_number("1,5"), 0);
}

TEST_F(FgTest, GetPntSkipsAndReportsEveryBadLine)
{
    // DOS line ends; a line far beyond the reading limit whose tail looks
    // like a point of its own.
    std::string longline = "3 7 7 7" + std::string(300, ' ') + "9 9 9 9";
    auto f = text_file("abpnt.txt", "1 1 1 1\r\n\r\n2 1e2 2 3\r\n2 2\r\n" + longline + "\r\n4 5 5 5");
    ASSERT_TRUE(f);
    PointSource src(f.get());
    PointRecord* p = get_pnt(src);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 1);
    // The record belongs to the caller once get_pnt returns it, so it is released here before p is
    // used for the next one.
    dos_free(p);
    p = get_pnt(src);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 7);
    EXPECT_EQ(src.line, 5);
    EXPECT_NE(screen_row(25).find("Insufficient data: line 4"), std::string::npos) << screen_row(25);
    dos_free(p);
    // If the tail of the overlong line were read as a line of its own, this call would return x =
    // 9 instead of 5, and src.line would name a line that the file does not have.
    p = get_pnt(src);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 5);
    EXPECT_EQ(src.line, 6);
    dos_free(p);
    EXPECT_EQ(get_pnt(src), nullptr);
}

TEST_F(FgTest, WarningTexts)
{
    using namespace std::string_literals;
    // text is a std::string and the NUL rows use the s suffix because a plain literal would be cut
    // at the NUL, and the line after it would not reach the file. The second NUL row has two
    // fields before the NUL, so it is short, although the whole line would have had enough.
    struct {
        std::string text;
        const char* warning;
        long count;
    } cases[] = {
        {"1 1 1 1\n\n", "Blank line in input: 2--ignored", 1},
        {"1 1 1 1\n1 a 2 3\n", "Bad data: line 2", 1},
        {"1 1 1 1\n1 2 3\n", "Insufficient data: line 2", 1},
        // A NUL ends the line's text; the line after it is still read.
        {"1 1 1 1\n\0 9 9 9\n2 2 2 2\n"s, "Blank line in input: 2--ignored", 2},
        {"1 1 1 1\n3 3\0 3 3\n4 4 4 4\n"s, "Insufficient data: line 2", 2},
    };
    for (const auto& c : cases) {
        auto f = text_file("abpnt.txt", c.text);
        PointSource src(f.get());
        // Skipped lines do not count: with a good line before and after the NUL line the result is
        // 2.
        EXPECT_EQ(count_pnts(run, src), c.count) << c.warning;
        EXPECT_NE(screen_row(25).find(c.warning), std::string::npos) << screen_row(25);
    }
}

TEST_F(FgTest, FirstPassCountsAndWidens)
{
    const std::string text = "1 10 20 5\n2 30 5 0\n3 20 40 2.5\n";
    auto f = text_file("abpnt.txt", text);
    PointSource src(f.get());
    EXPECT_EQ(count_pnts(run, src), 3);
    EXPECT_EQ(run.ext.xmin, 10);
    EXPECT_EQ(run.ext.xmax, 30);
    EXPECT_EQ(run.ext.ymin, 5);
    EXPECT_EQ(run.ext.ymax, 40);
    EXPECT_EQ(run.ext.zmin, 0);
    EXPECT_EQ(run.ext.zmax, 5);

    // Option Z: the point without elevation neither counts nor widens.
    reset_run();
    // Point 2 (30, 5, 0) held xmax, ymin and zmin. Without it they come from the other two points:
    // xmax 20, ymin 20, zmin 2.5.
    run.skip_zero_z = 1;
    f = text_file("abpnt.txt", text);
    // f now holds another file, so the source must be pointed at it before it is read again.
    src.f = f.get();
    EXPECT_EQ(count_pnts(run, src), 2);
    EXPECT_EQ(run.ext.xmax, 20);
    EXPECT_EQ(run.ext.ymin, 20);
    EXPECT_EQ(run.ext.zmin, 2.5);
}

TEST(FgWindows, IndexOfACoordinate)
{
    // The arguments are the coordinate, the low edge, the window width and the number of windows.
    // (25 - 0) / 25 = 1, so a coordinate on an inner border belongs to the upper window, while
    // 24.999 stays in window 0.
    EXPECT_EQ(window_of(25, 0, 25, 4), 1);
    EXPECT_EQ(window_of(100, 0, 25, 4), 3);   // the maximum edge: last window
    EXPECT_EQ(window_of(0, 0, 25, 4), 0);
    EXPECT_EQ(window_of(24.999, 0, 25, 4), 0);
    // A coordinate below the low edge is held at window 0, as one at the top is held at the last,
    // so the result can index an array of windows.
    EXPECT_EQ(window_of(-1, 0, 25, 4), 0);
    EXPECT_EQ(window_of(5, 5, 0, 4), 0);      // zero extent: one window takes all
}

TEST_F(FgTest, SplitWritesEachWindowsSubFile)
{
    // Points alternate between windows; each sub-file keeps file order.
    auto f = text_file("abpnt.txt", "1 0 5 1.5\n2 100 1 2\n3 25 2 3\n4 10 3 4\n5 99.5 4 0\n6 45 9 5\n");
    // With x from 0 to 100 the four windows are 25 wide, and no point falls in 50 to 75. Window 2
    // therefore writes nothing, and a stale file would otherwise be taken for its points.
    write_text(root.data("tp2.txt"), "0 1.000000 1.000000 1.000000\r\n");   // left over
    PointSource src(f.get());
    long n = count_pnts(run, src);
    ASSERT_EQ(n, 6);
    // The first pass leaves the file at its end; without the seek the split would find no lines.
    // The order count, seek, split matters also because the split cuts up the extents that the
    // count has put into run.ext.
    dos_fseek(f.get(), 0, SEEK_SET);
    split_pnts(run, src, 4, 0);
    // The point number is written as 0 whatever the input had, coordinates get six decimals, and
    // lines end in CR LF. Points 1 and 4, with x 0 and 10, land here in the order of the input.
    EXPECT_EQ(read_text(root.data("tp0.txt")),
              "0 0.000000 5.000000 1.500000\r\n0 10.000000 3.000000 4.000000\r\n");
    EXPECT_EQ(read_text(root.data("tp1.txt")),
              "0 25.000000 2.000000 3.000000\r\n0 45.000000 9.000000 5.000000\r\n");
    EXPECT_FALSE(host_exists(root.data("tp2.txt")));
    EXPECT_EQ(read_text(root.data("tp3.txt")),
              "0 100.000000 1.000000 2.000000\r\n0 99.500000 4.000000 0.000000\r\n");

    // Along y, and with option Z.
    reset_run();
    run.skip_zero_z = 1;
    dos_fseek(f.get(), 0, SEEK_SET);
    // The extents have to be gathered afresh after reset_run, this time without point 5, whose z
    // is 0.
    count_pnts(run, src);
    dos_fseek(f.get(), 0, SEEK_SET);
    // Axis 1 cuts along y. The remaining points run from y = 1 to 9, so two windows are 4 high and
    // meet at 5; point 1 with y = 5 lies on that border and goes to the upper one.
    split_pnts(run, src, 2, 1);
    EXPECT_EQ(read_text(root.data("tp0.txt")),
              "0 100.000000 1.000000 2.000000\r\n0 25.000000 2.000000 3.000000\r\n"
              "0 10.000000 3.000000 4.000000\r\n");
    EXPECT_EQ(read_text(root.data("tp1.txt")),
              "0 0.000000 5.000000 1.500000\r\n0 45.000000 9.000000 5.000000\r\n");
}

// Both passes read on several threads as on one: the same count, extents,
// lines and lines passed over (also where a line's end, a NUL, a line beyond
// the reading limit or a line longer than the blocks the threads take fall
// anywhere), the same sub-files; and the split's account of each window is
// what the strip reader takes back from it, option Z included.
TEST_F(FgTest, PassesOnThreadsReadAsOnOne)
{
    using namespace std::string_literals;
    std::string text;
    char line[80];
    for (int i = 0; i < 70000; ++i) {
        switch (i % 9973) {
        case 11: text += "\r\n"; break;
        case 12: text += "7 1 2\n"; break;
        case 13: text += "8 1 x 2 3\r\n"; break;
        case 14: text += "9 3 3\0 3 3\n"s; break;
        case 15: text += "10 5 5 5" + std::string(300, ' ') + "9 9 9 9\n"; break;
        case 16: text += "11 5\r5 5 5\n"; break;
        case 17: text += std::string(70000, '1') + " 2 3 4\n"; break;
        default: {
            // 0.0000004 is not 0 in the input, where seven decimals are printed, so option Z lets
            // it through both passes. The sub-file has six decimals and holds 0.000000, which the
            // strip reader then takes for a missing elevation. Those points are written but not
            // loaded, and the window accounts must show the difference. The branch for i % 7 gives
            // a true 0, dropped already when the input is read.
            const double z = i % 5 == 0 ? 0.0000004 : i % 7 == 0 ? 0 : 100 + (i % 997) * 0.125;
            std::snprintf(line, sizeof line, "%d %d.%03d %d.%03d %.7f%s", i, static_cast<int>((i * 7919L) % 100000), i % 1000,
                          static_cast<int>((i * 104729L) % 90000), (i * 31) % 1000, z, i % 3 ? "\n" : "\r\n");
            text += line;
        }
        }
    }
    text += "70000 1.5 2.5 3.5";   // no line end
    const std::string name = "\\qorv\\data\\abpnt.txt";
    // Holds what one pass leaves behind. It has to be saved before the next pass, which resets the
    // run and uses the same sub-file names.
    struct Pass {
        long count = 0, lines = 0;
        Extents ext{};
        std::vector<LogSkip> skips;
        std::vector<WindowStat> stats;
        std::vector<std::string> subfiles;
    };
    const int windows = 40;
    for (int zopt : {0, 1}) {
        SCOPED_TRACE(zopt);
        // One thread, four, and four with the windows kept in memory:
        // written out they are the sub-files, and the strip reader takes
        // from memory what it takes from those.
        Pass pass[3];
        std::vector<std::vector<PointRecord>> kept_points(windows);
        for (int k = 0; k < 3; ++k) {
            reset_run();
            run.skip_zero_z = zopt;
            log_begin("facetgen", run.ctx);
            auto f = text_file("abpnt.txt", text);
            PointSource src(f.get(), name);
            pass[k].count = count_pnts(run, src, k == 0 ? 1 : 4);
            // Taken before the split, which reads the file through the same source again.
            pass[k].lines = src.line;
            pass[k].ext = run.ext;
            dos_fseek(f.get(), 0, SEEK_SET);
            // The last two arguments are the number of threads and whether the windows stay in
            // memory. Axis 1 cuts along y into 40 windows.
            pass[k].stats = split_pnts(run, src, windows, 1, k == 0 ? 1 : 4, k == 2);
            pass[k].skips = log_skips();
            if (k == 2) {
                for (int i = 0; i < windows; ++i) {
                    // Neither this split nor the file-writing pass before it may have a sub-file
                    // left on disk at this point.
                    EXPECT_FALSE(host_exists(root.data("tp" + std::to_string(i) + ".txt"))) << i;
                    // Even windows are taken from memory; odd ones stay behind so that
                    // write_kept_windows has something to write.
                    if (i % 2) continue;
                    DList* list = new_dlist();
                    // The result depends on written, not on count: a window whose points all drop
                    // out under option Z still reports true, with an empty list.
                    EXPECT_EQ(load_window(run, i, list), pass[k].stats[static_cast<std::size_t>(i)].written > 0);
                    for (DLink* l = list->first; l; l = l->next) {
                        // The record is copied before it is freed. Records and links are released
                        // separately: the link is still needed to reach the next one, and
                        // free_dlist takes it after the loop.
                        kept_points[static_cast<std::size_t>(i)].push_back(*static_cast<PointRecord*>(l->data));
                        dos_free(l->data);
                    }
                    free_dlist(list);
                }
                // The run ends early: the windows not taken go to files.
                write_kept_windows();
                // The second call must change nothing. If it appended the points again, the odd
                // windows would hold them twice and differ from pass[1] below.
                write_kept_windows();
            }
            for (int i = 0; i < windows; ++i) {
                const std::string sub = root.data("tp" + std::to_string(i) + ".txt");
                // The marker keeps a missing sub-file apart from one that exists but is empty.
                pass[k].subfiles.push_back(host_exists(sub) ? read_text(sub) : "(none)");
            }
        }
        EXPECT_EQ(pass[2].count, pass[0].count);
        for (int i = 0; i < windows; ++i) {
            const std::size_t w = static_cast<std::size_t>(i);
            // Compared as bytes, so the extents must agree to the last bit; merging the threads'
            // results may not shift a value even by rounding.
            EXPECT_EQ(std::memcmp(&pass[2].stats[w], &pass[1].stats[w], sizeof(WindowStat)), 0) << i;
            // Taken ones are gone; the rest were written as the split writes.
            if (i % 2 == 0) {
                EXPECT_EQ(pass[2].subfiles[w], "(none)") << i;
            } else {
                EXPECT_EQ(pass[2].subfiles[w], pass[1].subfiles[w]) << i;
            }
            // The sub-files of the threaded pass, for the strip reader below.
            const std::string sub = root.data("tp" + std::to_string(i) + ".txt");
            // The in-memory pass has left files for some odd windows at most, so the full set of
            // pass[1] is put back. Windows without points must have no file, since load_window is
            // expected to report false for them.
            if (pass[1].subfiles[w] != "(none)") write_text(sub, pass[1].subfiles[w]);
            else std::remove(sub.c_str());
        }
        EXPECT_GT(pass[0].count, 50000);
        // There is one entry per reason, not per line: the text has many skipped lines and is read
        // twice, yet three entries remain.
        EXPECT_EQ(pass[0].skips.size(), 3u);   // blank, short and bad lines
        EXPECT_EQ(pass[1].count, pass[0].count);
        // 70000 lines from the loop and the last one without a line end. The lone CR inside case
        // 16 and the long blank run of case 15 must not split a line, or the total would be
        // higher.
        EXPECT_EQ(pass[0].lines, 70001);
        EXPECT_EQ(pass[1].lines, pass[0].lines);
        EXPECT_EQ(std::memcmp(&pass[1].ext, &pass[0].ext, sizeof(Extents)), 0);
        ASSERT_EQ(pass[1].skips.size(), pass[0].skips.size());
        for (std::size_t j = 0; j < pass[0].skips.size(); ++j) {
            EXPECT_EQ(pass[1].skips[j].reason, pass[0].skips[j].reason);
            EXPECT_EQ(pass[1].skips[j].lines, pass[0].skips[j].lines);
        }
        EXPECT_TRUE(pass[1].subfiles == pass[0].subfiles);

        // The account against the strip reader, window by window.
        long none = 0;
        for (int i = 0; i < windows; ++i) {
            const WindowStat& w = pass[1].stats[static_cast<std::size_t>(i)];
            DList* list = new_dlist();
            EXPECT_EQ(load_window(run, i, list), w.written > 0);
            EXPECT_EQ(list->count, w.count);
            // The extents are rebuilt from the points as loaded and must match those of the split
            // bit for bit. The split therefore has to account for values as they read back from
            // six decimals: a z of 0.0000004 counts as 0 here, not as itself.
            Extents e = START_EXTENTS;
            std::size_t k = 0;
            for (DLink* l = list->first; l; l = l->next, ++k) {
                const PointRecord& p = *static_cast<PointRecord*>(l->data);
                widen(e, p);
                if (i % 2 == 0) {
                    // From memory, the same points in the same order.
                    const auto& from_memory = kept_points[static_cast<std::size_t>(i)];
                    EXPECT_TRUE(k < from_memory.size() && std::memcmp(&from_memory[k], &p, sizeof p) == 0) << i << " " << k;
                }
                dos_free(l->data);
            }
            if (i % 2 == 0) {
                EXPECT_EQ(k, kept_points[static_cast<std::size_t>(i)].size()) << i;
            }
            EXPECT_EQ(std::memcmp(&e, &w.ext, sizeof(Extents)), 0) << i;
            // Counts the windows from which the reader kept fewer points than were written.
            none += w.written > 0 && w.count < w.written;
            free_dlist(list);
        }
        if (zopt == 1) {
            EXPECT_GT(none, 0);   // elevations that read back as 0 were left out
        }
    }
}

TEST_F(FgTest, StripReaderLoadsInFileOrderAndWidens)
{
    // The order is xmin, ymin, xmax, ymax, zmin, zmax. The strip starts as x 50 to 60 and y 0 to
    // 10. The second point, (61.25, 11), lies outside and pushes xmax and ymax out, while xmin
    // stays 50 although the smallest x read is 55.
    run.ext = Extents{50, 0, 60, 10, 1e100, -1e-100};
    auto f = text_file("tp3.txt", "0 55.000000 2.000000 7.000000\r\n0 61.250000 11.000000 0.000000\r\n");
    DList* list = load_pnts(run, f.get());
    // A fatal check, because the lines below follow first and next without testing them.
    ASSERT_EQ(list->count, 2);
    auto* a = static_cast<PointRecord*>(list->first->data);
    auto* b = static_cast<PointRecord*>(list->first->next->data);
    EXPECT_EQ(a->x, 55);
    EXPECT_EQ(b->x, 61.25);
    EXPECT_EQ(run.ext.xmin, 50);
    EXPECT_EQ(run.ext.xmax, 61.25);
    EXPECT_EQ(run.ext.ymax, 11);
    EXPECT_EQ(run.ext.zmin, 0);
    EXPECT_EQ(run.ext.zmax, 7);
    dos_free(a);
    dos_free(b);
    free_dlist(list);

    // The second point has z = 0 and is left out, so a single record remains to be freed.
    run.skip_zero_z = 1;
    f = text_file("tp3.txt", "0 55.000000 2.000000 7.000000\r\n0 61.250000 11.000000 0.000000\r\n");
    list = load_pnts(run, f.get());
    EXPECT_EQ(list->count, 1);
    dos_free(list->first->data);
    free_dlist(list);
}

struct FaultCase {
    const char* what;
    const char* faults;
    const char* subfile;   // nullptr: no sub-file
};

TEST_F(FgTest, FaultPartition)
{
    // The window is open at its low edges and closed at its high ones: x = 0 is outside and x = 40
    // inside, and likewise y = 0 and y = 10. A vertex on the border of two adjoining strips thus
    // belongs to the lower one alone. A polyline that leaves the window and returns gets a new S
    // at its first vertex back inside, as at x = 20 after x = 50.
    const FaultCase cases[] = {
        {"one piece", "S5 5 1\n 50 5 1\n 95 5 1\n", "S5.000000 5.000000 1.000000\r\n"},
        {"in, out, in: two pieces", "S5 5 1\n 10 5 2\n 50 5 1\n 20 5 3\n 30 6 4\n",
         "S5.000000 5.000000 1.000000\r\n 10.000000 5.000000 2.000000\r\n"
         "S20.000000 5.000000 3.000000\r\n 30.000000 6.000000 4.000000\r\n"},
        {"x = xmin outside, x = xmax inside", "S0 5 1\n 40 5 2\n", "S40.000000 5.000000 2.000000\r\n"},
        {"y = ymin outside, y = ymax inside", "S5 0 1\n 5 10 2\n", "S5.000000 10.000000 2.000000\r\n"},
        {"two faults", "S1 1 1\n 2 2 2\nS3 3 3\n", "S1.000000 1.000000 1.000000\r\n 2.000000 2.000000 2.000000\r\n"
                                                     "S3.000000 3.000000 3.000000\r\n"},
        {"vertices before the first S make a fault", " 5 5 1\n 6 6 1\nS50 5 1\n 7 7 1\n",
         "S5.000000 5.000000 1.000000\r\n 6.000000 6.000000 1.000000\r\nS7.000000 7.000000 1.000000\r\n"},
        {"other capitals continue, lower case ends", "S1 1 1\nL2 2 2\nx\n 3 3 3\n",
         "S1.000000 1.000000 1.000000\r\n 2.000000 2.000000 2.000000\r\n"},
        {"a missing z is 0", "S5 5", "S5.000000 5.000000 0.000000\r\n"},
        {"DOS line ends", "S5 5 1\r\n 6 6 1\r\n", "S5.000000 5.000000 1.000000\r\n 6.000000 6.000000 1.000000\r\n"},
        {"nothing inside", "S50 5 1\n 60 5 1\n", nullptr},
    };
    for (const auto& c : cases) {
        reset_run();
        run.ext = Extents{0, 0, 40, 10, 0, 5};
        write_text(root.data("abflt.txt"), c.faults);
        chk_for_faults(run);
        // have_faults tells that there is a fault file, not that this strip has a piece of it: it
        // is set in the last row too, where no sub-file is written.
        EXPECT_TRUE(run.have_faults) << c.what;
        if (c.subfile) EXPECT_EQ(read_text(root.data("abf0.txt")), c.subfile) << c.what;
        else EXPECT_FALSE(host_exists(root.data("abf0.txt"))) << c.what;
    }
}

TEST_F(FgTest, FaultSubFileIsRebuiltPerStrip)
{
    run.ext = Extents{0, 0, 40, 10, 0, 5};
    write_text(root.data("abflt.txt"), "S5 5 1\n");
    write_text(root.data("abf0.txt"), "S1.000000 1.000000 1.000000\r\n");   // an earlier run's
    chk_for_faults(run);
    EXPECT_EQ(read_text(root.data("abf0.txt")), "S5.000000 5.000000 1.000000\r\n");

    // Strip 100: its number must not read as the outside mark.
    run.strip = 100;
    chk_for_faults(run);
    EXPECT_EQ(read_text(root.data("abf100.txt")), "S5.000000 5.000000 1.000000\r\n");

    // Without a fault file: the old sub-file goes, have_faults stays.
    std::remove(root.data("abflt.txt").c_str());
    // The earlier calls have set have_faults; it is cleared here so that a false value afterwards
    // shows that chk_for_faults left it alone.
    reset_run();
    chk_for_faults(run);
    EXPECT_FALSE(run.have_faults);
    EXPECT_FALSE(host_exists(root.data("abf0.txt")));
}

TEST(FgOptions, Table)
{
    // The first character of an argument is not looked at ("xz1" works like "-Z1"), and the letter
    // may be in either case. -D with digit n gives 2n + 1, so -D4 gives 9. A repeated option is
    // decided by its last use, even an invalid one: -C2 then -C9 ends at the default 3. An unknown
    // argument does not stop the reading, and the last unknown one is returned.
    struct {
        std::vector<std::string> args;
        int density, cross, end, zero, b, d;
        std::string unknown;
    } cases[] = {
        {{}, 3, 0, 0, 0, 0, 1, ""},
        {{"-c2"}, 7, 0, 0, 0, 0, 1, ""},
        {{"/C2"}, 7, 0, 0, 0, 0, 1, ""},
        {{"-C0"}, 1, 0, 0, 0, 0, 1, ""},
        {{"-C1"}, 5, 0, 0, 0, 0, 1, ""},
        {{"-C3"}, 2, 0, 0, 0, 0, 1, ""},
        {{"-Cx"}, 3, 0, 0, 0, 0, 1, ""},
        {{"-C"}, 3, 0, 0, 0, 0, 1, ""},
        {{"-C2", "-C9"}, 3, 0, 0, 0, 0, 1, ""},
        {{"-S1"}, 3, 0, 1, 0, 0, 1, ""},
        {{"-s2"}, 3, 0, 2, 0, 0, 1, ""},
        {{"-S3"}, 3, 0, 0, 0, 0, 1, ""},
        {{"-Z1"}, 3, 0, 0, 1, 0, 1, ""},
        {{"xz1"}, 3, 0, 0, 1, 0, 1, ""},
        {{"-Z0"}, 3, 0, 0, 0, 0, 1, ""},
        {{"-O1"}, 3, 1, 0, 0, 0, 1, ""},
        {{"-O2"}, 3, 2, 0, 0, 0, 1, ""},
        {{"-B1", "-D4"}, 3, 0, 0, 0, 1, 9, ""},
        {{"-D1"}, 3, 0, 0, 0, 0, 3, ""},
        {{"-D2"}, 3, 0, 0, 0, 0, 5, ""},
        {{"-D3"}, 3, 0, 0, 0, 0, 7, ""},
        {{"-Q1", "-C2", "-"}, 7, 0, 0, 0, 0, 1, "-"},
        {{"-Q1"}, 3, 0, 0, 0, 0, 1, "-Q1"},
    };
    for (const auto& c : cases) {
        RunState run;
        run.cell_density = 99;   // the defaults are set by the reader
        // The program name and the data name take the first two places; options are read from the
        // third on.
        std::vector<std::string> argv_s = {"facetgen", "ab"};
        argv_s.insert(argv_s.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of argv_s, so they are gathered after the insert; a
        // later growth of that vector would leave them dangling.
        for (auto& s : argv_s) argv.push_back(s.data());
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(read_opts(run, static_cast<int>(argv.size()), argv.data()), c.unknown) << what;
        EXPECT_EQ(run.cell_density, c.density) << what;
        EXPECT_EQ(run.cross_rule, c.cross) << what;
        EXPECT_EQ(run.end_mode, c.end) << what;
        EXPECT_EQ(run.skip_zero_z, c.zero) << what;
        EXPECT_EQ(run.opt_b, c.b) << what;
        EXPECT_EQ(run.opt_d, c.d) << what;
    }
}

TEST(FgStripPlan, WindowCountAndWindows)
{
    EXPECT_EQ(plan_strips(1), 1);
    EXPECT_EQ(plan_strips(2000), 1);
    // Up to 2000 points make one window. Above that these counts are the points divided by 100 and
    // rounded up: 2001 gives 21 and 32767 gives 328.
    EXPECT_EQ(plan_strips(2001), 21);
    EXPECT_EQ(plan_strips(2499), 25);
    EXPECT_EQ(plan_strips(32767), 328);

    RunState run;
    run.ext = Extents{10, 0, 50, 7, 1, 2};
    run.cut_axis = 0;
    run.step_x = 10;
    move_window(run, 0);
    EXPECT_EQ(run.ext.xmin, 10);
    EXPECT_EQ(run.ext.xmax, 20);
    run.ext.xmax = 21;   // widened by the strip's points
    // The new window begins where the last one ended after widening, at 21, not at 10 + 10 = 20,
    // and is again 10 wide. Windows must therefore be visited in order, with run.ext carried from
    // one to the next.
    move_window(run, 1);
    EXPECT_EQ(run.ext.xmin, 21);
    EXPECT_EQ(run.ext.xmax, 31);
    EXPECT_EQ(run.ext.ymin, 0);
    EXPECT_EQ(run.ext.ymax, 7);

    run.ext = Extents{0, 5, 3, 45, 1, 2};
    run.cut_axis = 1;
    run.step_y = 20;
    // Along y the first window is 5 to 25 and the next 25 to 45; the x range stays as it was.
    move_window(run, 0);
    EXPECT_EQ(run.ext.ymax, 25);
    move_window(run, 1);
    EXPECT_EQ(run.ext.ymin, 25);
    EXPECT_EQ(run.ext.ymax, 45);
    EXPECT_EQ(run.ext.xmax, 3);
}

} // namespace

namespace {

// Ends that the run must take instead of going on with lost points or
// writes: the exit code and the fatal status in err.log.
TEST_F(FgTest, FailuresEndTheRunWithTheFatalStatus)
{
    const std::string pts = "1 0 5 1.5\n2 100 1 2\n3 25 2 3\n";
    struct {
        const char* what;
        std::function<void()> work;
        int code;
        const char* message;
    } cases[] = {
        {"a point sub-file write fails",
         [&] {
             auto f = text_file("abpnt.txt", pts);
             PointSource src(f.get());
             count_pnts(run, src);
             dos_fseek(f.get(), 0, SEEK_SET);
             // Armed after the first pass and the seek, so that the failure falls in the split.
             inject_write_fail(2);
             split_pnts(run, src, 4, 0);
         },
         1, "Unable to write point sub-file"},
        {"a fault sub-file write fails",
         [&] {
             run.ext = Extents{0, 0, 40, 10, 0, 5};
             write_text(root.data("abflt.txt"), "S5 5 1\n 6 6 1\n");
             inject_write_fail(2);
             chk_for_faults(run);
         },
         1, "error writing to fault file"},
        {"a point sub-file cannot be opened",
         [&] {
             auto f = text_file("abpnt.txt", pts);
             PointSource src(f.get());
             count_pnts(run, src);
             dos_fseek(f.get(), 0, SEEK_SET);
             // A directory under the sub-file's name makes opening it for writing fail. A file
             // left there would stand in the way of creating the directory, so it is removed
             // first. The point with x = 25 belongs to window 1, which makes the split need this
             // name.
             std::filesystem::remove(root.data("tp1.txt"));
             std::filesystem::create_directory(root.data("tp1.txt"));
             split_pnts(run, src, 4, 0);
         },
         1, "Unable to open point sub-file"},
        {"the fault sub-file cannot be opened",
         [&] {
             run.ext = Extents{0, 0, 40, 10, 0, 5};
             write_text(root.data("abflt.txt"), "S5 5 1\n");
             std::filesystem::remove(root.data("abf0.txt"));
             std::filesystem::create_directory(root.data("abf0.txt"));
             chk_for_faults(run);
         },
         1, "error writing to fault file"},
        {"no memory for a fault vertex",
         [&] {
             write_text(root.data("abflt.txt"), "S5 5 1\n");
             // The number counts allocations from this call on, so an allocation added or moved
             // earlier in chk_for_faults shifts which one fails and with it the expected message.
             inject_alloc_fail(2);   // the fault file's name, then the vertex
             chk_for_faults(run);
         },
         1, "Out of RAM: chk_for_faults"},
        {"a vertex cannot be appended to its fault",
         [&] {
             write_text(root.data("abflt.txt"), "S5 5 1\n");
             inject_alloc_fail(4);   // name, vertex, fault header, link
             chk_for_faults(run);
         },
         1, "error appending fault"},
        {"no memory to keep a point of the strip",
         [&] {
             auto f = text_file("tp0.txt", "0 1.000000 1.000000 1.000000\r\n");
             inject_alloc_fail(3);   // the list header, the record, its link
             load_pnts(run, f.get());
         },
         1, "Memory Allocation Error : load_pnts, app_dbly"},
        {"no memory for a point record",
         [&] {
             auto f = text_file("abpnt.txt", pts);
             PointSource src(f.get());
             // The first allocation is the record itself. This failure ends with code 3, where the
             // other rows have 1.
             inject_alloc_fail(1);
             get_pnt(src);
         },
         3, "Memory Allocation Error: get_pnt"},
    };
    for (const auto& c : cases) {
        // Files outlast the child process that writes them, so the message of the previous row has
        // to go before the next one runs.
        std::remove(root.data("err.log").c_str());
        // The work runs in a child process, so armed failures and changes to run do not reach the
        // next row. The parent then reads the err.log which that child left.
        EXPECT_EXIT(c.work(), ::testing::ExitedWithCode(c.code), "") << c.what;
        EXPECT_EQ(read_text(root.data("err.log")), std::string("-1\r\n") + c.message + "\r\n") << c.what;
    }
}

} // namespace
