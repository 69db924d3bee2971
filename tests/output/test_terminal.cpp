// Drawing the emulated display on a terminal: only changed cells, the
// colours, the frame characters, and live drawing in a child whose output
// is a terminal (and none when it is not).
#include "console.h"
#include "screen.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

TEST(Terminal, OnlyChangedCellsAreDrawn)
{
    scr_set_bios_mode(3);
    con_init();
    scr_render();
    EXPECT_EQ(scr_render(), "");   // nothing changed, cursor where it was

    set_window(1, 1, 25, 80);
    set_colours(1, 15);
    put_at(3, 5, "Hi");
    std::string out = scr_render();
    EXPECT_EQ(out, "\x1b[?25l\x1b[3;5H\x1b[0;97;44mHi\x1b[0m\x1b[3;7H\x1b[?25h");
    EXPECT_EQ(scr_render(), "");

    // Rewriting the same cells draws nothing but the cursor's move.
    put_at(3, 5, "Hi");
    EXPECT_EQ(scr_render(), "");
    goto_rc(1, 1);
    EXPECT_EQ(scr_render(), "\x1b[1;1H");
}

TEST(Terminal, ColoursAndFrameCharacters)
{
    scr_set_bios_mode(3);
    con_init();
    scr_render();
    main_screen();
    std::string out = scr_render();
    for (const char* s : {"╔", "╗", "╚", "╝", "═", "║", "╠", "╣", "Quorvex"}) EXPECT_NE(out.find(s), std::string::npos) << s;
    EXPECT_NE(out.find("\x1b[0;97;44m╔"), std::string::npos);   // white on blue
    EXPECT_NE(out.find("\x1b[0;37;41m Quorvex"), std::string::npos);   // grey on red
    EXPECT_NE(out.find("\x1b[0;34;47m"), std::string::npos);   // blue on grey panes

    struct Glyph {
        uint8_t ch;
        const char* utf8;
    } glyphs[] = {{201, "╔"}, {187, "╗"}, {200, "╚"}, {188, "╝"}, {205, "═"}, {186, "║"},
                  {204, "╠"}, {185, "╣"}, {196, "─"}, {179, "│"}, {'A', "A"}, {0, " "}};
    for (const Glyph& g : glyphs) EXPECT_STREQ(scr_glyph(g.ch), g.utf8) << int(g.ch);

    // Monochrome: reverse video for dark text on a light background.
    scr_set_bios_mode(7);
    con_init();
    scr_render();
    main_screen();
    out = scr_render();
    EXPECT_NE(out.find("\x1b[0;30;47m"), std::string::npos);
    EXPECT_NE(out.find("\x1b[0;37;40m╔"), std::string::npos);
    scr_set_bios_mode(3);
}

TEST(Terminal, NothingDrawnWhenOutputIsNoTerminal)
{
    RunResult r = run_prog(OUTPUT_CHILD, {"screen"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

namespace {
// Reads what the child wrote to the terminal until want shows or the
// child closes it; a generous bound keeps a broken child from hanging CI.
bool read_until(int fd, std::string& got, const std::string& want)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (want.empty() || got.find(want) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return want.empty();
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}
} // namespace

TEST(Terminal, PanelsAreDrawnAsTheRunGoes)
{
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) GTEST_SKIP() << "no pseudo-terminal on this machine";
    if (pid == 0) {
        ::execl(OUTPUT_CHILD, OUTPUT_CHILD, "screen", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string got;
    // The first value is on the terminal while the child still waits for
    // its line of input; the second one only after it.
    ASSERT_TRUE(read_until(master, got, "first")) << got;
    EXPECT_NE(got.find("╔"), std::string::npos);
    EXPECT_NE(got.find("Quorvex"), std::string::npos);
    // Blanks already on the terminal in the right colours are not drawn
    // again, so a text shows in pieces.
    EXPECT_NE(got.find("T.I.N."), std::string::npos);
    EXPECT_NE(got.find("STATUS"), std::string::npos);
    EXPECT_NE(got.find("Points:"), std::string::npos);
    EXPECT_EQ(got.find("second"), std::string::npos);
    ASSERT_EQ(::write(master, "\n", 1), 1);
    EXPECT_TRUE(read_until(master, got, "second")) << got;
    read_until(master, got, "");
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
