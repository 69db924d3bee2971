/*
 * Converts a triangulated surface between its in-memory arrays and one binary layout: a header,
 * then the point records, then the triangle records. decode_surface accepts bytes only after
 * checking sizes, ranges, orientation and the agreement of neighbouring triangles, and hands over
 * the result when all of it has passed. encode_surface and write_surface fill their buffers
 * through the same put_ functions, one for the whole file in memory, the other a run at a time to
 * disk. read_surface and write_surface add the file access and end the program through fatal_err
 * on failure, where decode_surface returns false with a reason.
 */
#include "surface_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "lecodec.h"
#include "parts.h"
#include "predicates.h"

namespace {

std::string at(std::size_t offset, const std::string& what)
{
    return "at byte " + std::to_string(offset) + ": " + what;
}

// With i equal to the point count this is the first byte after the points, which is where tri_at
// starts the triangles.
std::size_t point_at(std::size_t i) { return SURFACE_HEADER_BYTES + SURFACE_POINT_BYTES * i; }

// Offsets of triangle t's fields in a file of P points.
struct TriLayout {
    std::size_t base;
    // Within a record the corners lie at bytes 0, 4 and 8, the neighbours at 12, 16 and 20, and
    // the flags at 24, 25 and 26. Neighbour k and flag k belong to the edge from corner k to
    // corner (k + 1) % 3.
    std::size_t corner(int k) const { return base + 4 * k; }
    std::size_t neighbour(int k) const { return base + 12 + 4 * k; }
    std::size_t flag(int k) const { return base + 24 + k; }
};
TriLayout tri_at(std::size_t P, std::size_t t)
{
    return {point_at(P) + SURFACE_TRIANGLE_BYTES * t};
}

// A directed edge a->b as one sortable key, with the half-edge 3t+k it is.
struct DirEdge {
    uint64_t key;
    uint32_t half;
    // Compares keys alone, so equal directed edges end up side by side in no fixed order, and a
    // probe with any half finds its key.
    bool operator<(const DirEdge& o) const { return key < o.key; }
};
// The start point fills the high half and the end point the low half, so 2->5 and 5->2 get
// different keys. The cast must come before the shift, since shifting a 32-bit value by 32 is
// undefined.
uint64_t edge_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

bool fail(Surface& s, std::string& why, std::string message)
{
    s = Surface{};
    why = std::move(message);
    return false;
}

} // namespace

// The checks build on each other: the exact length lets the loops read records without bounds
// tests, and corners and neighbours must be in range before they serve as indices. The first
// failure in this order is the one reported, with s left empty.
bool decode_surface(const unsigned char* bytes, std::size_t size, Surface& s, std::string& why)
{
    s = Surface{};
    if (size < SURFACE_HEADER_BYTES)
        return fail(s, why, at(size, "the file ends inside the 16-byte header"));
    if (std::memcmp(bytes, SURFACE_MAGIC, 4) != 0)
        return fail(s, why, at(0, "no surface file tag"));
    const uint32_t version = dec_u32(bytes + 4);
    if (version != SURFACE_VERSION)
        return fail(s, why, at(4, "version " + std::to_string(version) + ", this program reads " +
                                      std::to_string(SURFACE_VERSION)));
    // Held in 64 bits so that the multiplications for need cannot wrap: two billion points already
    // take far more bytes than 32 bits can count.
    const uint64_t P = dec_u32(bytes + 8);
    const uint64_t T = dec_u32(bytes + 12);
    // Indices are int32: counts past that cannot be addressed.
    if (P > INT32_MAX) return fail(s, why, at(8, "point count " + std::to_string(P) + " too large"));
    if (T > INT32_MAX) return fail(s, why, at(12, "triangle count " + std::to_string(T) + " too large"));
    const uint64_t need = SURFACE_HEADER_BYTES + SURFACE_POINT_BYTES * P + SURFACE_TRIANGLE_BYTES * T;
    if (size < need)
        return fail(s, why, at(size, "the file ends early: the counts (" + std::to_string(P) + " points, " +
                                         std::to_string(T) + " triangles) need " + std::to_string(need) +
                                         " bytes"));
    // Surplus bytes are refused as well, so the length has to match the counts exactly; the offset
    // given is that of the first extra byte.
    if (size > need)
        return fail(s, why, at(need, std::to_string(size - need) + " bytes past the last triangle"));

    Surface out;
    out.pts.resize(P);
    for (std::size_t i = 0; i < P; ++i) {
        const unsigned char* b = bytes + point_at(i);
        SurfacePoint& p = out.pts[i];
        p.x = dec_f64(b);
        p.y = dec_f64(b + 8);
        p.z = dec_f64(b + 16);
        p.kind = b[24];
        // Reading the bytes again by index lets the message point at the coordinate itself: f = 1
        // is y, 8 bytes into the record. Infinities are refused along with NaN, so the orientation
        // test below gets finite numbers.
        for (int f = 0; f < 3; ++f)
            if (!std::isfinite(dec_f64(b + 8 * f)))
                return fail(s, why, at(point_at(i) + 8 * f, "point " + std::to_string(i) +
                                                                " has a coordinate that is not a number"));
        if (p.kind != SPK_SURVEY && p.kind != SPK_BREAKLINE)
            return fail(s, why, at(point_at(i) + 24, "point " + std::to_string(i) + " has unknown kind " +
                                                         std::to_string(p.kind)));
    }

    out.tri.resize(3 * T);
    out.nbr.resize(3 * T);
    out.flag.resize(3 * T);
    for (std::size_t t = 0; t < T; ++t) {
        const TriLayout L = tri_at(P, t);
        // The message texts are made only for a failure: a string a
        // triangle costs more than the checks themselves.
        auto name = [t] { return "triangle " + std::to_string(t); };
        for (int k = 0; k < 3; ++k) {
            const int32_t c = dec_i32(bytes + L.corner(k));
            if (c < 0 || static_cast<uint64_t>(c) >= P)
                return fail(s, why, at(L.corner(k), name() + " has corner " + std::to_string(c) +
                                                        ", not a point of the file"));
            const int32_t n = dec_i32(bytes + L.neighbour(k));
            // -1 marks an edge with no triangle beyond it; other negative values are refused. The
            // edge pass further down indexes tri with this number and relies on the range checked
            // here.
            if (n < -1 || (n >= 0 && static_cast<uint64_t>(n) >= T))
                return fail(s, why, at(L.neighbour(k), name() + " has neighbour " + std::to_string(n) +
                                                           ", not a triangle of the file"));
            const uint8_t f = bytes[L.flag(k)];
            // Any bit outside the two known flags refuses the file instead of being dropped.
            if (f & ~(SEF_BREAKLINE | SEF_BOUNDARY))
                return fail(s, why, at(L.flag(k), name() + " has unknown edge flags " + std::to_string(f)));
            out.tri[3 * t + k] = c;
            out.nbr[3 * t + k] = n;
            out.flag[3 * t + k] = f;
        }
        const int32_t* c = &out.tri[3 * t];
        // A triangle with a repeated corner has no area either; testing for it first gives the
        // more exact message.
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            return fail(s, why, at(L.base, name() + " repeats a corner"));
        const SurfacePoint &a = out.pts[c[0]], &b = out.pts[c[1]], &d = out.pts[c[2]];
        if (orient2d(a.x, a.y, b.x, b.y, d.x, d.y) <= 0)
            return fail(s, why, at(L.base, name() + " is not counter-clockwise (or has no area)"));
    }

    // Each directed edge belongs to one triangle at most; an edge whose
    // reverse exists elsewhere must name that triangle as its neighbour.
    std::vector<DirEdge> edges(3 * T);
    for (std::size_t h = 0; h < 3 * T; ++h) {
        const std::size_t t = h / 3;
        const int k = static_cast<int>(h % 3);
        // Half-edge h runs from its corner to the next one, wrapping inside the triangle: h = 8 is
        // t = 2, k = 2, and goes from tri[8] to tri[6].
        edges[h] = {edge_key(out.tri[h], out.tri[3 * t + (k + 1) % 3]), static_cast<uint32_t>(h)};
    }
    std::sort(edges.begin(), edges.end());
    // Every triangle is counter-clockwise by now, so proper neighbours run their common edge in
    // opposite directions. Two triangles with the same directed edge lie on the same side of it
    // and overlap. Sorting has put such edges next to each other.
    for (std::size_t i = 1; i < edges.size(); ++i)
        if (edges[i].key == edges[i - 1].key) {
            // Taking the larger half as the place makes the message independent of how the sort
            // left an equal pair. Halves 4 and 11 give triangles 1 and 3, at corner 2 of triangle
            // 3.
            const uint32_t h = std::max(edges[i].half, edges[i - 1].half);
            return fail(s, why, at(tri_at(P, h / 3).corner(h % 3),
                                   "triangles " + std::to_string(std::min(edges[i].half, edges[i - 1].half) / 3) +
                                       " and " + std::to_string(h / 3) + " overlap along the edge " +
                                       std::to_string(edges[i].key >> 32) + "-" +
                                       std::to_string(edges[i].key & 0xffffffffu)));
        }
    // Gives the half-edge a->b, or -1 when no triangle has it. It needs edges sorted, and since
    // duplicates were refused above, a match is the only one.
    auto find_half = [&](uint32_t a, uint32_t b) -> long {
        const DirEdge probe{edge_key(a, b), 0};
        auto it = std::lower_bound(edges.begin(), edges.end(), probe);
        return it != edges.end() && it->key == probe.key ? static_cast<long>(it->half) : -1;
    };
    for (std::size_t h = 0; h < 3 * T; ++h) {
        const std::size_t t = h / 3;
        const int k = static_cast<int>(h % 3);
        const uint32_t a = out.tri[h], b = out.tri[3 * t + (k + 1) % 3];
        const int32_t n = out.nbr[h];
        // The reverse edge is looked for in the named neighbour first (three
        // tests); only an edge without one, or a wrong one, needs the search.
        long twin = -1;
        if (n >= 0)
            for (int j = 0; j < 3 && twin < 0; ++j)
                if (out.tri[3 * n + j] == static_cast<int32_t>(b) &&
                    out.tri[3 * n + (j + 1) % 3] == static_cast<int32_t>(a))
                    twin = 3L * n + j;
        // Runs for n = -1 too, which is how an edge marked open is caught when some triangle does
        // hold its reverse.
        if (twin < 0) twin = find_half(b, a);
        const std::size_t off = tri_at(P, t).neighbour(k);
        auto edge = [a, b, t] {
            return "edge " + std::to_string(a) + "-" + std::to_string(b) + " of triangle " + std::to_string(t);
        };
        if (n < 0) {
            if (twin >= 0)
                return fail(s, why, at(off, edge() + " is shared with triangle " + std::to_string(twin / 3) +
                                                " but has no neighbour"));
            continue;
        }
        // The search may find the reverse in another triangle than the one named: with n = 4 and
        // twin = 9 it lies in triangle 3, and the file is refused.
        if (twin < 0 || twin / 3 != n)
            return fail(s, why, at(off, edge() + " names neighbour " + std::to_string(n) +
                                            ", which does not hold the edge reversed"));
        // The link is compared at the twin itself, so the neighbour has to name t across this very
        // edge, not merely across one of its others.
        if (out.nbr[twin] != static_cast<int32_t>(t))
            return fail(s, why, at(off, edge() + ": its neighbour " + std::to_string(n) +
                                            " does not name it back"));
        // Each side stores its own copy of the flags; requiring them equal lets a caller read
        // either one.
        if (out.flag[twin] != out.flag[h])
            return fail(s, why, at(tri_at(P, t).flag(k), edge() + " has flags " + std::to_string(out.flag[h]) +
                                                             ", its neighbour's side " +
                                                             std::to_string(out.flag[twin])));
    }
    s = std::move(out);
    why.clear();
    return true;
}

namespace {

// The records of points [i0, i1) at out, one after the other.
void put_points(const Surface& s, std::size_t i0, std::size_t i1, unsigned char* out)
{
    // out is where record i0 goes, not the start of the file, so the same loop serves a slice of
    // the whole-file buffer and the small run buffer.
    for (std::size_t i = i0; i < i1; ++i, out += SURFACE_POINT_BYTES) {
        enc_f64(out, s.pts[i].x);
        enc_f64(out + 8, s.pts[i].y);
        enc_f64(out + 16, s.pts[i].z);
        out[24] = s.pts[i].kind;
    }
}

// The records of triangles [t0, t1) at out, one after the other.
void put_triangles(const Surface& s, std::size_t t0, std::size_t t1, unsigned char* out)
{
    for (std::size_t t = t0; t < t1; ++t, out += SURFACE_TRIANGLE_BYTES) {
        // Base 0 makes the offsets relative to the record, because out already points at it.
        const TriLayout L{0};
        for (int k = 0; k < 3; ++k) {
            enc_i32(out + L.corner(k), s.tri[3 * t + k]);
            enc_i32(out + L.neighbour(k), s.nbr[3 * t + k]);
            out[L.flag(k)] = s.flag[3 * t + k];
        }
    }
}

// Fills the 16 header bytes in the order decode_surface reads them: tag, version, point count,
// triangle count.
void put_header(const Surface& s, unsigned char* out)
{
    std::memcpy(out, SURFACE_MAGIC, 4);
    enc_u32(out + 4, SURFACE_VERSION);
    enc_u32(out + 8, static_cast<uint32_t>(s.pts.size()));
    enc_u32(out + 12, static_cast<uint32_t>(s.triangles()));
}

} // namespace

std::vector<unsigned char> encode_surface(const Surface& s)
{
    const std::size_t P = s.pts.size(), T = s.triangles();
    std::vector<unsigned char> b(SURFACE_HEADER_BYTES + SURFACE_POINT_BYTES * P + SURFACE_TRIANGLE_BYTES * T);
    put_header(s, b.data());
    // Every record has its place: the points, then the triangles, each in
    // parts at once.
    in_parts(P, [&](int, std::size_t lo, std::size_t hi) { put_points(s, lo, hi, b.data() + point_at(lo)); });
    // Each part writes only the bytes of its own records, so the parts share b without a lock. It
    // was sized in full beforehand and must not be resized while they run.
    in_parts(T, [&](int, std::size_t lo, std::size_t hi) { put_triangles(s, lo, hi, b.data() + tri_at(P, lo).base); });
    return b;
}

void read_surface(const std::string& dos_name, Surface& s)
{
    const std::string host = dos_host_path(dos_name);
    std::vector<unsigned char> bytes;
    if (!dos_read_file(dos_name, bytes)) fatal_err("Unable to open surface file " + host);
    std::string why;
    if (!decode_surface(bytes.data(), bytes.size(), s, why)) fatal_err("Damaged surface file " + host + ": " + why);
}

void write_surface(const std::string& dos_name, const Surface& s)
{
    // Written beside the final name and moved over it once complete.
    const std::size_t slash = dos_name.find_last_of("\\/:");
    // A dot counts only after the last separator: D\S.BIN becomes D\S.tmp, while A.B\SURF keeps
    // its directory and becomes A.B\SURF.tmp.
    const std::size_t dot = dos_name.find_last_of('.');
    const std::string part = (dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                  ? dos_name.substr(0, dot)
                                  : dos_name) +
                             ".tmp";
    DosFile* f = dos_fopen(part, "wb");
    if (!f) fatal_err("Unable to open file: " + dos_name);
    // One item for the header and one per record, for the failure
    // injection; the records go out a run at a time through one small
    // buffer (the file's bytes whole would be as large again as the
    // surface, and new memory each run).
    constexpr std::size_t RUN = 4096;
    // Sized for a full run of the larger record, so both loops can reuse it. The header borrows it
    // first and is written out before the points overwrite it.
    std::vector<unsigned char> b(RUN * std::max(SURFACE_POINT_BYTES, SURFACE_TRIANGLE_BYTES));
    put_header(s, b.data());
    bool ok = dos_fwrite_items(b.data(), SURFACE_HEADER_BYTES, 1, f);
    for (std::size_t i = 0; ok && i < s.pts.size(); i += RUN) {
        // The last run may be short: 10000 points go out as 4096, 4096 and 1808. Once a write
        // fails, ok stops both loops.
        const std::size_t j = std::min(s.pts.size(), i + RUN);
        put_points(s, i, j, b.data());
        ok = dos_fwrite_items(b.data(), SURFACE_POINT_BYTES * (j - i), static_cast<long>(j - i), f);
    }
    for (std::size_t t = 0; ok && t < s.triangles(); t += RUN) {
        const std::size_t u = std::min(s.triangles(), t + RUN);
        put_triangles(s, t, u, b.data());
        ok = dos_fwrite_items(b.data(), SURFACE_TRIANGLE_BYTES * (u - t), static_cast<long>(u - t), f);
    }
    // The close stands before ok in the condition so that it happens even after a failed write.
    // Its own result counts too, as buffered bytes may only fail to reach the disk here.
    ok = dos_fclose(f) == 0 && ok;
    if (!ok) {
        // Only the partial file is removed; whatever stood under the final name has not been
        // touched.
        dos_remove(part);
        fatal_err("Error writing to file " + dos_name);
    }
    // The rename comes after the close has succeeded, so the final name never refers to a
    // half-written surface.
    if (dos_rename(part, dos_name) != 0) {
        dos_remove(part);
        fatal_err("Unable to open file: " + dos_name);
    }
}
