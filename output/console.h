// Console and status screens on the emulated text display (platform/screen.h).
//
// Rows and columns count from 1; positions are relative to the current
// window unless marked absolute. Text goes straight into the display
// memory; on a terminal the changed cells are then drawn.
#pragma once
#include <cstdint>
#include <string>

// Where a panel's values go, filled by the panel openers.
struct PanelPos {
    int16_t row;          // window row of the first value line (always 3)
    int16_t col;          // window column where values start
    int16_t line;         // which line to write (status panels: 1 = first)
    const void* values;   // status: array of const char* per line; data: TinData
};

struct TinData {
    double zmin;
    double zmax;
    int16_t points;
    int16_t chain_points;
};

struct RowCol {
    int16_t row;
    int16_t col;
};

// --- primitives ---
void con_init();   // "Mode not supported yet" through fatal_err for modes 13 to 19
void set_window(int top, int left, int bottom, int right);
RowCol goto_rc(int row, int col);
RowCol where_rc();
long set_back(long colour);
int set_fore(int colour);
void set_colours(long background, int text);
void put_text(const std::string& text);   // at most 128 characters; runs on past column 80
void put_at(int row, int col, const std::string& text);
void clear_area(int mode);
void fill_rect(int top, int left, int bottom, int right, uint8_t attribute);
void draw_box(int top, int left, int width, int height);
void draw_hline(int row, int from_col, int to_col);
// One saved rectangle at a time; without memory nothing is saved and the
// restore leaves the screen as it is.
void save_rect(int top, int left, int width, int height);
void restore_rect(int top, int left, int width, int height);
const char* dbl_text(double v);
const char* int_text(int v);

// --- screens and panels ---
void main_screen();
void open_panel(int row, int col, int width, int height, const std::string& title, long background,
                int text_colour);
void open_status(int kind, int extra, PanelPos* pos);
void open_data(int kind, int extra, PanelPos* pos);
void open_input(int kind, int extra, PanelPos* pos);
void show_status(PanelPos* pos);    // status kind 0: values are 8 const char*
void show_status2(PanelPos* pos);   // status kind 10: values are 2 const char*
void show_tin_data(PanelPos* pos);  // data kind 0: values is a TinData
void show_warning(const std::string& message);
void ask_continue(const std::string& message);   // fatal_err "User Abort" unless y/Y

// Keyboard line readers: the shared 80-character buffer. A line ends at CR,
// LF, the end of the input or the 80th kept character; backspace (8) takes
// back the last kept character.
const char* read_number();
const char* read_integer();
const char* read_letters();

// The value writers by family and kind (status 0..10, data 0..8, input
// 0..2); all but status 0, status 10 and data 0 do nothing.
using PanelWriter = void (*)(PanelPos*);
PanelWriter status_writer(int kind);
PanelWriter data_writer(int kind);
PanelWriter input_writer(int kind);   // the input routine of open_input
