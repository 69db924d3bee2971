// Compares the edges of two DXB drawings made of lines (a TIN drawing and
// the peer's), as a check of what the figures of the benchmark are worth.
//
//   dxb_compare <ours.dxb> <peer.dxb>
//
// Prints one line: "edges_ours edges_peer shared twice_ours", where shared
// counts the undirected edges found in both (end points compared exactly)
// and twice_ours the edges our drawing holds more than once. Exit code 0, or
// 1 when a file cannot be read or is not a drawing of lines.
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
    std::printf("%zu %zu %ld %ld\n", ours.size(), peer.size(), shared, twice);
    return 0;
}
