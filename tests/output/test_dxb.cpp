// DXB records byte for byte, the write calls they make, and the stop on a
// refused write with the bytes so far kept.
#include "dos_file.h"
#include "dxb.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {
// Shifting from the low end puts the least significant byte first whatever the host's byte order:
// 1.0 has the bits 0x3FF0000000000000 and gives six zero bytes, then F0, 3F.
std::vector<uint8_t> bytes_of(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::vector<uint8_t> b;
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return b;
}

// Builds an expected record: the code byte, then eight bytes per value with no padding, so two
// values make 17 bytes and six make 49.
std::vector<uint8_t> item(uint8_t code, std::initializer_list<double> vals)
{
    std::vector<uint8_t> b{code};
    for (double v : vals) {
        auto d = bytes_of(v);
        b.insert(b.end(), d.begin(), d.end());
    }
    return b;
}

const std::vector<uint8_t> HEADER = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'D', 'X', 'B', ' ',
                                     '1', '.', '0', 0x0D, 0x0A, 0x1A, 0x00, 0x87, 0x01, 0x00};

// The fourth members 77 and 78 must not turn up in any record. P3 and P4 hold a huge value, the
// smallest denormal and a negative zero, which only a copy of the exact bits brings through
// unchanged; a numeric comparison would take -0.0 for 0.0.
const PointRecord P1{1, 2, 3, 77}, P2{4, 5, 6, 78}, P3{0.1, -1e300, 5e-324, 0}, P4{-0.0, 1e-7, 123456.789, 0};
} // namespace

TEST(Dxb, RecordsByteForByte)
{
    struct Case {
        const char* name;
        std::function<void(DosFile*)> write;
        std::vector<uint8_t> bytes;
        // A point's coordinates go out in one write, so a 3D line takes three: its code, then 24
        // bytes for each end.
        long writes;   // one per field group
    };
    std::vector<uint8_t> twice = HEADER;
    twice.insert(twice.end(), HEADER.begin(), HEADER.end());
    std::vector<uint8_t> empty = HEADER;
    empty.push_back(0x00);
    // The polyline flag is stored as 16 bits, low byte first: 258 is 0x0102 and gives 02 01, while
    // -1 gives FF FF.
    const Case cases[] = {
        {"empty file", [](DosFile* f) { dxb_header(f); dxb_end(f); }, empty, 8},
        {"header twice", [](DosFile* f) { dxb_header(f); dxb_header(f); }, twice, 14},
        {"line, no z", [](DosFile* f) { dxb_line(f, &P1, &P2); }, item(0x01, {1, 2, 4, 5}), 3},
        {"3D line", [](DosFile* f) { dxb_line3d(f, &P1, &P2); }, item(0x15, {1, 2, 3, 4, 5, 6}), 3},
        {"3D face", [](DosFile* f) { dxb_face3d(f, &P1, &P2, &P3, &P4); },
         item(0x16, {1, 2, 3, 4, 5, 6, 0.1, -1e300, 5e-324, -0.0, 1e-7, 123456.789}), 5},
        {"vertex", [](DosFile* f) { dxb_vertex(f, &P3); }, item(0x14, {0.1, -1e300}), 2},
        {"empty layer", [](DosFile* f) { dxb_layer(f, ""); }, {0x81, 0x00}, 2},
        {"layer", [](DosFile* f) { dxb_layer(f, "TIN"); }, {0x81, 'T', 'I', 'N', 0x00}, 2},
        {"open polyline", [](DosFile* f) { dxb_polyline(f, 0); }, {0x13, 0x00, 0x00}, 2},
        {"polyline flag -1", [](DosFile* f) { dxb_polyline(f, -1); }, {0x13, 0xFF, 0xFF}, 2},
        {"polyline flag 258", [](DosFile* f) { dxb_polyline(f, 258); }, {0x13, 0x02, 0x01}, 2},
        {"sequence end", [](DosFile* f) { dxb_seqend(f); }, {0x11}, 1},
        {"end", [](DosFile* f) { dxb_end(f); }, {0x00}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosRoot root;
        DosFile* f = dos_fopen("\\qorv\\data\\t.dxb", "wb");
        ASSERT_NE(f, nullptr);
        // The count is compared with its value after the open, so earlier cases don't add to this
        // one.
        long before = write_calls();
        c.write(f);
        EXPECT_EQ(write_calls() - before, c.writes);
        ASSERT_EQ(dos_fclose(f), 0);
        EXPECT_EQ(read_bytes(root.data("t.dxb")), c.bytes);
    }
    EXPECT_EQ(empty.size(), 23u);
    EXPECT_EQ(item(0x15, {1, 2, 3, 4, 5, 6}).size(), 49u);
}

TEST(Dxb, AppendsToAFileThatHoldsAHeader)
{
    DosRoot root;
    DosFile* f = dos_fopen("\\qorv\\data\\t.dxb", "wb");
    dxb_header(f);
    dos_fclose(f);
    // Append mode keeps the 22 header bytes; opening with "wb" again would empty the file.
    f = dos_fopen("\\qorv\\data\\t.dxb", "ab");
    dxb_line(f, &P1, &P2);
    dxb_end(f);
    dos_fclose(f);
    std::vector<uint8_t> want = HEADER;
    auto line = item(0x01, {1, 2, 4, 5});
    want.insert(want.end(), line.begin(), line.end());
    want.push_back(0x00);
    EXPECT_EQ(read_bytes(root.data("t.dxb")), want);
}

// The child writes header (7 writes), line (3), 3D line (3), end (1).
TEST(Dxb, RefusedWriteStopsAndKeepsTheBytesSoFar)
{
    std::vector<uint8_t> full;
    {
        DosRoot root;
        RunResult r = run_prog(OUTPUT_CHILD, {"dxb"});
        ASSERT_EQ(r.code, 0) << r.err;
        full = read_bytes(root.data("out.dxb"));
        // The cases below take up to 104 bytes from the front of this vector, so a shorter file
        // has to end the test here.
        ASSERT_EQ(full.size(), 22u + 33u + 49u + 1u);
    }
    // The bytes kept are the sum of the writes before the refused one. Refusing write 10 keeps 22
    // for the header, 1 for the line's code and 16 for its first point, 39 in all.
    const struct {
        int fail_at;
        size_t kept;
    } cases[] = {{1, 0}, {2, 15}, {7, 20}, {8, 22}, {9, 23}, {10, 39}, {11, 55}, {13, 80}, {14, 104}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail_at);
        DosRoot root;
        RunResult r = run_prog(OUTPUT_CHILD, {"dxb"}, {"DOS_FAIL_WRITE=" + std::to_string(c.fail_at)});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("FATAL ERROR: Error Writing to binary file"), std::string::npos) << r.out;
        EXPECT_EQ(read_text(root.data("err.log")), "-1\r\nError Writing to binary file\r\n");
        std::vector<uint8_t> kept = read_bytes(root.data("out.dxb"));
        EXPECT_EQ(kept, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(c.kept)));
    }
}

// Faces from one buffer make the file that faces one a call make, and a
// refused write anywhere (header 7 writes, faces 5 each, end 1) keeps the
// same bytes and ends the run the same way.
TEST(Dxb, FacesFromABufferWriteAndFailLikeFacesOneByOne)
{
    // Zero refuses nothing, 1 to 23 go through each write of the run (7 + 3 * 5 + 1), and 24 lies
    // one past the last.
    for (int fail_at = 0; fail_at <= 24; ++fail_at) {
        SCOPED_TRACE(fail_at);
        std::vector<std::string> env;
        if (fail_at > 0) env.push_back("DOS_FAIL_WRITE=" + std::to_string(fail_at));
        DosRoot root;
        RunResult each = run_prog(OUTPUT_CHILD, {"faces", "each"}, env);
        // Both runs use the same root and output name, so the first file must be read before the
        // second run overwrites it.
        const std::vector<uint8_t> want = read_bytes(root.data("out.dxb"));
        const std::string want_log = read_text(root.data("err.log"));
        // Without this, a log left by the first run could pass for one the second run failed to
        // write.
        std::remove(root.data("err.log").c_str());
        RunResult buffer = run_prog(OUTPUT_CHILD, {"faces", "buffer"}, env);
        EXPECT_EQ(buffer.code, each.code) << buffer.err;
        EXPECT_EQ(buffer.out, each.out);
        EXPECT_EQ(read_bytes(root.data("out.dxb")), want);
        EXPECT_EQ(read_text(root.data("err.log")), want_log);
        if (fail_at == 0) {
            EXPECT_EQ(want.size(), 22u + 3 * 97u + 1u);
        } else if (fail_at == 14) {
            // Writes 8 to 12 make the first face and 13 is the second face's code byte, which
            // stays in the file: 22 + 97 + 1 = 120.
            EXPECT_EQ(want.size(), 22u + 97u + 1u);   // the second face's first corner refused
        }
    }
}
