// A status panel that keeps its texts (see status_lines.h).
#include "status_lines.h"

void open_status_lines(StatusLines& s, int kind, int extra, int n)
{
    s.text.assign(static_cast<std::size_t>(n), std::string());
    // Each entry points at a literal, so the array holds valid empty strings before any text is
    // set.
    s.value.assign(static_cast<std::size_t>(n), "");
    open_status(kind, extra, &s.pos);
}

void open_program_screen(StatusLines& s, int kind, int extra, int n)
{
    con_init();
    main_screen();
    open_status_lines(s, kind, extra, n);
    set_status_line(s, 1, "");
}

void set_status_line(StatusLines& s, int line, const std::string& text)
{
    if (line < 1 || line > static_cast<int>(s.text.size())) return;
    s.text[line - 1] = text;
    // All pointers are taken afresh, not just this line's, since assigning a string may move its
    // characters and leave an older c_str() dangling.
    for (std::size_t k = 0; k < s.text.size(); ++k) s.value[k] = s.text[k].c_str();
    s.pos.values = s.value.data();
    s.pos.line = static_cast<int16_t>(line);
    show_status(&s.pos);
}
