// The DXB reader against the DXB writer: every item kind read back as
// written, and each kind of damage refused with its byte offset.
#include "dos_file.h"
#include "dxb.h"
#include "dxb_read.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The bytes the writer makes of what body draws between header and end.
std::vector<uint8_t> drawn(const std::function<void(DosFile*)>& body, bool end = true)
{
    DosRoot root;
    DosFile* f = dos_fopen("\\qorv\\data\\t.dxb", "wb");
    dxb_header(f);
    body(f);
    // With end false the stream stops right after the body's last item, so a test can cut into
    // that item instead of into the end item.
    if (end) dxb_end(f);
    // The stream is closed first because the bytes are read back from the stored file, not from f.
    dos_fclose(f);
    return read_bytes(root.data("t.dxb"));
}

bool decode(const std::vector<uint8_t>& b, DxbDrawing& d, std::string& why)
{
    return decode_dxb(b.data(), b.size(), d, why);
}

// The tests compare these values exactly. 1e-300 would turn into 0 in a 4-byte float and 0.1 has
// no exact binary form, so equality holds only if full doubles survive both the writing and the
// reading.
const PointRecord A{1, 2, 3, 0}, B{4, 5, 6, 0}, C{-7.25, 1e-300, 123456.789, 0}, D{0.1, 0.2, 0.3, 0};

} // namespace

TEST(DxbRead, EveryItemReadBackOnItsLayer)
{
    auto b = drawn([](DosFile* f) {
        // No layer item precedes this line, so the reader must file it under index -1, for which
        // layer_name gives "0".
        dxb_line(f, &A, &B);
        dxb_layer(f, "CONTOUR");
        dxb_line3d(f, &A, &C);
        dxb_face3d(f, &A, &B, &C, &D);
        dxb_polyline(f, 1);
        dxb_vertex(f, &B);
        dxb_vertex(f, &C);
        dxb_seqend(f);
        dxb_layer(f, "CONTOUR_INDEX");
        dxb_line3d(f, &C, &D);
    });
    DxbDrawing d;
    std::string why;
    ASSERT_TRUE(decode(b, d, why)) << why;
    EXPECT_EQ(d.layers, (std::vector<std::string>{"CONTOUR", "CONTOUR_INDEX"}));
    // A flat item keeps x and y alone: the z values 3 and 6 of A and B do not come back.
    EXPECT_EQ(d.lines, (std::vector<double>{1, 2, 4, 5}));
    EXPECT_EQ(d.line_layer, (std::vector<int>{-1}));
    EXPECT_EQ(d.layer_name(-1), "0");
    EXPECT_EQ(d.lines3d, (std::vector<double>{1, 2, 3, -7.25, 1e-300, 123456.789, -7.25, 1e-300, 123456.789, 0.1, 0.2, 0.3}));
    // Each entry indexes d.layers: the line drawn after CONTOUR gets 0, the one after
    // CONTOUR_INDEX gets 1.
    EXPECT_EQ(d.line3d_layer, (std::vector<int>{0, 1}));
    EXPECT_EQ(d.faces, (std::vector<double>{1, 2, 3, 4, 5, 6, -7.25, 1e-300, 123456.789, 0.1, 0.2, 0.3}));
    ASSERT_EQ(d.polylines.size(), 1u);
    EXPECT_EQ(d.polylines[0].closed, 1);
    EXPECT_EQ(d.polylines[0].layer, 0);
    EXPECT_EQ(d.polylines[0].xy, (std::vector<double>{4, 5, -7.25, 1e-300}));

    // A drawing of the header and the end alone is an empty drawing.
    ASSERT_TRUE(decode(drawn([](DosFile*) {}), d, why)) << why;
    // d still held the first drawing before this decode, so the empty lists also show that old
    // contents are dropped.
    EXPECT_TRUE(d.lines.empty() && d.layers.empty());
}

TEST(DxbRead, DamageRefusedAtItsOffset)
{
    const auto good = drawn([](DosFile* f) { dxb_line3d(f, &A, &B); });   // 22 + 49 + 1 bytes
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* offset;   // "byte offset N"
    };
    auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto with = [&](std::size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    auto plus = [&](std::vector<uint8_t> tail) {
        auto b = good;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // The name's NUL is the last byte when no end item follows.
    auto no_nul = drawn([](DosFile* f) { dxb_layer(f, "TIN"); }, false);
    no_nul.pop_back();
    const double nan = std::nan("");
    const PointRecord N{nan, 0, 0, 0};
    // Items start at byte 22, after the header. A polyline item takes 3 bytes, its flag at 23, so
    // the next item starts at 25; a vertex takes 17 (code and two doubles), which puts the end
    // item at 42. In the last case the coordinates start at 23, and the second point's x, the NaN,
    // lies three doubles on: 23 + 24 = 47. An item cut short is reported at its first byte, a
    // missing end item at the length of the data.
    const Case cases[] = {
        {"empty", {}, "byte offset 0"},
        {"other sentinel", with(3, 'X'), "byte offset 3"},
        {"cut in the 3D line", cut(60), "byte offset 22"},
        {"no end item", cut(71), "byte offset 71"},
        {"bytes after the end", plus({0}), "byte offset 72"},
        {"unknown item code", with(22, 0x42), "byte offset 22"},
        {"number mode 2", with(20, 2), "byte offset 20"},
        {"vertex outside a polyline", drawn([](DosFile* f) { dxb_vertex(f, &A); }), "byte offset 22"},
        {"sequence end alone", drawn([](DosFile* f) { dxb_seqend(f); }), "byte offset 22"},
        {"closure flag 2", drawn([](DosFile* f) { dxb_polyline(f, 2); dxb_seqend(f); }), "byte offset 23"},
        {"end inside a polyline", drawn([](DosFile* f) { dxb_polyline(f, 0); dxb_vertex(f, &A); }), "byte offset 42"},
        {"line inside a polyline", drawn([](DosFile* f) { dxb_polyline(f, 0); dxb_line(f, &A, &B); dxb_seqend(f); }),
         "byte offset 25"},
        {"empty layer name", drawn([](DosFile* f) { dxb_layer(f, ""); }), "byte offset 22"},
        {"layer without its NUL", no_nul, "byte offset 22"},
        {"a coordinate not a number", drawn([&](DosFile* f) { dxb_line3d(f, &A, &N); }), "byte offset 47"},
    };
    for (const Case& c : cases) {
        DxbDrawing d;
        // A leftover entry proves that a refusal empties the drawing and does not merely leave it
        // untouched.
        d.layers.push_back("stale");
        std::string why;
        EXPECT_FALSE(decode(c.bytes, d, why)) << c.what;
        // rfind with position 0 matches at the start of the text only, so the message has to open
        // with the offset.
        EXPECT_EQ(why.rfind(c.offset, 0), 0u) << c.what << ": " << why;
        EXPECT_TRUE(d.layers.empty() && d.lines3d.empty()) << c.what;
    }
}
