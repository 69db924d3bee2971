// A status panel whose value texts the panel keeps: the newer programs set
// a line's text and it shows at once. Line n (from 1) is the panel's n-th
// label's value.
#pragma once
#include <string>
#include <vector>

#include "console.h"

struct StatusLines {
    PanelPos pos{};
    std::vector<std::string> text;   // one per label
    std::vector<const char*> value;  // what show_status reads
};

// Opens status panel kind (open_status) with n value lines, all empty.
// Cannot fail.
void open_status_lines(StatusLines& s, int kind, int extra, int n);

// A newer program's screen: the console set up, the main screen drawn and
// the panel opened as open_status_lines opens it, line 1 shown empty.
// Cannot fail.
void open_program_screen(StatusLines& s, int kind, int extra, int n);

// Shows text as line's value (1 .. n; other lines are ignored). Cannot fail.
void set_status_line(StatusLines& s, int line, const std::string& text);
