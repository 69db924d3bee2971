// The emulated text display: 80 x 25 cells of a character byte (code page
// 437) and an attribute byte, laid out as the display memory at B800h
// (colour) or B000h (monochrome), with a cursor and the video mode.
//
// When standard output is a terminal the display is drawn onto it; when it
// is not, nothing of the display is drawn.
#pragma once
#include <cstdint>

constexpr int SCR_COLS = 80;
constexpr int SCR_ROWS = 25;

struct Screen {
    uint8_t mem[SCR_ROWS * SCR_COLS * 2];   // char, attribute per cell, row-major
    int cur_row;
    int cur_col;
    int mode;                               // BIOS video mode (3 colour, 7 mono)
};

Screen& scr();   // the one display

// Clears the display (blanks with attribute 07h, cursor home) and, on a
// terminal, the terminal.
void scr_cls();

// Puts the terminal back as it was found (colours reset, cursor shown).
void scr_restore_terminal();
// The same with raw writes only: safe in a signal handler.
void scr_restore_terminal_raw();
