/*
 * Keeps a text screen in memory and turns it into terminal escape sequences, sending only the
 * cells that differ from a shadow copy of what was last drawn. Callers change cells or cursor,
 * then scr_refresh has scr_render build one string and write_out sends it. While shadow_valid is
 * false the terminal's contents count as unknown, and the next render clears it first. The state
 * is file-level and unlocked, so threads must not use it at the same time. Writing sets touched,
 * without which the restore functions leave the terminal alone.
 */
#include "screen.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
void blank(uint8_t* mem)
{
    for (int i = 0; i < SCR_ROWS * SCR_COLS; ++i) {
        mem[2 * i] = ' ';
        mem[2 * i + 1] = 0x07;
    }
}

Screen the_screen = [] {
    Screen s{};
    blank(s.mem);
    s.mode = 3;
    return s;
}();

int bios_mode = -1;   // -1: not yet read from the environment

// What the terminal shows, so that only changed cells are drawn.
uint8_t shadow[SCR_BYTES];
bool shadow_valid = false;
// -1 matches no clamped position, so the next render is sure to place the cursor.
int drawn_row = -1, drawn_col = -1;

// -1 until first asked; the answer is then kept, so redirecting descriptor 1 later goes unnoticed.
int tty = -1;
bool on_tty()
{
    if (tty < 0) tty = ::isatty(1) == 1 ? 1 : 0;
    return tty == 1;
}
// Read by the signal handler: set only once the terminal has been drawn on.
volatile std::sig_atomic_t touched = 0;

// Code page 437 as Unicode; the control range shows as the display's glyphs.
const char* const CP437[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

// PC colour numbers (blue = 1, red = 4) to ANSI ones (red = 1, blue = 4).
const int ANSI_OF[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void add_num(std::string& out, int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    out += buf;
}

// Takes 0-based positions, while the terminal counts from 1: row 0, column 79 gives "1;80".
void add_goto(std::string& out, int row, int col)
{
    out += "\x1b[";
    add_num(out, row + 1);
    out += ';';
    add_num(out, col + 1);
    out += 'H';
}

// The select-graphic-rendition sequence for an attribute byte: low nibble
// the text colour (8 to 15 bright), bits 4 to 6 the background, bit 7 blink.
// The monochrome adapter knows only normal, bright, underline and reverse.
void add_sgr(std::string& out, uint8_t attr, bool mono)
{
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    // The leading 0 resets everything, so blink or underline from the previous cell cannot carry
    // over.
    out += "\x1b[0;";
    // Attribute 70h gives "30;47" (reverse), 01h gives "37;40;4" (underlined), 0Fh gives "97;40"
    // (bright).
    if (mono) {
        int fbits = fg & 0x07;
        if (bg == 7 && fbits == 0) out += "30;47";
        else if (fbits == 0) out += "30;40";
        else {
            out += (fg & 0x08) ? "97;40" : "37;40";
            if (fbits == 1) out += ";4";
        }
    } else {
        // For 1Eh the text colour is 14, so 90 + ANSI_OF[6] = 93, and the background is 1, so 40 +
        // ANSI_OF[1] = 44.
        add_num(out, fg >= 8 ? 90 + ANSI_OF[fg - 8] : 30 + ANSI_OF[fg]);
        out += ';';
        add_num(out, 40 + ANSI_OF[bg]);
    }
    if (attr & 0x80) out += ";5";
    out += 'm';
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void write_out(const std::string& s)
{
    if (s.empty()) return;
    std::fflush(stdout);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
    touched = 1;
}
} // namespace

Screen& scr() { return the_screen; }

const char* scr_glyph(uint8_t ch) { return CP437[ch]; }

int scr_bios_mode()
{
    if (bios_mode < 0) {
        bios_mode = 3;
        if (const char* v = std::getenv("DOS_VIDEO_MODE")) {
            char* end = nullptr;
            long m = std::strtol(v, &end, 10);
            // The whole value must be a number from 0 to 255: "7" is taken, while "7x", "300" and
            // an empty value leave mode 3.
            if (end != v && *end == '\0' && m >= 0 && m <= 255) bios_mode = static_cast<int>(m);
        }
        the_screen.mode = bios_mode;
    }
    return bios_mode;
}

void scr_set_bios_mode(int mode)
{
    // A mode of 0 or more also keeps scr_bios_mode from consulting the environment afterwards.
    bios_mode = mode;
    the_screen.mode = mode;
}

void scr_set_mode(int mode)
{
    scr_set_bios_mode(mode);
    blank(the_screen.mem);
    the_screen.cur_row = 0;
    the_screen.cur_col = 0;
    shadow_valid = false;   // the terminal is cleared on the next draw
    scr_refresh();
}

void scr_select_page(int) {}

void scr_set_cursor(int row, int col)
{
    the_screen.cur_row = row;
    the_screen.cur_col = col;
}

void scr_get_cursor(int* row, int* col)
{
    *row = the_screen.cur_row;
    *col = the_screen.cur_col;
}

std::string scr_render()
{
    std::string out;
    if (!shadow_valid) {
        out += "\x1b[0m\x1b[2J";
        // The clear just queued leaves blanks, so a blank shadow matches it and only cells that
        // are not blank get drawn.
        blank(shadow);
        shadow_valid = true;
        drawn_row = drawn_col = -1;
    }
    const bool mono = the_screen.mode == 7;
    bool any = false;
    // No attribute byte equals -1, so the first changed cell always sends its colours.
    int attr_now = -1;
    for (int r = 0; r < SCR_ROWS; ++r) {
        int at_col = -1;   // terminal cursor column when it is on this row
        for (int c = 0; c < SCR_COLS; ++c) {
            int off = (r * SCR_COLS + c) * 2;
            uint8_t ch = the_screen.mem[off], attr = the_screen.mem[off + 1];
            if (shadow[off] == ch && shadow[off + 1] == attr) continue;
            if (!any) {
                out += "\x1b[?25l";   // no cursor dancing over the cells
                any = true;
            }
            // Neighbouring changes need no move: with columns 4, 5 and 9 changed, only 4 and 9 get
            // one.
            if (at_col != c) add_goto(out, r, c);
            if (attr != attr_now) {
                add_sgr(out, attr, mono);
                attr_now = attr;
            }
            out += CP437[ch];
            shadow[off] = ch;
            shadow[off + 1] = attr;
            // After the last column terminals differ on where the cursor stands, so the position
            // is treated as unknown.
            at_col = c + 1 < SCR_COLS ? c + 1 : -1;
        }
    }
    // Without this reset, text printed later by other code would take the last cell's colours.
    if (any) out += "\x1b[0m";
    int row = clamp(the_screen.cur_row, 0, SCR_ROWS - 1);
    int col = clamp(the_screen.cur_col, 0, SCR_COLS - 1);
    if (any || row != drawn_row || col != drawn_col) {
        add_goto(out, row, col);
        drawn_row = row;
        drawn_col = col;
    }
    if (any) out += "\x1b[?25h";
    return out;
}

void scr_refresh()
{
    if (!on_tty()) return;
    write_out(scr_render());
}

void scr_cls()
{
    blank(the_screen.mem);
    the_screen.cur_row = 0;
    the_screen.cur_col = 0;
    if (on_tty()) {
        // Shadow and drawn cursor are set to match the clear sent below, so a refresh right after
        // this writes nothing.
        std::memcpy(shadow, the_screen.mem, sizeof shadow);
        shadow_valid = true;
        drawn_row = drawn_col = 0;
        write_out("\x1b[0m\x1b[2J\x1b[H");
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
    if (touched) {
        static const char seq[] = "\x1b[0m\x1b[?25h\x1b[2J\x1b[H";
        // Stdio may be mid-update when a signal arrives, so this bypasses its buffers. Unlike
        // scr_restore_terminal it also clears the display; the - 1 leaves out the string's closing
        // zero byte.
        ssize_t r = ::write(1, seq, sizeof seq - 1);
        (void)r;
    }
}
