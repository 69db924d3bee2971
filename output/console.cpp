// Console and status screens. All text goes straight into the emulated
// display memory (platform/screen.h), assembled a row of cells at a time;
// only the cursor goes through the display BIOS. When an operation of this
// module returns, the screen is refreshed, so that a user at a terminal
// sees the panels update while the run goes on; the steps inside one
// operation (a panel's clear, title and labels) are drawn together, so the
// terminal never shows a half-built panel.
#include "console.h"

#include "dos_mem.h"
#include "fatal.h"
#include "screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
struct Window {
    int16_t top, left, bottom, right;
};

// The console state of the program.
struct Console {
    int16_t mono = 0;
    uint16_t segment = 0xB800;
    Window win{1, 1, SCR_ROWS, SCR_COLS};
    RowCol cur{1, 1};
    long back = 0;
    int16_t fore = 7;
} con;

constexpr std::size_t PUT_MAX = 128;   // characters that fit put_text's 256-byte cell buffer

// dbl_text / int_text: one fixed buffer, so a text handed out stays readable
// (overwritten, never moved) until the next call; "%lf" of any double fits.
char text_buf[512];
char line_buf[81];                        // the keyboard readers' buffer
char last_warning[81] = "";

// The one saved rectangle of save_rect.
uint8_t* saved = nullptr;
int saved_w = 0, saved_h = 0;

// Refreshes the terminal when the outermost operation of the module ends.
int draw_depth = 0;
struct Draw {
    Draw() { ++draw_depth; }
    ~Draw()
    {
        if (--draw_depth == 0) scr_refresh();
    }
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;
};

// Keeps the colours and the window of the caller: a pop-up changes both and
// hands them back as they were when it ends (the cursor it leaves alone).
struct KeepLook {
    long back = con.back;
    int16_t fore = con.fore;
    Window win = con.win;
    KeepLook() = default;
    ~KeepLook()
    {
        con.back = back;
        con.fore = fore;
        con.win = win;
    }
    KeepLook(const KeepLook&) = delete;
    KeepLook& operator=(const KeepLook&) = delete;
};

uint8_t cur_attr()
{
    int bg = (con.back >= 1 && con.back <= 8) ? static_cast<int>(16 * con.back) : 0;
    return static_cast<uint8_t>(bg | con.fore);
}

// Copies cell pairs to the display from the absolute cell (row, col), the
// way a block copy into display memory runs: past column 80 onto the next
// row. Only what lies inside the display memory is written.
void put_cells(int row, int col, const uint8_t* cells, int n)
{
    long off = (static_cast<long>(row - 1) * SCR_COLS + (col - 1)) * 2;
    uint8_t* mem = scr().mem;
    for (int i = 0; i < n; ++i, off += 2) {
        if (off < 0 || off + 1 >= SCR_BYTES) continue;
        mem[off] = cells[2 * i];
        mem[off + 1] = cells[2 * i + 1];
    }
}

// One run of a character in one attribute on an absolute row, clipped to
// the screen.
void fill_run(int row, int from, int to, uint8_t ch, uint8_t attr)
{
    if (row < 1 || row > SCR_ROWS) return;
    if (from < 1) from = 1;
    if (to > SCR_COLS) to = SCR_COLS;
    if (from > to) return;
    uint8_t cells[SCR_COLS * 2];
    int n = to - from + 1;
    for (int i = 0; i < n; ++i) {
        cells[2 * i] = ch;
        cells[2 * i + 1] = attr;
    }
    put_cells(row, from, cells, n);
}

void put_cell(int row, int col, uint8_t ch, uint8_t attr)
{
    if (row >= 1 && row <= SCR_ROWS && col >= 1 && col <= SCR_COLS) fill_run(row, col, col, ch, attr);
}

void set_hw_cursor()
{
    scr_set_cursor(con.cur.row + con.win.top - 2, con.cur.col + con.win.left - 2);
}

// --- panel tables ---
struct PanelKind {
    const char* title;
    std::vector<const char*> labels;
};

const PanelKind NO_PANEL{"", {}};

const PanelKind& status_kind(int kind)
{
    static const PanelKind t0{"T.I.N. STATUS",
                              {"Reading Points:", "Sorting Points:", "Pass 1: ", "Pass 2: ", "Pass 3: ",
                               "Pass 4: ", "Checking Boundary: ", "Creating DXB File:"}};
    static const PanelKind t1{"CONTOUR STATUS", {"Reading T.I.N", "Contour Elevation: "}};
    static const PanelKind t2{"SMOOTING STATUS", {"Number of Contour Lines: ", "File Size: "}};
    static const PanelKind t3{"3D GRID STATUS",
                              {"Reading T.I.N.:", "Completed: ", "Total Number of Grid Points: "}};
    static const PanelKind t6{"GRID VOLUME STATUS", {"Net Cut", "Net Fill", "Net Volume", "Complete: "}};
    static const PanelKind t8{"VOLUME CONTOUR STATUS", {"Checking Row: ", "Creating Contour Elevation: "}};
    static const PanelKind t10{"T.I.N. STATUS", {"Merging TINs: ", "Number of swaps: "}};
    switch (kind) {
    case 0: return t0;
    case 1: return t1;
    case 2: return t2;
    case 3: return t3;
    case 6:
    case 7: return t6;
    case 8: return t8;
    case 10: return t10;
    default: return NO_PANEL;
    }
}

const PanelKind& data_kind(int kind)
{
    static const PanelKind t0{"T.I.N. DATA",
                              {"Minimum Elevation: ", "Maximum Elevation: ", "Number of Data Points: ",
                               "Number of Chain Points: "}};
    static const PanelKind t1{"T.I.N. DATA",
                              {"Minimum Elevation: ", "Maximum Elevation: ", "Number of Data Points: "}};
    static const PanelKind t3{"3D GRID DATA",
                              {"Project ID: ", "Minimum X: ", "Maximum X: ", "Minimum Y: ", "Maximum Y: ",
                               "Minimum Z: ", "Maximum Z: "}};
    static const PanelKind t6{"GRID VOLUME DATA",
                              {"Starting X: ", "Starting Y: ", "Ending X: ", "Ending Y: ", "Rotation Angle: ",
                               "Number of Nodes: "}};
    static const PanelKind t7{"POLYGON GRID VOLUME DATA", {"Polygon Name: "}};
    static const PanelKind t8{"VOLUME DATA", {"Minimum Cut/Fill: ", "Maximum Cut/Fill: "}};
    switch (kind) {
    case 0: return t0;
    case 1: return t1;
    case 3: return t3;
    case 6: return t6;
    case 7: return t7;
    case 8: return t8;
    default: return NO_PANEL;
    }
}

const PanelKind& input_kind(int kind)
{
    static const PanelKind t0{"CONTOUR INPUT",
                              {"Enter Contour Increment", "Enter Minimum Elevation                     ",
                               "Enter Maximum Elevation                     "}};
    static const PanelKind t1{"SMOOTHING INPUT", {"Enter Smoothing Factor (0-10): "}};
    static const PanelKind t2{"3DGRID INPUT",
                              {"Enter Grid X Interval: ", "Enter Grid Y Interval: ",
                               "Enter Minimum Grid X                     ", "Enter Minimum Grid Y                     ",
                               "Enter Maximum Grid X                     ", "Enter Maximum Grid Y                     ",
                               "Do you want to blow the grid up vertically? ", "Enter Vertical Scale Factor: "}};
    switch (kind) {
    case 0: return t0;
    case 1: return t1;
    case 2: return t2;
    default: return NO_PANEL;
    }
}

int longest(const PanelKind& k)
{
    std::size_t l = 0;
    for (const char* s : k.labels) l = std::max(l, std::strlen(s));
    return static_cast<int>(l);
}

void write_labels(const PanelKind& k)
{
    for (std::size_t i = 0; i < k.labels.size(); ++i) put_at(3 + static_cast<int>(i), 2, k.labels[i]);
}

void no_writer(PanelPos*) {}

// Writer tables by family and kind; the tools of this suite fill in only
// the three writers they use.
const PanelWriter STATUS_WRITERS[11] = {show_status, no_writer, no_writer, no_writer, no_writer, no_writer,
                                        no_writer,   no_writer, no_writer, no_writer, show_status2};
const PanelWriter DATA_WRITERS[9] = {show_tin_data, no_writer, no_writer, no_writer, no_writer,
                                     no_writer,     no_writer, no_writer, no_writer};
const PanelWriter INPUT_WRITERS[3] = {no_writer, no_writer, no_writer};

// A table's writer of a kind; no_writer for a kind outside it.
template <std::size_t N> PanelWriter writer_of(const PanelWriter (&table)[N], int kind)
{
    return kind >= 0 && static_cast<std::size_t>(kind) < N ? table[kind] : no_writer;
}

const char* value_at(const PanelPos* pos, int i)
{
    return static_cast<const char* const*>(pos->values)[i];
}

// A status panel's value line pos->line of the panel's lines.
void show_line(PanelPos* pos, int lines)
{
    Draw draw;
    if (!pos->values || pos->line < 1 || pos->line > lines) return;
    const char* v = value_at(pos, pos->line - 1);
    if (v) put_at(pos->row + pos->line - 1, pos->col, v);
}

// Reads one line into the shared buffer, keeping the characters that keep()
// accepts; see console.h.
const char* read_line(bool (*keep)(int))
{
    scr_refresh();   // the prompt is on the terminal before the wait
    std::memset(line_buf, ' ', 80);
    line_buf[80] = '\0';
    int n = 0;
    while (n < 80) {
        int c = std::getchar();
        if (c == EOF || c == '\r' || c == '\n') break;
        if (c == 8) {
            if (n > 0) line_buf[--n] = ' ';
            std::fputs("\b \b", stdout);
        } else if (keep(c)) {
            line_buf[n++] = static_cast<char>(c);
            continue;
        } else {
            std::fputs("\b \b", stdout);
        }
        std::fflush(stdout);
    }
    line_buf[n] = '\0';
    return line_buf;
}

bool is_number_char(int c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }
bool is_integer_char(int c) { return (c >= '0' && c <= '9') || c == '-'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
} // namespace

// --- primitives ---

void con_init()
{
    int mode = scr_bios_mode();
    if (mode >= 13 && mode <= 19) fatal_err("Mode not supported yet");
    con.mono = mode == 7 ? 1 : 0;
    con.segment = con.mono ? 0xB000 : 0xB800;
    scr_set_mode(con.mono ? 7 : 3);
    scr_select_page(0);
}

void set_window(int top, int left, int bottom, int right)
{
    Draw draw;
    con.win = {static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
               static_cast<int16_t>(right)};
    goto_rc(1, 1);
}

RowCol goto_rc(int row, int col)
{
    Draw draw;
    RowCol old = con.cur;
    con.cur = {static_cast<int16_t>(row), static_cast<int16_t>(col)};
    set_hw_cursor();
    return old;
}

RowCol where_rc()
{
    int r, c;
    scr_get_cursor(&r, &c);
    return {static_cast<int16_t>(r - con.win.top + 2), static_cast<int16_t>(c - con.win.left + 2)};
}

long set_back(long colour)
{
    long old = con.back;
    con.back = colour;
    return old;
}

int set_fore(int colour)
{
    int old = con.fore;
    con.fore = static_cast<int16_t>(colour);
    return old;
}

void set_colours(long background, int text)
{
    if (!con.mono) {
        set_back(background);
        set_fore(text);
    } else if (text < background) {
        set_back(7);
        set_fore(0);
    } else {
        set_back(0);
        set_fore(7);
    }
}

void put_text(const std::string& text)
{
    Draw draw;
    std::size_t len = std::min(std::strlen(text.c_str()), PUT_MAX);
    uint8_t cells[PUT_MAX * 2];
    uint8_t attr = cur_attr();
    for (std::size_t i = 0; i < len; ++i) {
        cells[2 * i] = static_cast<uint8_t>(text[i]);
        cells[2 * i + 1] = attr;
    }
    put_cells(con.cur.row + con.win.top - 1, con.cur.col + con.win.left - 1, cells, static_cast<int>(len));
    con.cur.col = static_cast<int16_t>(con.cur.col + len);
    set_hw_cursor();
}

void put_at(int row, int col, const std::string& text)
{
    Draw draw;
    goto_rc(row, col);
    put_text(text);
}

void clear_area(int mode)
{
    Draw draw;
    if (mode == 0) {
        con.win = {1, 1, SCR_ROWS, SCR_COLS};
        fill_rect(1, 1, SCR_ROWS, SCR_COLS, cur_attr());
    } else if (mode == 2) {
        fill_rect(con.win.top, con.win.left, con.win.bottom, con.win.right, cur_attr());
    }
    goto_rc(1, 1);
}

void fill_rect(int top, int left, int bottom, int right, uint8_t attribute)
{
    Draw draw;
    for (int r = top; r <= bottom; ++r) fill_run(r, left, right, ' ', attribute);
}

void draw_box(int top, int left, int width, int height)
{
    Draw draw;
    uint8_t a = cur_attr();
    int t = top - 1, b = top + height, l = left - 1, r = left + width;
    fill_run(t, l + 1, r - 1, 205, a);
    fill_run(b, l + 1, r - 1, 205, a);
    for (int row = t + 1; row < b; ++row) {
        put_cell(row, l, 186, a);
        put_cell(row, r, 186, a);
    }
    put_cell(t, l, 201, a);
    put_cell(t, r, 187, a);
    put_cell(b, l, 200, a);
    put_cell(b, r, 188, a);
}

void draw_hline(int row, int from_col, int to_col)
{
    Draw draw;
    fill_run(row + con.win.top - 1, from_col + con.win.left - 1, to_col + con.win.left - 1, 205, cur_attr());
}

void save_rect(int top, int left, int width, int height)
{
    if (saved) dos_free(saved);
    saved = nullptr;
    if (width <= 0 || height <= 0) return;
    // Without memory the screen just is not restored afterwards: a cosmetic
    // loss, not worth stopping the run for.
    saved = static_cast<uint8_t*>(dos_alloc(static_cast<std::size_t>(width) * height * 2));
    if (!saved) return;
    saved_w = width;
    saved_h = height;
    const uint8_t* mem = scr().mem;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            int row = top + r, col = left + c;
            uint8_t* dst = saved + (r * width + c) * 2;
            if (row >= 1 && row <= SCR_ROWS && col >= 1 && col <= SCR_COLS) {
                std::memcpy(dst, mem + ((row - 1) * SCR_COLS + col - 1) * 2, 2);
            } else {
                dst[0] = ' ';
                dst[1] = 0x07;
            }
        }
}

void restore_rect(int top, int left, int width, int height)
{
    Draw draw;
    if (!saved) return;
    int w = std::min(width, saved_w), h = std::min(height, saved_h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint8_t* src = saved + (r * saved_w + c) * 2;
            put_cell(top + r, left + c, src[0], src[1]);
        }
    dos_free(saved);
    saved = nullptr;
}

const char* dbl_text(double v)
{
    std::snprintf(text_buf, sizeof text_buf, "%lf", v);
    return text_buf;
}

const char* int_text(int v)
{
    std::snprintf(text_buf, sizeof text_buf, "%d", v);
    return text_buf;
}

// --- screens and panels ---

void main_screen()
{
    Draw draw;
    set_colours(1, 15);
    set_window(1, 1, 25, 80);
    clear_area(0);
    draw_box(2, 2, 78, 22);
    put_cell(12, 1, 204, cur_attr());
    put_cell(12, 80, 185, cur_attr());
    draw_hline(12, 2, 79);

    set_colours(4, 7);
    set_window(25, 1, 25, 80);
    clear_area(2);

    set_window(1, 37, 1, 43);
    clear_area(2);
    put_at(1, 2, "Quorvex");

    set_colours(7, 1);
    set_window(2, 2, 11, 79);
    clear_area(2);
    set_window(13, 2, 23, 79);
    clear_area(2);
    set_window(2, 2, 24, 79);
}

void open_panel(int row, int col, int width, int height, const std::string& title, long background,
                int text_colour)
{
    Draw draw;
    row = std::max(1, std::min(row, SCR_ROWS));
    col = std::max(1, std::min(col, SCR_COLS));
    set_window(row, col, row + height - 1, col + width - 1);
    set_colours(background, text_colour);
    clear_area(2);
    std::string up = title;
    for (char& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    put_at(1, width / 2 - static_cast<int>(up.size()) / 2, up);
}

namespace {

// A panel of k's labels, centred, from screen row top: as wide as the
// longest label and more, as high as the labels and rows more; the values
// start at panel row 3, two columns after the longest label.
void open_labelled(const PanelKind& k, PanelPos* pos, int top, int more, int rows, int text_colour)
{
    int L = longest(k), n = static_cast<int>(k.labels.size());
    pos->row = 3;
    pos->col = static_cast<int16_t>(L + 2);
    int width = L + more, height = n + rows;
    open_panel(top, 40 - width / 2, width, height, k.title, 7, text_colour);
    write_labels(k);
}

} // namespace

void open_status(int kind, int extra, PanelPos* pos)
{
    Draw draw;
    open_labelled(status_kind(kind), pos, 13, 2 + extra, 2, 4);
}

void open_data(int kind, int extra, PanelPos* pos)
{
    Draw draw;
    open_labelled(data_kind(kind), pos, 2, extra, 0, 0);
}

void open_input(int kind, int extra, PanelPos* pos)
{
    Draw draw;
    const PanelKind& k = input_kind(kind);
    int L = longest(k), n = static_cast<int>(k.labels.size());
    int width = L + 4 + extra, height = n + 3;
    pos->row = 3;
    pos->col = static_cast<int16_t>(L + 1);
    int left = 40 - width / 2;
    {
        KeepLook keep;
        save_rect(13, left, width, height);
        open_panel(13, left, width, height, k.title, 4, 7);
        write_labels(k);
        input_writer(kind)(pos);
    }
    restore_rect(13, left, width, height);
}

void show_status(PanelPos* pos) { show_line(pos, 8); }
void show_status2(PanelPos* pos) { show_line(pos, 2); }

void show_tin_data(PanelPos* pos)
{
    Draw draw;
    const TinData* d = static_cast<const TinData*>(pos->values);
    if (!d) return;
    put_at(pos->row, pos->col, dbl_text(d->zmin));
    put_at(pos->row + 1, pos->col, dbl_text(d->zmax));
    put_at(pos->row + 2, pos->col, int_text(d->points));
    put_at(pos->row + 3, pos->col, int_text(d->chain_points));
}

void show_warning(const std::string& message)
{
    Draw draw;
    char text[81];
    std::snprintf(text, sizeof text, "%s", message.c_str());
    if (std::strcmp(text, last_warning) == 0) return;
    std::memcpy(last_warning, text, sizeof text);
    RowCol cur = con.cur;
    {
        KeepLook keep;
        set_window(25, 1, 25, 80);
        set_colours(4, 15);
        clear_area(2);
        put_at(1, 2, "WARNING!!!");
        put_at(1, 13, text);
    }
    goto_rc(cur.row, cur.col);
}

void ask_continue(const std::string& message)
{
    Draw draw;
    RowCol cur = con.cur;
    {
        KeepLook keep;
        save_rect(5, 19, 42, 15);
        set_window(6, 20, 19, 60);
        set_colours(4, 15);
        clear_area(2);
        draw_box(6, 20, 40, 13);
        const std::string prompt = "Do You Want To Continue? <N> ";
        put_at(3, 20 - 10 / 2, "WARNING!!!");
        put_at(6, 20 - static_cast<int>(std::strlen(message.c_str())) / 2, message);
        put_at(9, 20 - static_cast<int>(prompt.size()) / 2, prompt);
        set_colours(0, 4);
        RowCol field = con.cur;
        put_text(" ");
        goto_rc(field.row, field.col);
        const char* answer = read_letters();
        if (answer[0] != 'y' && answer[0] != 'Y') fatal_err("User Abort");
    }
    restore_rect(5, 19, 42, 15);
    goto_rc(cur.row, cur.col);
}

const char* read_number() { return read_line(is_number_char); }
const char* read_integer() { return read_line(is_integer_char); }
const char* read_letters() { return read_line(is_letter); }

PanelWriter status_writer(int kind) { return writer_of(STATUS_WRITERS, kind); }
PanelWriter data_writer(int kind) { return writer_of(DATA_WRITERS, kind); }
PanelWriter input_writer(int kind) { return writer_of(INPUT_WRITERS, kind); }
