/*
 * Builds small triangulated surfaces by hand, with points, corner indices, neighbours and zeroed
 * flags kept in step, and writes them out encoded.
 */
#include "srf_fixture.h"

#include "testkit.h"

Surface square_surface(bool lower_only)
{
    Surface s;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
        s.pts.push_back({x, y, x + 2 * y, SPK_SURVEY});
    if (lower_only) {
        s.tri = {0, 1, 2};
        s.nbr = {-1, -1, -1};
    } else {
        s.tri = {0, 1, 2, 0, 2, 3};
        // Entry 3t + e names the triangle across edge e of triangle t, the edge from corner e to
        // the next; -1 means none. The diagonal is edge 2 of triangle 0 and edge 0 of triangle 1.
        s.nbr = {-1, -1, 1, 0, -1, -1};
    }
    s.flag.assign(s.tri.size(), 0);
    return s;
}

Surface pyramid_surface()
{
    Surface s;
    for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}})
        s.pts.push_back({x, y, 0.0, SPK_SURVEY});
    s.pts.push_back({5.0, 5.0, 10.0, SPK_SURVEY});
    // Triangle k: corner k, corner k + 1, top; edge 1 to the next triangle,
    // edge 2 to the one before.
    for (int k = 0; k < 4; ++k) {
        s.tri.insert(s.tri.end(), {k, (k + 1) % 4, 4});
        // Adding 3 rather than subtracting 1 keeps the remainder non-negative: k = 0 gives 3.
        s.nbr.insert(s.nbr.end(), {-1, (k + 1) % 4, (k + 3) % 4});
    }
    s.flag.assign(s.tri.size(), 0);
    return s;
}

void put_surface(const std::string& hostpath, const Surface& s)
{
    std::vector<unsigned char> b = encode_surface(s);
    write_bytes(hostpath, std::vector<uint8_t>(b.begin(), b.end()));
}
