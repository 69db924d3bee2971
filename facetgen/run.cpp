/*
 * Sends a stage's reports to a log if there is one, else to the sink's text and panel, and does
 * the arithmetic for extents and window indices.
 */
#include "run.h"

#include <cmath>

#include "geom.h"
#include "types.h"

void set_status(StatusSink& s, int line, const std::string& text)
{
    if (line < 1 || line > 8) return;
    if (s.log) {
        s.log->push_back(StatusNote{line, text});
        return;
    }
    s.text[line] = text;
    if (!s.panel) return;
    // Assigning a text may move its characters, so all eight pointers are taken afresh before
    // drawing.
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

void widen(Extents& e, const PointRecord& p)
{
    if (p.x < e.xmin) e.xmin = p.x;
    if (p.x > e.xmax) e.xmax = p.x;
    if (p.y < e.ymin) e.ymin = p.y;
    if (p.y > e.ymax) e.ymax = p.y;
    if (p.z > e.zmax) e.zmax = p.z;
    if (p.z < e.zmin) e.zmin = p.z;
}

int window_of(double v, double lo, double w, int n)
{
    // Written as a negation so that a NaN width also gives window 0.
    if (!(w > 0)) return 0;
    double q = std::floor((v - lo) / w);
    if (!(q >= 0)) return 0;
    // Clipped before the conversion to int: with lo 0, w 10 and n 3, v 30 gives q 3 and so window
    // 2.
    if (q >= n) return n - 1;
    int i = dbl_to_int(q);
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}
