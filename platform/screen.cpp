#include "screen.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
Screen the_screen = [] {
    Screen s{};
    for (int i = 0; i < SCR_ROWS * SCR_COLS; ++i) {
        s.mem[2 * i] = ' ';
        s.mem[2 * i + 1] = 0x07;
    }
    s.mode = 3;
    return s;
}();

bool on_tty() { return ::isatty(1) == 1; }
bool touched = false;
} // namespace

Screen& scr() { return the_screen; }

void scr_cls()
{
    for (int i = 0; i < SCR_ROWS * SCR_COLS; ++i) {
        the_screen.mem[2 * i] = ' ';
        the_screen.mem[2 * i + 1] = 0x07;
    }
    the_screen.cur_row = 0;
    the_screen.cur_col = 0;
    if (on_tty()) {
        std::fflush(stdout);
        std::fputs("\x1b[0m\x1b[2J\x1b[H", stdout);
        std::fflush(stdout);
        touched = true;
    }
}

void scr_restore_terminal()
{
    if (touched && on_tty()) {
        std::fputs("\x1b[0m\x1b[?25h", stdout);
        std::fflush(stdout);
    }
}

void scr_restore_terminal_raw()
{
    if (touched && on_tty()) {
        static const char seq[] = "\x1b[0m\x1b[?25h\x1b[2J\x1b[H";
        ssize_t r = ::write(1, seq, sizeof seq - 1);
        (void)r;
    }
}
