// The console on the emulated display: the main screen, the panels, the
// value writers, the warning line and the monochrome mapping are read back
// from the display cells; con_init's stop, the line readers and the prompt
// run in a child process.
#include "console.h"
#include "screen.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <string>

namespace {
uint8_t ch_at(int row, int col) { return scr().mem[((row - 1) * SCR_COLS + col - 1) * 2]; }
uint8_t attr_at(int row, int col) { return scr().mem[((row - 1) * SCR_COLS + col - 1) * 2 + 1]; }

std::string text_at(int row, int col, int len)
{
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(ch_at(row, col + i));
    return s;
}

// Every cell of the absolute rectangle has attribute a.
bool rect_attr(int top, int left, int bottom, int right, uint8_t a)
{
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            if (attr_at(r, c) != a) return false;
    return true;
}

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        scr_set_bios_mode(3);
        con_init();
        main_screen();
    }
};
} // namespace

TEST_F(Console, MainScreenFrameTitleAndPanes)
{
    const uint8_t frame = 0x1F;   // white on blue
    EXPECT_EQ(ch_at(1, 1), 201);
    EXPECT_EQ(ch_at(1, 80), 187);
    EXPECT_EQ(ch_at(24, 1), 200);
    EXPECT_EQ(ch_at(24, 80), 188);
    EXPECT_EQ(ch_at(12, 1), 204);
    EXPECT_EQ(ch_at(12, 80), 185);
    for (int c = 2; c <= 79; ++c) {
        EXPECT_EQ(ch_at(12, c), 205) << c;
        EXPECT_EQ(ch_at(24, c), 205) << c;
        if (c < 37) {
            EXPECT_EQ(ch_at(1, c), 205) << c;
        }
    }
    for (int r = 2; r <= 23; ++r) {
        if (r == 12) continue;
        EXPECT_EQ(ch_at(r, 1), 186) << r;
        EXPECT_EQ(ch_at(r, 80), 186) << r;
    }
    EXPECT_TRUE(rect_attr(12, 1, 12, 80, frame));
    EXPECT_EQ(attr_at(1, 1), frame);
    EXPECT_EQ(attr_at(24, 80), frame);

    // The name runs one column past its window, over the frame's top edge.
    EXPECT_EQ(text_at(1, 37, 8), " Quorvex");
    EXPECT_TRUE(rect_attr(1, 37, 1, 44, 0x47));
    EXPECT_EQ(ch_at(1, 45), 205);
    EXPECT_EQ(attr_at(1, 45), frame);

    EXPECT_TRUE(rect_attr(25, 1, 25, 80, 0x47));   // the red bottom bar
    EXPECT_EQ(text_at(25, 1, 80), std::string(80, ' '));
    EXPECT_TRUE(rect_attr(2, 2, 11, 79, 0x71));    // upper pane
    EXPECT_TRUE(rect_attr(13, 2, 23, 79, 0x71));   // lower pane

    // Left in the window (2, 2, 24, 79) with the cursor home.
    RowCol rc = where_rc();
    EXPECT_EQ(rc.row, 1);
    EXPECT_EQ(rc.col, 1);
    EXPECT_EQ(scr().cur_row, 1);
    EXPECT_EQ(scr().cur_col, 1);
}

struct PanelCase {
    const char* name;
    bool status;
    int kind, extra;
    int top, left, bottom, right;   // absolute window
    int title_col;                  // window column of the title
    const char* title;
    int value_col;                  // PanelPos.col
    int labels;
    const char* first_label;
    const char* last_label;
};

TEST_F(Console, PanelGeometry)
{
    const PanelCase cases[] = {
        {"facetgen status", true, 0, 6, 13, 27, 22, 53, 7, "T.I.N. STATUS", 21, 8, "Reading Points:",
         "Creating DXB File:"},
        {"facetgen data", false, 0, 15, 2, 21, 5, 59, 14, "T.I.N. DATA", 26, 4, "Minimum Elevation: ",
         "Number of Chain Points: "},
        {"seamjoin status", true, 10, 15, 13, 23, 16, 56, 11, "T.I.N. STATUS", 19, 2, "Merging TINs: ",
         "Number of swaps: "},
    };
    for (const PanelCase& p : cases) {
        SCOPED_TRACE(p.name);
        main_screen();
        PanelPos pos{};
        if (p.status) open_status(p.kind, p.extra, &pos);
        else open_data(p.kind, p.extra, &pos);
        const uint8_t a = p.status ? 0x74 : 0x70;
        EXPECT_EQ(pos.row, 3);
        EXPECT_EQ(pos.col, p.value_col);
        EXPECT_TRUE(rect_attr(p.top, p.left, p.bottom, p.right, a));
        EXPECT_EQ(attr_at(p.top, p.left - 1), 0x71);
        EXPECT_EQ(attr_at(p.top, p.right + 1), 0x71);
        EXPECT_EQ(attr_at(p.bottom + 1, p.right), 0x71);
        EXPECT_EQ(text_at(p.top, p.left + p.title_col - 1, static_cast<int>(std::string(p.title).size())),
                  p.title);
        // Labels at window column 2 from window row 3; the data panel's run
        // below its cleared window.
        std::string first = p.first_label, last = p.last_label;
        EXPECT_EQ(text_at(p.top + 2, p.left + 1, static_cast<int>(first.size())), first);
        EXPECT_EQ(text_at(p.top + 1 + p.labels, p.left + 1, static_cast<int>(last.size())), last);
        EXPECT_EQ(attr_at(p.top + 1 + p.labels, p.left + 1), a);

        // The writer of the kind puts values at the value column.
        if (p.status && p.kind == 0) {
            const char* v[8] = {"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8"};
            pos.values = v;
            for (pos.line = 1; pos.line <= 8; ++pos.line) status_writer(0)(&pos);
            for (int i = 0; i < 8; ++i) EXPECT_EQ(text_at(p.top + 2 + i, p.left + p.value_col - 1, 2), v[i]);
        } else if (p.status) {
            const char* v[2] = {"1 of 3", "42"};
            pos.values = v;
            for (pos.line = 1; pos.line <= 2; ++pos.line) status_writer(10)(&pos);
            EXPECT_EQ(text_at(15, 24, 23), "Merging TINs:    1 of 3");
            EXPECT_EQ(text_at(16, 24, 19), "Number of swaps: 42");
            EXPECT_EQ(attr_at(16, 41), 0x74);
        } else {
            TinData d{12.5, -99.25, 1234, 7};
            pos.values = &d;
            data_writer(0)(&pos);
            EXPECT_EQ(text_at(4, 22, 28), "Minimum Elevation:      12.5");
            EXPECT_EQ(text_at(4, 46, 10), "12.500000 ");
            EXPECT_EQ(text_at(5, 46, 10), "-99.250000");
            EXPECT_EQ(text_at(6, 22, 28), "Number of Data Points:  1234");
            EXPECT_EQ(text_at(7, 22, 26), "Number of Chain Points: 7 ");
        }
    }
}

TEST_F(Console, ShorterValueLeavesTheRestOfTheLonger)
{
    PanelPos pos{};
    open_status(0, 6, &pos);
    const char* v[8] = {"", "", "1234/5678", "", "", "", "", ""};
    pos.values = v;
    pos.line = 3;
    show_status(&pos);
    v[2] = "DONE.";
    show_status(&pos);
    EXPECT_EQ(text_at(17, 47, 10), "DONE.5678 ");
}

// The number texts share one buffer that the next call overwrites: a text
// kept by pointer shows the latest value, and is never left dangling.
TEST(ConsoleText, NumberTextsShareOneBuffer)
{
    const char* kept = int_text(5);
    EXPECT_STREQ(kept, "5");
    EXPECT_EQ(dbl_text(-12345678901.5), kept);
    EXPECT_STREQ(kept, "-12345678901.500000");
    EXPECT_EQ(int_text(-32768), kept);
    EXPECT_STREQ(kept, "-32768");
    EXPECT_EQ(std::string(dbl_text(1e300)).size(), 308u);   // 301 digits, '.', six decimals
}

TEST_F(Console, WarningLineDrawnOnceAndStateRestored)
{
    PanelPos pos{};
    open_status(0, 6, &pos);
    goto_rc(3, 21);
    show_warning("Point outside the boundary");
    EXPECT_EQ(text_at(25, 1, 41), " WARNING!!! Point outside the boundary   ");
    EXPECT_TRUE(rect_attr(25, 1, 25, 80, 0x4F));

    // The panel's window, colours and cursor are back.
    put_text("Z");
    EXPECT_EQ(ch_at(15, 47), 'Z');
    EXPECT_EQ(attr_at(15, 47), 0x74);

    // The same text again: the line is left alone, even if it was drawn over.
    scr().mem[(24 * SCR_COLS + 1) * 2] = 'X';
    show_warning("Point outside the boundary");
    EXPECT_EQ(ch_at(25, 2), 'X');
    show_warning("Another problem");
    EXPECT_EQ(text_at(25, 1, 30), " WARNING!!! Another problem   ");
}

TEST_F(Console, InputPanelGivesBackScreenWindowAndColours)
{
    PanelPos pos{};
    open_status(0, 6, &pos);
    goto_rc(3, 21);
    const std::vector<uint8_t> before(scr().mem, scr().mem + SCR_BYTES);
    PanelPos in{};
    open_input(2, 10, &in);   // its input routine reads nothing
    EXPECT_EQ(std::vector<uint8_t>(scr().mem, scr().mem + SCR_BYTES), before);
    // Still the status panel's window and colours: window row 1 is screen row 13.
    put_at(1, 1, "Z");
    EXPECT_EQ(ch_at(13, 27), 'Z');
    EXPECT_EQ(attr_at(13, 27), 0x74);
}

TEST(ConsoleMono, ReverseStatusPanelNormalWarning)
{
    scr_set_bios_mode(7);
    con_init();
    EXPECT_EQ(scr().mode, 7);
    main_screen();
    EXPECT_EQ(attr_at(1, 1), 0x07);     // white on blue: text not below its background
    EXPECT_EQ(attr_at(2, 2), 0x70);     // blue on grey: reverse
    PanelPos pos{};
    open_status(0, 6, &pos);
    EXPECT_TRUE(rect_attr(13, 27, 22, 53, 0x70));
    show_warning("mono check");
    EXPECT_TRUE(rect_attr(25, 1, 25, 80, 0x07));
    EXPECT_EQ(text_at(25, 2, 10), "WARNING!!!");
    scr_set_bios_mode(3);
}

TEST_F(Console, TextRunsOnPastColumn80AndStopsAtTheEndOfTheDisplay)
{
    set_colours(0, 7);
    set_window(1, 1, 25, 80);
    put_at(3, 78, "abcde");
    EXPECT_EQ(text_at(3, 78, 3), "abc");
    EXPECT_EQ(text_at(4, 1, 2), "de");
    put_at(25, 79, "xyz");   // the 'z' would lie behind the display memory
    EXPECT_EQ(text_at(25, 79, 2), "xy");
    // More than the cell buffer holds: only 128 characters are written.
    put_at(5, 1, std::string(200, 'q'));
    EXPECT_EQ(ch_at(6, 48), 'q');
    EXPECT_EQ(ch_at(6, 49), ' ');
}

TEST_F(Console, BoxAndRectangleSaveRestore)
{
    save_rect(5, 10, 20, 6);
    set_colours(4, 15);
    set_window(1, 1, 25, 80);
    draw_box(6, 11, 18, 4);   // frame rows 5 and 10, columns 10 and 29
    EXPECT_EQ(ch_at(5, 10), 201);
    EXPECT_EQ(ch_at(5, 29), 187);
    EXPECT_EQ(ch_at(10, 10), 200);
    EXPECT_EQ(ch_at(10, 29), 188);
    EXPECT_EQ(ch_at(7, 10), 186);
    EXPECT_EQ(ch_at(5, 20), 205);
    EXPECT_EQ(attr_at(5, 10), 0x4F);
    EXPECT_EQ(attr_at(7, 15), 0x71);   // inside keeps its cells
    restore_rect(5, 10, 20, 6);
    EXPECT_EQ(ch_at(5, 10), ' ');
    EXPECT_EQ(attr_at(5, 10), 0x71);
    EXPECT_EQ(ch_at(10, 29), ' ');
}

TEST(ConsoleInit, VideoModes)
{
    struct Case {
        const char* mode;
        int code;
        const char* out;
    } cases[] = {
        {"3", 0, "mode 3\n"},  {"7", 0, "mode 7\n"},  {"2", 0, "mode 3\n"},  {"12", 0, "mode 3\n"},
        {"20", 0, "mode 3\n"}, {"13", 1, nullptr},    {"19", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        DosRoot root;
        RunResult r = run_prog(OUTPUT_CHILD, {"mode"}, {std::string("DOS_VIDEO_MODE=") + c.mode});
        EXPECT_EQ(r.code, c.code);
        if (c.out) {
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_NE(r.out.find("FATAL ERROR: Mode not supported yet"), std::string::npos) << r.out;
            EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nMode not supported yet\r\n");
        }
    }
}

TEST(ConsoleReaders, KeepRejectAndBackspace)
{
    struct Case {
        const char* reader;
        std::string input;
        std::string kept;    // the text up to its zero byte
        std::string after;   // the buffer bytes behind the zero
        int erased;          // "\b \b" echoes written
    } cases[] = {
        {"number", "-12.5x3\n", "-12.53", "", 1},
        {"integer", "-12.5\n", "-125", "", 1},
        {"letters", "ab1C\b\bD\n", "aD", "", 3},
        {"letters", "abc\b\b\n", "a", "  ", 2},           // removed places become blanks
        {"letters", "\bab\n", "ab", "", 1},             // nothing to remove at the start
        {"number", "12\r34\n", "12", "", 0},             // carriage return ends the line
        {"letters", "xy", "xy", "", 0},                  // end of input ends it too
        {"letters", std::string(85, 'k') + "\n", std::string(80, 'k'), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader + (" " + c.input));
        RunResult r = run_prog(OUTPUT_CHILD, {c.reader}, {}, c.input);
        ASSERT_EQ(r.code, 0) << r.err;
        std::string buf = c.kept;
        if (buf.size() < 80) {
            buf += '|';
            buf += c.after;
            buf.resize(80, ' ');
        }
        EXPECT_EQ(r.err, "[" + buf + "]\n");
        std::string erase;
        for (int i = 0; i < c.erased; ++i) erase += "\b \b";
        EXPECT_EQ(r.out, erase);
    }
}

TEST(ConsolePrompt, OnlyYesGoesOn)
{
    struct Case {
        const char* answer;
        bool goes_on;
    } cases[] = {{"y\n", true}, {"Yes\n", true}, {"n\n", false}, {"\n", false}, {"", false}, {"1y\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        DosRoot root;
        RunResult r = run_prog(OUTPUT_CHILD, {"ask", "Boundary file not found"}, {}, c.answer);
        if (c.goes_on) {
            EXPECT_EQ(r.code, 0);
            EXPECT_NE(r.out.find("continued, screen restored\n"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_NE(r.out.find("FATAL ERROR: User Abort"), std::string::npos);
            EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nUser Abort\r\n");
        }
    }
}
