#include "run.h"

#include <cmath>

void set_status(StatusSink& s, int line, const std::string& text)
{
    if (line < 1 || line > 8) return;
    if (s.log) {
        s.log->push_back(StatusNote{line, text});
        return;
    }
    s.text[line] = text;
    if (!s.panel) return;
    for (int i = 0; i < 8; ++i) s.values[i] = s.text[i + 1].c_str();
    s.panel->values = s.values;
    s.panel->line = static_cast<int16_t>(line);
    show_status(s.panel);
}

void show_progress(StatusSink& s, int line, int number)
{
    double whole;
    if (std::fabs(std::modf(number / 5.0, &whole)) < 1e-10) set_status(s, line, std::to_string(number));
}

void status_warning(StatusSink& s, const std::string& text)
{
    if (s.log) {
        s.log->push_back(StatusNote{0, text});
        return;
    }
    show_warning(text);
}

void replay_note(StatusSink& s, const StatusNote& note)
{
    if (note.line == 0) status_warning(s, note.text);
    else set_status(s, note.line, note.text);
}
