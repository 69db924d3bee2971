// The surface file: bytes, the reader's refusals and the safe write.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "lecodec.h"
#include "lib_tests.h"
#include "strip_surface.h"
#include "surface_file.h"

namespace {

// The unit square as two triangles sharing the breakline 0-2; the outline
// is boundary.
Surface square()
{
    Surface s;
    s.pts = {{0, 0, 10, SPK_SURVEY}, {1, 0, 11, SPK_SURVEY}, {1, 1, 12, SPK_BREAKLINE}, {0, 1, 13, SPK_SURVEY}};
    s.tri = {0, 1, 2, 0, 2, 3};
    // Side k of a triangle runs from corner k to corner k + 1, wrapping at 2. Side 2 of triangle 0
    // is thus 2-0 and side 0 of triangle 1 is 0-2: the same edge in opposite directions, each
    // naming the other triangle. -1 stands for no neighbour.
    s.nbr = {-1, -1, 1, 0, -1, -1};
    // The shared edge carries its flag on both sides, at index 2 for triangle 0 and index 3 for
    // triangle 1; the reader refuses a pair that differs.
    s.flag = {SEF_BOUNDARY, SEF_BOUNDARY, SEF_BREAKLINE, SEF_BREAKLINE, SEF_BOUNDARY, SEF_BOUNDARY};
    return s;
}

// Offsets in the square's file: points from 16, triangles from 116.
constexpr std::size_t PT = 16, TRI0 = 116, TRI1 = 143;
// A triangle record is 27 bytes: three 4-byte corners, three 4-byte neighbours from byte 12 and
// three 1-byte flags from byte 24. So corner(TRI1, 2) is 143 + 8 = 151, neighbour(TRI0, 2) is 116
// + 12 + 8 = 136 and flag(TRI0, 1) is 116 + 24 + 1 = 141, the offsets the refusals below must
// name.
std::size_t corner(std::size_t tri, int k) { return tri + 4 * k; }
std::size_t neighbour(std::size_t tri, int k) { return tri + 12 + 4 * k; }
std::size_t flag(std::size_t tri, int k) { return tri + 24 + k; }

// Decodes and returns the refusal, or an empty string on success. On the way it holds the reader
// to two rules: a reason is given exactly when decoding fails, and a failure leaves no points or
// triangles in the result.
std::string decode_why(const std::vector<unsigned char>& b)
{
    Surface s;
    std::string why;
    bool ok = decode_surface(b.data(), b.size(), s, why);
    EXPECT_EQ(ok, why.empty());
    if (!ok) {
        EXPECT_TRUE(s.pts.empty() && s.tri.empty());
    }
    return ok ? "" : why;
}

} // namespace

TEST(SurfaceFile, BytesAreLaidOutFieldByFieldAndReadBackWhole)
{
    const Surface s = square();
    const std::vector<unsigned char> b = encode_surface(s);
    // 16 bytes of header, 4 points of 25 bytes (three doubles and a kind byte) and 2 triangles of
    // 27: 16 + 100 + 54 = 170.
    ASSERT_EQ(b.size(), 170u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "QSRF");
    EXPECT_EQ(dec_u32(&b[4]), SURFACE_VERSION);
    EXPECT_EQ(dec_u32(&b[8]), 4u);
    EXPECT_EQ(dec_u32(&b[12]), 2u);
    EXPECT_EQ(dec_f64(&b[PT + 25 * 2 + 16]), 12.0);
    EXPECT_EQ(b[PT + 25 * 2 + 24], SPK_BREAKLINE);
    EXPECT_EQ(dec_i32(&b[corner(TRI1, 2)]), 3);
    EXPECT_EQ(dec_i32(&b[neighbour(TRI0, 2)]), 1);
    EXPECT_EQ(dec_i32(&b[neighbour(TRI0, 0)]), -1);
    EXPECT_EQ(b[flag(TRI1, 0)], SEF_BREAKLINE);

    Surface back;
    std::string why;
    ASSERT_TRUE(decode_surface(b.data(), b.size(), back, why)) << why;
    // Encoding the decoded surface again compares all fields at once, including those not picked
    // out above.
    EXPECT_EQ(encode_surface(back), b);
    EXPECT_EQ(back.triangles(), 2u);

    // A surface without points or triangles is valid: its file is the bare header.
    Surface none;
    const std::vector<unsigned char> e = encode_surface(none);
    EXPECT_EQ(e.size(), 16u);
    EXPECT_EQ(decode_why(e), "");
}

TEST(SurfaceFile, DamagedFilesAreRefusedNamingTheOffset)
{
    using Edit = std::function<void(std::vector<unsigned char>&)>;
    // The inner lambda captures by value because it runs later, in the loop over the cases, when
    // the offset and value passed in here are gone.
    auto set32 = [](std::size_t off, int32_t v) { return Edit([=](auto& b) { enc_i32(&b[off], v); }); };
    auto set8 = [](std::size_t off, uint8_t v) { return Edit([=](auto& b) { b[off] = v; }); };
    struct Case {
        const char* what;
        Edit edit;
        std::string expect;   // the start of the message
    };
    // The expected offsets follow from the layout. With a count of 5 the file would need 195
    // bytes, so the fault is reported at its end, 170. Count -1 is read unsigned, hence
    // 4294967295. Moving point 3 to (2, 2) puts triangle 1 on the line through (0, 0) and (1, 1),
    // leaving it no area.
    const Case cases[] = {
        {"header cut short", [](auto& b) { b.resize(10); }, "at byte 10: the file ends inside the 16-byte header"},
        {"wrong tag", set8(1, 'X'), "at byte 0: no surface file tag"},
        {"later version", set32(4, 2), "at byte 4: version 2"},
        {"count past int32", set32(12, -1), "at byte 12: triangle count 4294967295 too large"},
        {"one point more than the bytes", set32(8, 5), "at byte 170: the file ends early"},
        {"last triangle cut", [](auto& b) { b.pop_back(); }, "at byte 169: the file ends early"},
        {"bytes past the end", [](auto& b) { b.push_back(0); }, "at byte 170: 1 bytes past the last triangle"},
        {"height not a number", [](auto& b) { enc_f64(&b[PT + 25 * 2 + 16], std::nan("")); },
         "at byte 82: point 2 has a coordinate that is not a number"},
        {"unknown kind", set8(PT + 25 + 24, 7), "at byte 65: point 1 has unknown kind 7"},
        {"corner outside", set32(corner(TRI1, 2), 4), "at byte 151: triangle 1 has corner 4"},
        {"negative corner", set32(corner(TRI0, 0), -1), "at byte 116: triangle 0 has corner -1"},
        {"neighbour outside", set32(neighbour(TRI0, 0), 2), "at byte 128: triangle 0 has neighbour 2"},
        {"neighbour below -1", set32(neighbour(TRI0, 1), -2), "at byte 132: triangle 0 has neighbour -2"},
        {"unknown edge flag", set8(flag(TRI0, 1), 4), "at byte 141: triangle 0 has unknown edge flags 4"},
        {"repeated corner", set32(corner(TRI1, 2), 0), "at byte 143: triangle 1 repeats a corner"},
        {"clockwise triangle", [](auto& b) { enc_i32(&b[corner(TRI1, 1)], 3); enc_i32(&b[corner(TRI1, 2)], 2); },
         "at byte 143: triangle 1 is not counter-clockwise"},
        {"no area", [](auto& b) { enc_f64(&b[PT + 25 * 3], 2.0); enc_f64(&b[PT + 25 * 3 + 8], 2.0); },
         "at byte 143: triangle 1 is not counter-clockwise (or has no area)"},
        {"shared edge left unlinked", set32(neighbour(TRI0, 2), -1),
         "at byte 136: edge 2-0 of triangle 0 is shared with triangle 1 but has no neighbour"},
        {"neighbour across the wrong edge", set32(neighbour(TRI0, 0), 1),
         "at byte 128: edge 0-1 of triangle 0 names neighbour 1, which does not hold the edge reversed"},
        {"link one way only", set32(neighbour(TRI1, 0), -1),
         "at byte 136: edge 2-0 of triangle 0: its neighbour 1 does not name it back"},
        {"flags differ across the edge", set8(flag(TRI1, 0), 0),
         "at byte 142: edge 2-0 of triangle 0 has flags 1, its neighbour's side 0"},
        {"one triangle twice", [](auto& b) {
             // Triangle 1 becomes 0-1-2, a copy of triangle 0. The two old links are cleared as
             // well, since they would no longer match the corners; what remains is two triangles
             // running along 0-1 in the same direction.
             for (int k = 0; k < 3; ++k) enc_i32(&b[corner(TRI1, k)], k);
             enc_i32(&b[neighbour(TRI0, 2)], -1);
             enc_i32(&b[neighbour(TRI1, 0)], -1);
         }, "at byte 143: triangles 0 and 1 overlap along the edge 0-1"},
    };
    for (const Case& c : cases) {
        // Encoding afresh for each case keeps one edit from leaking into the next.
        std::vector<unsigned char> b = encode_surface(square());
        c.edit(b);
        const std::string why = decode_why(b);
        // Only the start of the message is compared, so an expectation may stop before the
        // explanatory tail.
        EXPECT_EQ(why.substr(0, c.expect.size()), c.expect) << c.what << ": " << why;
    }
}

TEST(SurfaceFile, WriteReplacesTheFileOnlyWhenComplete)
{
    DosRoot root;
    const std::vector<unsigned char> b = encode_surface(square());
    const std::vector<uint8_t> want(b.begin(), b.end());
    RunResult r = probe({"surface_write"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_bytes(root.data("absrf.bin")), want);

    // Header and six records: seven counted writes, each of which may fail;
    // the old file stays and no temporary is left.
    const std::vector<uint8_t> old = {1, 2, 3};
    for (int k = 1; k <= 7; ++k) {
        // The old content is put back before each round, so a round that damaged it cannot affect
        // the next one.
        write_bytes(root.data("absrf.bin"), old);
        RunResult f = probe({"surface_write"}, {"PROBE_FAIL_WRITE=" + std::to_string(k)});
        EXPECT_EQ(f.code, 1) << k;
        // The message names the file the caller asked for, not the temporary that was being
        // written.
        EXPECT_EQ(err_log(root), "-1\r\nError writing to file \\qorv\\data\\absrf.bin\r\n") << k;
        EXPECT_EQ(read_bytes(root.data("absrf.bin")), old) << k;
        EXPECT_FALSE(host_exists(root.data("absrf.tmp"))) << k;
    }
    std::filesystem::remove(root.data("absrf.bin"));
    // A directory in the temporary's place makes opening it fail before anything is written; the
    // message still names the final file.
    std::filesystem::create_directories(root.data("absrf.tmp"));
    r = probe({"surface_write"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nUnable to open file: \\qorv\\data\\absrf.bin\r\n");
}

// A surface larger than the writer's buffer goes out in runs: the same
// bytes as encode_surface, one counted write per record, and a refused
// write in any run (the first, at a run's end or start, among the
// triangles, the last) leaves the old file and no temporary.
TEST(SurfaceFile, ALargeSurfaceIsWrittenInRunsAndFailsAsAWhole)
{
    DosRoot root;
    const int n = 5000;   // 10000 points, 9998 triangles
    const std::vector<unsigned char> b = encode_surface(strip_surface(n));
    Surface back;
    std::string why;
    ASSERT_TRUE(decode_surface(b.data(), b.size(), back, why)) << why;
    RunResult r = probe({"surface_write", std::to_string(n)}, {"DOS_COUNT_FILE=" + root.path + "/counts"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_bytes(root.data("absrf.bin")), std::vector<uint8_t>(b.begin(), b.end()));
    // One header, 10000 points and 9998 triangles make 19999 records. The count file covers the
    // whole run, so it shows 20000 with the status write added.
    const long records = 1 + 2 * n + 2 * (n - 1);
    EXPECT_NE(read_text(root.path + "/counts").find("write " + std::to_string(records + 1)), std::string::npos)
        << read_text(root.path + "/counts");   // and err.log's one
    const std::vector<uint8_t> old = {1, 2, 3};
    // Write 1 is the header and write k from 2 to 10001 is point k - 2. So 4097 and 4098 are
    // points 4095 and 4096, on either side of a multiple of 4096, and 8193 is point 8191. 10001 is
    // the last point, 10002 the first triangle and 14097 triangle 4095.
    for (long k : {1L, 2L, 4097L, 4098L, 8193L, 10001L, 10002L, 14097L, records}) {
        write_bytes(root.data("absrf.bin"), old);
        RunResult f = probe({"surface_write", std::to_string(n)}, {"PROBE_FAIL_WRITE=" + std::to_string(k)});
        EXPECT_EQ(f.code, 1) << k;
        EXPECT_EQ(err_log(root), "-1\r\nError writing to file \\qorv\\data\\absrf.bin\r\n") << k;
        // The old three bytes must survive even when thousands of records were accepted before the
        // refused one.
        EXPECT_EQ(read_bytes(root.data("absrf.bin")), old) << k;
        EXPECT_FALSE(host_exists(root.data("absrf.tmp"))) << k;
    }
}

TEST(SurfaceFile, ReadEndsTheRunOnAMissingOrDamagedFile)
{
    DosRoot root;
    RunResult r = probe({"surface_read"});
    EXPECT_EQ(r.code, 1);
    // The reader's messages give the host path, unlike the writer's, which give the DOS path.
    EXPECT_EQ(err_log(root), "-1\r\nUnable to open surface file " + root.data("absrf.bin") + "\r\n");

    std::vector<unsigned char> b = encode_surface(square());
    write_bytes(root.data("absrf.bin"), std::vector<uint8_t>(b.begin(), b.end()));
    r = probe({"surface_read"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "4 2\n");

    // Numbers are stored low byte first, so changing this one byte turns corner 3 into 9 while the
    // three bytes above it stay zero.
    b[corner(TRI1, 2)] = 9;
    write_bytes(root.data("absrf.bin"), std::vector<uint8_t>(b.begin(), b.end()));
    r = probe({"surface_read"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nDamaged surface file " + root.data("absrf.bin") +
                                 ": at byte 151: triangle 1 has corner 9, not a point of the file\r\n");
}
