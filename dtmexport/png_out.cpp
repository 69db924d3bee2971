// PNG on zlib, in bands (see png_out.h).
#include "png_out.h"

#include <zlib.h>

#include "parts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Rows below this many bytes in all are not worth a thread.
constexpr std::size_t BAND_MIN_BYTES = 1 << 18;

void put_be32(std::vector<unsigned char>& o, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    o.insert(o.end(), b, b + 4);
}

// A chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<unsigned char>& o, const char* type, const unsigned char* data, std::size_t len)
{
    put_be32(o, static_cast<uint32_t>(len));
    const std::size_t at = o.size();
    o.insert(o.end(), type, type + 4);
    if (len) o.insert(o.end(), data, data + len);
    put_be32(o, static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), o.data() + at, len + 4)));
}

// One band of rows: filtered (SUB: each byte less the one a pixel to its
// left) and deflated; the last band ends the stream, the others a sync
// flush. The CRC of its compressed bytes is taken here too, so the chunk's
// CRC is put together from the bands' without a pass over the whole.
struct Band {
    int lo = 0, hi = 0;
    bool last = false;
    std::vector<unsigned char> z;
    uLong adler = 1;
    uLong crc = 0;
    std::size_t raw = 0;
    std::string why;
};

void encode_band(const unsigned char* data, int w, int stride, bool alpha, Band& b)
{
    const int ch = alpha ? 4 : 3;
    const std::size_t px_bytes = static_cast<std::size_t>(w) * ch;
    const std::size_t row_bytes = 1 + px_bytes;
    std::vector<unsigned char> raw(px_bytes), row(row_bytes);
    z_stream zs{};
    if (deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        b.why = "zlib could not start";
        return;
    }
    try {
        b.z.resize(deflateBound(&zs, row_bytes * (b.hi - b.lo)) + 64);
    } catch (const std::bad_alloc&) {
        deflateEnd(&zs);
        b.why = "out of memory";
        return;
    }
    zs.next_out = b.z.data();
    zs.avail_out = static_cast<uInt>(b.z.size());
    for (int j = b.lo; j < b.hi; ++j) {
        // cairo's pixels are 0xAARRGGBB words in the host's order.
        const unsigned char* s = data + static_cast<std::size_t>(stride) * j;
        unsigned char* p = raw.data();
        for (int i = 0; i < w; ++i, s += 4, p += ch) {
            uint32_t v;
            std::memcpy(&v, s, 4);
            p[0] = static_cast<unsigned char>(v >> 16);
            p[1] = static_cast<unsigned char>(v >> 8);
            p[2] = static_cast<unsigned char>(v);
            if (alpha) p[3] = static_cast<unsigned char>(v >> 24);
        }
        row[0] = 1;   // filter SUB
        for (int c = 0; c < ch; ++c) row[1 + c] = raw[c];
        for (std::size_t k = ch; k < px_bytes; ++k) row[1 + k] = static_cast<unsigned char>(raw[k] - raw[k - ch]);
        b.adler = adler32_z(b.adler, row.data(), row_bytes);
        b.raw += row_bytes;
        zs.next_in = row.data();
        zs.avail_in = static_cast<uInt>(row_bytes);
        const bool end = j + 1 == b.hi;
        const int flush = end ? (b.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR || zs.avail_in != 0 || (end && b.last && rc != Z_STREAM_END)) {
            b.why = "zlib failed";
            deflateEnd(&zs);
            return;
        }
    }
    b.z.resize(b.z.size() - zs.avail_out);
    deflateEnd(&zs);
    b.crc = crc32_z(0L, b.z.data(), b.z.size());
}

} // namespace

bool encode_png(const unsigned char* data, int w, int h, int stride, bool alpha, std::vector<unsigned char>& out,
                std::string& why)
{
    out.clear();
    if (w <= 0 || h <= 0) {
        why = "empty image";
        return false;
    }
    // Bands of a quarter megabyte at least, one a core (parts.h).
    const std::size_t row_bytes = 1 + static_cast<std::size_t>(w) * (alpha ? 4 : 3);
    const std::size_t rows = static_cast<std::size_t>(h);
    const int n = part_count(rows, std::max<std::size_t>(1, BAND_MIN_BYTES / row_bytes));
    std::vector<Band> bands(static_cast<std::size_t>(n));
    in_parts(rows, n, [&](int k, std::size_t lo, std::size_t hi) {
        Band& b = bands[static_cast<std::size_t>(k)];
        b.lo = static_cast<int>(lo);
        b.hi = static_cast<int>(hi);
        b.last = k + 1 == n;
        encode_band(data, w, stride, alpha, b);
    });

    std::size_t zlen = 6;
    uLong adler = 1;
    for (const Band& b : bands) {
        if (!b.why.empty()) {
            why = b.why;
            return false;
        }
        zlen += b.z.size();
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw));
    }
    try {
        out.reserve(8 + 25 + 12 + zlen + 12);
        static const unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        out.insert(out.end(), SIGNATURE, SIGNATURE + 8);
        std::vector<unsigned char> ihdr;
        put_be32(ihdr, static_cast<uint32_t>(w));
        put_be32(ihdr, static_cast<uint32_t>(h));
        ihdr.insert(ihdr.end(), {8, static_cast<unsigned char>(alpha ? 6 : 2), 0, 0, 0});
        put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
        // One IDAT: the zlib header (deflate, 32 KB window, fastest), the
        // bands, the Adler-32 of all the filtered rows; its CRC is that of
        // the type and header, the bands' put together, and the trailer's.
        put_be32(out, static_cast<uint32_t>(zlen));
        const unsigned char head[6] = {'I', 'D', 'A', 'T', 0x78, 0x01};
        out.insert(out.end(), head, head + 6);
        uLong crc = crc32_z(0L, head, 6);
        for (const Band& b : bands) {
            out.insert(out.end(), b.z.begin(), b.z.end());
            crc = crc32_combine(crc, b.crc, static_cast<z_off_t>(b.z.size()));
        }
        const std::size_t tail = out.size();
        put_be32(out, static_cast<uint32_t>(adler));
        crc = crc32_z(crc, out.data() + tail, 4);
        put_be32(out, static_cast<uint32_t>(crc));
        put_chunk(out, "IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        out.clear();
        why = "out of memory";
        return false;
    }
    return true;
}
