// The peer the benchmark measures dtmbuild against: a Delaunay triangulation
// of the same point data file with CGAL, constrained by the breaklines when a
// fault file is given, written as DXB lines in the suite's byte format.
//
//   cgal_peer <pnt.txt> <out.dxb> [flt.txt]
//
// Text in, drawing out, like dtmbuild: every edge of the triangulation is one
// line item, drawn from its lower end (a level edge from its left end), the
// way the suite draws its own edges. Exit code 0 on success, 1 with a message
// on the error output when a file cannot be read or written.
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = K::Point_2;
using DT = CGAL::Delaunay_triangulation_2<K>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<K, CGAL::Default, CGAL::Exact_predicates_tag>;

namespace {

bool slurp(const char* name, std::string& out)
{
    FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

// Point data file: number, x, y, z separated by spaces; other lines skipped.
std::vector<Point> read_points(const std::string& text)
{
    std::vector<Point> pts;
    pts.reserve(text.size() / 30);
    const char* p = text.c_str();
    std::string line;
    while (*p) {
        const char* eol = std::strchr(p, '\n');
        if (!eol) eol = p + std::strlen(p);
        line.assign(p, eol);
        char* q = const_cast<char*>(line.c_str());
        char* end;
        std::strtol(q, &end, 10);
        if (end != q) {
            q = end;
            double x = std::strtod(q, &end);
            if (end != q) {
                q = end;
                double y = std::strtod(q, &end);
                if (end != q) {
                    q = end;
                    std::strtod(q, &end);
                    if (end != q) pts.emplace_back(x, y);
                }
            }
        }
        p = *eol ? eol + 1 : eol;
    }
    return pts;
}

// Fault file: "S" starts a line, any other upper-case letter or white space
// continues it, anything else ends the file.
std::vector<std::vector<Point>> read_faults(const std::string& text)
{
    std::vector<std::vector<Point>> faults;
    const char* p = text.c_str();
    while (*p) {
        char c = *p++;
        bool upper = c >= 'A' && c <= 'Z';
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (!upper && !space) break;
        char* end;
        double x = std::strtod(p, &end);
        if (end == p) continue;
        p = end;
        double y = std::strtod(p, &end);
        if (end != p) p = end; else y = 0;
        std::strtod(p, &end);
        if (end != p) p = end;
        if (c == 'S' || faults.empty()) faults.emplace_back();
        faults.back().emplace_back(x, y);
    }
    return faults;
}

// The DXB header in floating-point mode, line items, the end byte.
struct DxbOut {
    std::vector<unsigned char> bytes;
    void put(const void* v, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(v);
        bytes.insert(bytes.end(), b, b + n);
    }
    void put_f64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
        put(b, 8);
    }
    void header()
    {
        put("AutoCAD DXB 1.0\r\n\x1a", 18);
        const unsigned char tail[4] = {0x00, 0x87, 0x01, 0x00};
        put(tail, 4);
    }
    void line(const Point& a, const Point& b)
    {
        // From the end that sees the other at a direction below pi.
        bool a_first = a.y() < b.y() || (a.y() == b.y() && a.x() < b.x());
        const Point& f = a_first ? a : b;
        const Point& t = a_first ? b : a;
        bytes.push_back(0x01);
        put_f64(f.x());
        put_f64(f.y());
        put_f64(t.x());
        put_f64(t.y());
    }
    void end() { bytes.push_back(0x00); }
};

template <class Tri> void draw(const Tri& t, DxbOut& out)
{
    out.bytes.reserve(22 + 33 * (3 * t.number_of_vertices()) + 1);
    for (auto e = t.finite_edges_begin(); e != t.finite_edges_end(); ++e) {
        auto f = e->first;
        int i = e->second;
        out.line(f->vertex(Tri::cw(i))->point(), f->vertex(Tri::ccw(i))->point());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: cgal_peer <pnt.txt> <out.dxb> [flt.txt]\n");
        return 1;
    }
    std::string text;
    if (!slurp(argv[1], text)) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<Point> pts = read_points(text);
    std::vector<std::vector<Point>> faults;
    if (argc > 3) {
        std::string ftext;
        if (!slurp(argv[3], ftext)) {
            std::perror(argv[3]);
            return 1;
        }
        faults = read_faults(ftext);
    }

    DxbOut out;
    out.header();
    if (faults.empty()) {
        DT dt;
        dt.insert(pts.begin(), pts.end());
        draw(dt, out);
    } else {
        CDT cdt;
        cdt.insert(pts.begin(), pts.end());
        for (const auto& f : faults)
            for (size_t i = 1; i < f.size(); ++i)
                if (f[i - 1] != f[i]) cdt.insert_constraint(f[i - 1], f[i]);
        draw(cdt, out);
    }
    out.end();

    FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    bool ok = std::fwrite(out.bytes.data(), 1, out.bytes.size(), f) == out.bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
