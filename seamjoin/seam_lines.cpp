// Reading the seam's lines and flagging breakline edges (see seam_lines.h).
#include "seam_lines.h"

#include "dos_file.h"
#include "pfile.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <algorithm>

namespace {

struct Vertex {
    double x, y;
    bool starts;
};

std::string whole_file(const std::string& name, bool& found)
{
    std::string text;
    DosFilePtr f(dos_fopen(name, "r"));
    found = f != nullptr;
    if (!f) return text;
    char buf[4096];
    std::size_t n;
    while ((n = dos_fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
    return text;
}

// Records of a polyline file: a code letter ("S" starts a line), then the
// numbers, separated by white space or one comma. Anything else ends it.
std::vector<Vertex> records(const std::string& t)
{
    std::vector<Vertex> out;
    std::size_t i = 0;
    auto skip = [&]() {
        while (i < t.size() && (std::isspace(static_cast<unsigned char>(t[i])) || t[i] == ',')) ++i;
    };
    bool first = true;
    for (;;) {
        skip();
        bool starts = first;
        if (i < t.size() && std::isupper(static_cast<unsigned char>(t[i]))) {
            if (t[i] == 'S') starts = true;
            ++i;
        }
        double v[2];
        int got = 0;
        for (; got < 2; ++got) {
            skip();
            if (i >= t.size()) break;
            char* end = nullptr;
            v[got] = std::strtod(t.c_str() + i, &end);
            if (end == t.c_str() + i) break;
            i = static_cast<std::size_t>(end - t.c_str());
        }
        if (got < 2) return out;
        // A third number (the breakline's height) is not needed here.
        std::size_t keep = i;
        skip();
        char* end = nullptr;
        if (i < t.size() && !std::isupper(static_cast<unsigned char>(t[i]))) {
            std::strtod(t.c_str() + i, &end);
            i = end == t.c_str() + i ? keep : static_cast<std::size_t>(end - t.c_str());
        } else {
            i = keep;
        }
        out.push_back({v[0], v[1], starts});
        first = false;
    }
}

std::vector<LineSeg> segments(const std::vector<Vertex>& vs)
{
    std::vector<LineSeg> out;
    for (std::size_t k = 1; k < vs.size(); ++k)
        if (!vs[k].starts && (vs[k].x != vs[k - 1].x || vs[k].y != vs[k - 1].y))
            out.push_back({vs[k - 1].x, vs[k - 1].y, vs[k].x, vs[k].y});
    return out;
}

// The one place the files are parsed.
std::vector<LineSeg> read_lines(int index, const std::string& id)
{
    bool found = false;
    std::string text = whole_file(get_fname(id, fname_table[index]), found);
    if (!found) return {};
    return segments(records(text));
}

} // namespace

SeamLines read_seam_lines(const std::string& id)
{
    SeamLines s;
    s.boundary = read_lines(F_BND, id);
    s.breaks = read_lines(F_FLT, id);
    return s;
}

int on_break(const LineSeg& s, const PointRecord* p)
{
    double dx = s.bx - s.ax, dy = s.by - s.ay;
    double px = p->x - s.ax, py = p->y - s.ay;
    double len2 = dx * dx + dy * dy;
    double o = dx * py - dy * px;
    if (std::fabs(o) > 1e-9 * len2) return 0;
    double t = dx * px + dy * py;
    return t >= -1e-9 * len2 && t <= len2 * (1 + 1e-9) ? 1 : 0;
}

std::vector<std::vector<int>> breaks_through(const std::vector<const PointRecord*>& pts, const SeamLines& lines)
{
    std::vector<std::vector<int>> on(pts.size());
    for (std::size_t k = 0; k < lines.breaks.size(); ++k) {
        const LineSeg& s = lines.breaks[k];
        double x0 = std::fmin(s.ax, s.bx), x1 = std::fmax(s.ax, s.bx);
        double y0 = std::fmin(s.ay, s.by), y1 = std::fmax(s.ay, s.by);
        double pad = 1e-9 * (std::fabs(s.bx - s.ax) + std::fabs(s.by - s.ay));
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const PointRecord* p = pts[i];
            if (!p || p->x < x0 - pad || p->x > x1 + pad || p->y < y0 - pad || p->y > y1 + pad) continue;
            if (on_break(s, p)) on[i].push_back(static_cast<int>(k));
        }
    }
    return on;
}

void flag_breaklines(DCellTable* net, const SeamLines& lines)
{
    if (lines.breaks.empty() || net->count == 0) return;
    std::vector<const PointRecord*> pts;
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next)
        pts.push_back(c->count > 0 ? static_cast<const PointRecord*>(c->payload) : nullptr);
    std::vector<std::vector<int>> on = breaks_through(pts, lines);
    c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        const auto& mine = on[static_cast<std::size_t>(i)];
        if (mine.empty()) continue;
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k) {
            if (l->mark != 0 && l->mark != 16) continue;
            int j = static_cast<const PointRecord*>(l->data)->num;
            if (j < 0 || j >= net->count || cell_at(net, j)->payload != l->data) continue;
            for (int s : on[static_cast<std::size_t>(j)])
                if (std::find(mine.begin(), mine.end(), s) != mine.end()) {
                    l->mark = 16;
                    break;
                }
        }
    }
}

void unflag_breaklines(DCellTable* net)
{
    DCell* c = net->first;
    for (int i = 0; i < net->count; ++i, c = c->next) {
        int k = 0;
        for (DLink* l = c->first; l && k < c->count; l = l->next, ++k)
            if (l->mark == 16) l->mark = 0;
    }
}
