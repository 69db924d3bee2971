// The emulated text display: 80 x 25 cells of a character byte (code page
// 437) and an attribute byte, laid out as the display memory at B800h
// (colour) or B000h (monochrome), with the hardware cursor and the video
// mode, and the few display BIOS services (interrupt 10h) the console uses.
//
// Writers put cells straight into mem, as into display memory, and then
// call scr_refresh. When standard output is a terminal, scr_refresh draws
// the cells that changed since the last draw (ANSI colours, code page 437
// shown as its Unicode equivalents) and leaves the terminal cursor on the
// hardware cursor; when it is not, nothing of the display is drawn.
#pragma once
#include <cstdint>
#include <string>

constexpr int SCR_COLS = 80;
constexpr int SCR_ROWS = 25;
constexpr int SCR_BYTES = SCR_ROWS * SCR_COLS * 2;

struct Screen {
    uint8_t mem[SCR_BYTES];   // char, attribute per cell, row-major
    int cur_row;              // hardware cursor, 0-based (DH)
    int cur_col;              // hardware cursor, 0-based (DL)
    int mode;                 // BIOS video mode (3 colour, 7 mono)
};

Screen& scr();   // the one display

// --- display BIOS ---
// AH=0Fh: the current video mode. At start it is 3, or DOS_VIDEO_MODE
// from the environment (a number), or what scr_set_bios_mode set.
int scr_bios_mode();
// Makes the display report mode as the current one, as if another program
// had left the machine in it; the cells are not touched.
void scr_set_bios_mode(int mode);
// AH=00h: sets the mode and, as the BIOS does, clears the display (blanks
// with attribute 07h, cursor home).
void scr_set_mode(int mode);
// AH=05h: selects the active display page. Only page 0 is emulated; other
// pages are accepted and ignored.
void scr_select_page(int page);
// AH=02h / AH=03h: the hardware cursor on page 0, 0-based row and column.
// Positions off the screen are kept as given and drawn at the nearest cell.
void scr_set_cursor(int row, int col);
void scr_get_cursor(int* row, int* col);

// Draws what changed on a terminal and flushes it; does nothing when
// standard output is not a terminal.
void scr_refresh();
// The terminal text that scr_refresh would write now (escape sequences and
// UTF-8), marking the cells as drawn. For tests and for scr_refresh.
std::string scr_render();
// The UTF-8 text a code page 437 character is shown as.
const char* scr_glyph(uint8_t ch);

// Clears the display (blanks with attribute 07h, cursor home) and, on a
// terminal, the terminal.
void scr_cls();

// Puts the terminal back as it was found (colours reset, cursor shown).
void scr_restore_terminal();
// The same with raw writes only: safe in a signal handler.
void scr_restore_terminal_raw();
