// The grid file's header and writer against the test kit's own grid bytes.
#include "dos_file.h"
#include "grid_file.h"
#include "gridkit.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The sample has unequal row and column counts, origins and spacings, so a writer or reader that
// swaps two such fields cannot match by luck. Tagged, node (2, 3) holds the no-data value.
TestGrid sample(bool tagged)
{
    TestGrid t = make_grid(3, 4, [](int i, int j) { return 10.0 * i + j - 0.5; });
    t.x0 = 1000.25;
    t.y0 = -20.5;
    t.row_spacing = 2.5;
    t.col_spacing = 5.0;
    t.tagged = tagged;
    if (tagged) t.at(2, 3) = t.no_data;
    return t;
}

GridHeader header_of(const TestGrid& t)
{
    // The initializers go by position and must follow GridHeader's member order. The casts are
    // needed because braces refuse a narrowing conversion.
    GridHeader h{t.x0, t.y0, t.rotation, t.row_spacing, t.col_spacing, static_cast<int16_t>(t.rows),
                 static_cast<int16_t>(t.cols)};
    h.has_no_data = t.tagged;
    h.no_data = t.no_data;
    return h;
}

} // namespace

TEST(GridFile, HeaderBytesRoundTrip)
{
    for (bool tagged : {false, true}) {
        SCOPED_TRACE(tagged);
        TestGrid t = sample(tagged);
        std::vector<uint8_t> want = grid_bytes(t);
        GridHeader h;
        decode_grid_header(want.data(), h);
        EXPECT_EQ(h.x0, t.x0);
        EXPECT_EQ(h.y0, t.y0);
        EXPECT_EQ(h.row_spacing, 2.5);
        EXPECT_EQ(h.col_spacing, 5.0);
        EXPECT_EQ(h.node_rows, 3);
        EXPECT_EQ(h.node_cols, 4);
        EXPECT_EQ(h.has_no_data, tagged);
        // The same number counts as no data only where the header declares it; untagged, it is an
        // ordinary height.
        EXPECT_EQ(grid_no_data(h, t.no_data), tagged);
        EXPECT_FALSE(grid_no_data(h, 0.0));
        // The kit leaves the extremes and the count zero; so does this header.
        unsigned char b[GRID_HEADER_BYTES];
        encode_grid_header(header_of(t), b);
        EXPECT_EQ(std::vector<uint8_t>(b, b + GRID_HEADER_BYTES),
                  std::vector<uint8_t>(want.begin(), want.begin() + GRID_HEADER_BYTES));
    }
}

TEST(GridFile, UnknownTagVersionIsNoDeclaration)
{
    std::vector<uint8_t> b = grid_bytes(sample(true));
    // Only this byte differs from the tagged header that HeaderBytesRoundTrip decodes, so it alone
    // must turn the declaration off.
    b[20] = 2;
    GridHeader h;
    decode_grid_header(b.data(), h);
    EXPECT_FALSE(h.has_no_data);
    EXPECT_FALSE(grid_no_data(h, -99999.0));
}

TEST(GridFile, WriterGivesTheLayoutAndLeavesNoTemporary)
{
    DosRoot root;
    TestGrid t = sample(true);
    write_grid_file("\\qorv\\data\\tgrd.bin", header_of(t), t.z.data());
    // The whole file is compared, so the nodes' order and values count as much as the header.
    EXPECT_EQ(read_bytes(root.data("tgrd.bin")), grid_bytes(t));
    EXPECT_FALSE(host_exists(root.data("tgrd.bin$")));
}
