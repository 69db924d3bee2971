// DXF entity texts as written to a text-mode stream, the message of a
// refused write, and a round trip through a real DXF reader.
#include "dos_file.h"
#include "dxf.h"
#include "testkit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// The text with the line ends a text-mode stream stores.
std::string crlf(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // The expected texts can thus be spelled with plain "\n" and still match the stored
        // "\r\n".
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The four z values differ, so a corner written under the wrong group of 30 to 33 changes the
// text.
const PointRecord C1{0, 0, 1.5, 0}, C2{10, 0, 2, 0}, C3{10, 10, -2.5, 0}, C4{0, 10, 3.25, 0};
} // namespace

TEST(Dxf, EntityTexts)
{
    struct Case {
        const char* name;
        std::function<void(DosFile*)> write;
        std::string text;
        long writes;   // one formatted write per item
    };
    // The number of writes is not the number of text lines. The line entity has 12 lines but 11
    // writes, because its group 8 and the layer name go out together, while the 3D face sends them
    // apart and needs 28 writes for 28 lines.
    const Case cases[] = {
        {"section", [](DosFile* f) { dxf_section(f, "ENTITIES"); }, "  0\nSECTION\n  2\nENTITIES\n", 4},
        {"end of section", [](DosFile* f) { dxf_endsec(f); }, "  0\nENDSEC\n", 2},
        {"end of file", [](DosFile* f) { dxf_eof(f); }, "  0\nEOF\n", 2},
        {"line", [](DosFile* f) { dxf_line(1, 2, 3, 4, "TIN", f); },
         "  0\nLINE\n  8\nTIN\n 10\n1.000000\n 20\n2.000000\n 11\n3.000000\n 21\n4.000000\n", 11},
        {"polyline", [](DosFile* f) { dxf_polyline(f, "CTR", -2.5); },
         "  0\nPOLYLINE\n  8\nCTR\n 38\n-2.500000\n 66\n     1\n", 7},
        {"vertex", [](DosFile* f) { dxf_vertex(f, "CTR", -2.5, 1234.5678, -0.000001); },
         "  0\nVERTEX\n  8\nCTR\n 38\n-2.500000\n 10\n1234.567800\n 20\n-0.000001\n", 8},
        {"sequence end", [](DosFile* f) { dxf_seqend(f, "CTR", 100); }, "  0\nSEQEND\n  8\nCTR\n 38\n100.000000\n",
         3},
        {"3D face", [](DosFile* f) { dxf_face3d(&C1, &C2, &C3, &C4, f, "FACE"); },
         "  0\n3DFACE\n  8\nFACE\n"
         " 10\n0.000000\n 20\n0.000000\n 30\n1.500000\n"
         " 11\n10.000000\n 21\n0.000000\n 31\n2.000000\n"
         " 12\n10.000000\n 22\n10.000000\n 32\n-2.500000\n"
         " 13\n0.000000\n 23\n10.000000\n 33\n3.250000\n",
         28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosRoot root;
        DosFile* f = dos_fopen("\\qorv\\data\\t.dxf", "w");
        ASSERT_NE(f, nullptr);
        // write_calls is a running count, so only the difference across the one entity is
        // compared.
        long before = write_calls();
        c.write(f);
        EXPECT_EQ(write_calls() - before, c.writes);
        ASSERT_EQ(dos_fclose(f), 0);
        EXPECT_EQ(read_text(root.data("t.dxf")), crlf(c.text));
    }
}

// The child writes a section (4 writes), a line (11), a 3D face (28), the
// end of the section (2) and the end of file (2).
TEST(Dxf, RefusedWriteStopsWithTheItemsMessage)
{
    const std::string ascii = "Error writing to ascii file ";
    const struct {
        int fail_at;
        std::string message;
        // The exact text left in the file. An empty string skips the exact comparison, and the
        // check against the start of the full output still applies.
        std::string kept;
    } cases[] = {
        {1, ascii, ""},
        {4, ascii, "  0\nSECTION\n  2\n"},
        {5, "DISK FULL", "  0\nSECTION\n  2\nENTITIES\n"},
        {7, ascii, "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n"},   // the line's layer item
        {8, "DISK FULL", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nTIN\n"},
        {18, "DISK FULL", ""},   // the 3D face's group 8
        {44, ascii, ""},         // the end of the section
    };
    // The output of a run without failures, the reference for every case below. It is made under a
    // root of its own, so no case starts with its files.
    std::string full;
    {
        DosRoot root;
        ASSERT_EQ(run_prog(OUTPUT_CHILD, {"dxf"}).code, 0);
        full = read_text(root.data("out.dxf"));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fail_at);
        DosRoot root;
        // The refused write ends the program with code 1, so it has to happen in a child process,
        // which gets the number of the failing write through its environment.
        RunResult r = run_prog(OUTPUT_CHILD, {"dxf"}, {"DOS_FAIL_WRITE=" + std::to_string(c.fail_at)});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("FATAL ERROR: " + c.message), std::string::npos) << r.out;
        // The log holds -1 on its first line and the same message as the screen, without the
        // "FATAL ERROR: " prefix.
        EXPECT_EQ(read_text(root.data("err.log")), crlf("-1\n" + c.message + "\n"));
        std::string kept = read_text(root.data("out.dxf"));
        // If kept were longer than full, substr would return just full and the comparison would
        // fail, so extra text after the failure is caught too.
        EXPECT_EQ(kept, full.substr(0, kept.size()));   // the entity stays incomplete, nothing else changes
        // At write 1 nothing is stored, so for that case too only the comparison with the full
        // output runs.
        if (!c.kept.empty()) {
            EXPECT_EQ(kept, crlf(c.kept));
        }
    }
}

TEST(Dxf, ReadsBackInADxfReader)
{
    DosRoot root;
    DosFile* f = dos_fopen("\\qorv\\data\\t.dxf", "w");
    ASSERT_NE(f, nullptr);
    dxf_section(f, "ENTITIES");
    dxf_line(1, 2, 3, 4, "TIN", f);
    // A second line with another layer, negative numbers and a fraction shows that the reader
    // takes each entity's own values.
    dxf_line(-10.125, 7, 0, -3.5, "EDGES", f);
    dxf_polyline(f, "CTR", -2.5);
    dxf_vertex(f, "CTR", -2.5, 5, 6);
    dxf_vertex(f, "CTR", -2.5, 7.25, 8);
    dxf_vertex(f, "CTR", -2.5, 9, -1);
    // The layer and elevation are passed again for every vertex and for the sequence end, and the
    // readback prints them for each entity.
    dxf_seqend(f, "CTR", -2.5);
    dxf_face3d(&C1, &C2, &C3, &C4, f, "FACE");
    dxf_endsec(f);
    dxf_eof(f);
    ASSERT_EQ(dos_fclose(f), 0);

    RunResult r = run_prog("/usr/bin/python3", {DXF_READBACK, root.data("t.dxf")});
    ASSERT_EQ(r.code, 0) << r.err;
    // The comparison covers the order of the entities as well as their values. Lines and vertices
    // are written without a group 30, so the reader shows their z as 0, and the contour's height
    // appears only as the elevation from group 38.
    EXPECT_EQ(r.out,
              "LINE TIN (1.000000 2.000000 0.000000) (3.000000 4.000000 0.000000)\n"
              "LINE EDGES (-10.125000 7.000000 0.000000) (0.000000 -3.500000 0.000000)\n"
              "POLYLINE CTR elevation -2.500000\n"
              "VERTEX CTR elevation -2.500000 (5.000000 6.000000 0.000000)\n"
              "VERTEX CTR elevation -2.500000 (7.250000 8.000000 0.000000)\n"
              "VERTEX CTR elevation -2.500000 (9.000000 -1.000000 0.000000)\n"
              "SEQEND CTR elevation -2.500000\n"
              "3DFACE FACE (0.000000 0.000000 1.500000) (10.000000 0.000000 2.000000) "
              "(10.000000 10.000000 -2.500000) (0.000000 10.000000 3.250000)\n");
}
