// Compares the edges of two DXB drawings made of lines (a TIN drawing and
// the peer's), as a check of what the figures of the benchmark are worth.
//
//   dxb_compare <ours.dxb> <peer.dxb>
//
// Prints one line: "edges_ours edges_peer shared twice_ours crossing_ours",
// where shared counts the undirected edges found in both (end points
// compared exactly), twice_ours the edges our drawing holds more than once
// and crossing_ours the pairs of our edges that cross at a point inside both
// (a network that is a triangulation has none). Exit code 0, or 1 when a
// file cannot be read or is not a drawing of lines.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Pt = std::pair<double, double>;
using Edge = std::pair<Pt, Pt>;

bool read_edges(const char* name, std::vector<Edge>& edges)
{
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        std::perror(name);
        return false;
    }
    std::vector<unsigned char> b;
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    if (b.size() < 23 || std::memcmp(b.data(), "AutoCAD DXB 1.0\r\n\x1a", 18) != 0) {
        std::fprintf(stderr, "%s: not a DXB drawing\n", name);
        return false;
    }
    size_t pos = 22;
    auto f64 = [&](size_t at) {
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = (u << 8) | b[at + i];
        double v;
        std::memcpy(&v, &u, 8);
        return v;
    };
    while (pos < b.size() && b[pos] == 0x01 && pos + 33 <= b.size()) {
        Pt a{f64(pos + 1), f64(pos + 9)}, c{f64(pos + 17), f64(pos + 25)};
        edges.push_back(a < c ? Edge{a, c} : Edge{c, a});
        pos += 33;
    }
    if (pos + 1 != b.size() || b[pos] != 0x00) {
        std::fprintf(stderr, "%s: not a drawing of lines only (item at byte %zu)\n", name, pos);
        return false;
    }
    return true;
}

double orient(const Pt& a, const Pt& b, const Pt& c)
{
    return (b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first);
}

// Proper crossings: each edge's ends strictly on both sides of the other.
// Edges are bucketed in a grid of about one edge per cell, so only edges
// sharing a cell are compared.
long crossing_pairs(const std::vector<Edge>& edges)
{
    if (edges.empty()) return 0;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Edge& e : edges)
        for (const Pt& p : {e.first, e.second}) {
            x0 = std::min(x0, p.first), x1 = std::max(x1, p.first);
            y0 = std::min(y0, p.second), y1 = std::max(y1, p.second);
        }
    int n = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(edges.size()))));
    double cw = (x1 - x0) / n + 1e-9, ch = (y1 - y0) / n + 1e-9;
    std::vector<std::vector<int>> cells(static_cast<size_t>(n) * n);
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        int ca = static_cast<int>((std::min(e.first.first, e.second.first) - x0) / cw);
        int cb = static_cast<int>((std::max(e.first.first, e.second.first) - x0) / cw);
        int ra = static_cast<int>((std::min(e.first.second, e.second.second) - y0) / ch);
        int rb = static_cast<int>((std::max(e.first.second, e.second.second) - y0) / ch);
        for (int r = ra; r <= rb && r < n; ++r)
            for (int c = ca; c <= cb && c < n; ++c) cells[static_cast<size_t>(r) * n + c].push_back(static_cast<int>(i));
    }
    std::set<std::pair<int, int>> found;
    for (const auto& cell : cells)
        for (size_t a = 0; a < cell.size(); ++a)
            for (size_t b = a + 1; b < cell.size(); ++b) {
                const Edge& p = edges[cell[a]];
                const Edge& q = edges[cell[b]];
                double o1 = orient(p.first, p.second, q.first), o2 = orient(p.first, p.second, q.second);
                double o3 = orient(q.first, q.second, p.first), o4 = orient(q.first, q.second, p.second);
                if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
                    found.insert({std::min(cell[a], cell[b]), std::max(cell[a], cell[b])});
            }
    return static_cast<long>(found.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dxb_compare <ours.dxb> <peer.dxb>\n");
        return 1;
    }
    std::vector<Edge> ours, peer;
    if (!read_edges(argv[1], ours) || !read_edges(argv[2], peer)) return 1;
    std::set<Edge> ours_set;
    long twice = 0;
    for (const Edge& e : ours)
        if (!ours_set.insert(e).second) ++twice;
    std::set<Edge> peer_set(peer.begin(), peer.end());
    long shared = 0;
    for (const Edge& e : ours_set) shared += peer_set.count(e) ? 1 : 0;
    std::vector<Edge> unique(ours_set.begin(), ours_set.end());
    std::printf("%zu %zu %ld %ld %ld\n", ours.size(), peer.size(), shared, twice, crossing_pairs(unique));
    return 0;
}
