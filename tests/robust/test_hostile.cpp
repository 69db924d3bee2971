// Hostile inputs: overlong lines, NUL bytes, numbers of hundreds of digits,
// negative and zero counts, neighbour numbers out of range, a grid header
// that promises far more nodes than the file holds, and project ids that
// try to leave the data directory. Every run must end as the suite ends:
// by a signal never, with "1" and exit code 0, or with the fatal status
// and a nonzero exit code.
#include <cmath>
#include <cstring>
#include <map>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "gridkit.h"
#include "robust_kit.h"

namespace fs = std::filesystem;

namespace {

// The three ways a run may end; returns the fatal message ("" on success).
std::string clean_end(const RunResult& r, const std::string& log, const std::string& what)
{
    EXPECT_EQ(r.signal, 0) << what << ": ended by a signal\n" << r.out << r.err;
    if (r.code == 0) {
        EXPECT_EQ(log, "1") << what << ": exit code 0 but err.log is not the success status\n" << r.out;
        return "";
    }
    std::string m = fatal_message(log);
    EXPECT_FALSE(m.empty()) << what << ": exit " << r.code << " without the fatal status; err.log: " << log;
    return m;
}

std::string good_points(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        char b[96];
        std::snprintf(b, sizeof b, "%d %.3f %.3f %.3f\n", i + 1, 10.0 * (i % 6) + 0.3 * (i / 6),
                      10.0 * (i / 6) + 0.2 * (i % 6), 50.0 + i % 7);
        s += b;
    }
    return s;
}

std::string digits(int n, char d = '7') { return std::string(static_cast<std::size_t>(n), d); }

// The points a strip TIN file holds that are survey points (no fillers).
long survey_points(const std::vector<uint8_t>& tin)
{
    int n = le16(tin, 4);
    long count = 0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(le64f(tin, 6 + 26 * i + 16) - 1e50) > 1.0) ++count;
    return count;
}

} // namespace

TEST(Hostile, PointFileLinesAreSkippedOrTakenWhole)
{
    Root root;
    std::string pnt = good_points(30);
    pnt += "31 " + digits(10000, '1') + " 5 5\n";                        // a line of 10,000 characters
    pnt += std::string(300, ' ') + "32 25.5 25.5 7\n";                    // its tail past the limit is no point
    pnt += std::string("33 1\0 2 3\n", 10);                               // a NUL cuts the line short
    pnt += std::string("\0\0\0\0\n", 5);                                  // a line of NULs is blank
    pnt += "34 " + digits(400) + " 1 1\n";                                // 400 digits: bad data
    pnt += "35 1 " + digits(400) + "." + digits(400) + " 1\n";
    pnt += "36 12345678901234567 1 1\n";                                  // fits the field, not a sub-file
    pnt += "-1 -5 -5 -5\n0 0 0\n\t1\t2\t3\t4\n";
    write_text(root.data("hxpnt.txt"), pnt);
    RunResult r = run_in(root, "facetgen", {"hx"});
    EXPECT_EQ(clean_end(r, err_log(root), "facetgen"), "");
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<uint8_t> hdr = read_bytes(root.data("hxmsh.dta"));
    ASSERT_EQ(hdr.size(), 58u);
    // The 30 good points, the one after the long line's dropped tail, the
    // signed and the tab-separated point, and nothing of the hostile lines.
    EXPECT_EQ(le32(hdr, 54), 33);
    EXPECT_EQ(le16(hdr, 52), 1);
    EXPECT_EQ(survey_points(read_bytes(root.data("hxm0.bin"))), 33);
}

TEST(Hostile, FaultAndBoundaryFilesEndCleanly)
{
    // Each hostile text as the fault file and as the boundary file of a
    // small project.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"long line", "S" + digits(10000, '3') + " 1 1\n 10 10 1\n"},
        {"NUL bytes", std::string("S0 0 50\0\0 10 0 51\n\0", 20)},
        {"400 digits", "S" + digits(400) + " " + digits(400) + " 1\n " + digits(400) + ".5 0 1\n"},
        {"exponents", "S1e400 1e-400 1\n 1e308 -1e308 1\nL1e999,5\n"},
        {"no numbers", "SSSSSS\nLLLL,,,,\n"},
        {"boundary records", "S" + digits(400) + "," + digits(400) + "\nL0,0\nL" + digits(10000, '2') + ",1\n"},
    };
    for (const auto& [what, text] : texts) {
        for (const char* file : {"hxflt.txt", "hxbnd.dta"}) {
            Root root;
            write_text(root.data("hxpnt.txt"), good_points(36));
            write_text(root.data(file), text);
            RunResult r = run_in(root, "facetgen", {"hx"});
            std::string m = clean_end(r, err_log(root), what + " in " + file);
            // A fault vertex that is no survey point is refused by name;
            // nothing else of these may stop the run.
            if (!m.empty()) {
                EXPECT_EQ(m, "Unable to find duplicate point in quad") << what << " in " << file;
            }
            EXPECT_EQ(read_text(root.data(file)), text) << "input changed";
        }
    }
}

TEST(Hostile, LineFileEndsCleanly)
{
    Root root;
    write_grid(root.data("hxgrd.bin"), make_grid(6, 7, [](int i, int j) { return 10.0 + i + 2.0 * j; }));
    std::string lines = "0.5 0.5 4.5 3.5\n";
    lines += digits(10000, '1') + " 1 2 2\n";                   // read and checked in pieces
    lines += std::string("1 1\0 3 3\n", 9);                     // a NUL ends the text of the line
    lines += digits(400) + " 1 2 2\n";                          // a number beyond the double range
    lines += "1 1 " + digits(400) + "." + digits(400) + " 2\n";
    lines += "-" + digits(320) + " 0.5 " + digits(320) + " 4.5\n";
    lines += "0.5 0.5 0.5 0.5\n2 2 2 4\n";
    write_text(root.data("hxprj.dta"), lines);
    RunResult r = run_in(root, "project", {"hx"});
    EXPECT_EQ(clean_end(r, err_log(root), "project"), "");
    EXPECT_EQ(r.code, 0) << r.out;
    // The good segments are draped: more than the header and the end.
    EXPECT_GT(read_bytes(root.data("hxprj.dxb")).size(), 23u);
}

TEST(Hostile, GridHeadersThatTheFileCannotHold)
{
    struct Case {
        const char* what;
        int rows, cols, stored;   // nodes declared and nodes the file holds
        const char* message;
    };
    const Case cases[] = {
        {"32767 x 32767 over a short file", 32767, 32767, 20, "Error reading elevation: get_node_elev"},
        {"negative rows", -4, 5, 20, nullptr},
        {"zero columns", 4, 0, 20, nullptr},
        {"one row", 1, 5, 5, nullptr},
    };
    for (const Case& c : cases) {
        Root root;
        TestGrid g;
        g.row_spacing = g.col_spacing = 1.0;
        g.rows = c.rows;
        g.cols = c.cols;
        std::vector<uint8_t> bytes(178 + 8 * static_cast<std::size_t>(c.stored), 0);
        std::vector<uint8_t> head = grid_bytes(TestGrid{0, 0, 0, 1, 1, 0, 0, {}});
        std::copy(head.begin(), head.begin() + 178, bytes.begin());
        bytes[150] = static_cast<uint8_t>(c.rows & 0xff);
        bytes[151] = static_cast<uint8_t>((c.rows >> 8) & 0xff);
        bytes[152] = static_cast<uint8_t>(c.cols & 0xff);
        bytes[153] = static_cast<uint8_t>((c.cols >> 8) & 0xff);
        write_bytes(root.data("hxgrd.bin"), bytes);
        // Segments far into the declared grid, and one near its origin.
        write_text(root.data("hxprj.dta"), "0.5 0.5 2.5 1.5\n30000.5 30000.5 30001.5 30002.5\n");
        RunResult r = run_in(root, "project", {"hx"});
        std::string m = clean_end(r, err_log(root), c.what);
        EXPECT_NE(r.code, 0) << c.what;
        if (c.message) {
            EXPECT_EQ(m, c.message) << c.what;
        } else {
            EXPECT_NE(m.find("grid"), std::string::npos) << c.what << ": " << m;
        }
    }
}

namespace {

void add16(std::string& b, int v)
{
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}

void add_point(std::string& b, double x, double y, double z, int num)
{
    for (double v : {x, y, z}) {
        char raw[8];
        std::memcpy(raw, &v, 8);
        b.append(raw, 8);
    }
    add16(b, num);
}

std::string mesh_header(int strips)
{
    std::string b;
    for (double v : {0.0, 0.0, 20.0, 10.0, 1.0, 5.0}) {
        char raw[8];
        std::memcpy(raw, &v, 8);
        b.append(raw, 8);
    }
    add16(b, 1);
    add16(b, 1);
    add16(b, strips);
    b += std::string("\x06\0\0\0", 4);
    return b;
}

// A strip TIN file of a triangle (three points, each joined to the other
// two) whose count, neighbour counts and numbers the case may spoil.
std::string triangle(double x0, int count, int k0, int n0)
{
    std::string b("ZTo\0", 4);
    add16(b, count);
    add_point(b, x0, 0, 1, 0);
    add_point(b, x0 + 5, 0, 2, 1);
    add_point(b, x0 + 2, 5, 3, 2);
    auto ring = [&](int k, std::vector<int> nums) {
        add16(b, k);
        for (int n : nums) {
            add16(b, n);
            b += '\0';
        }
    };
    ring(k0, {n0, 2});
    ring(2, {2, 0});
    ring(2, {0, 1});
    return b;
}

} // namespace

TEST(Hostile, StripFilesWithBadCountsAndNumbers)
{
    struct Case {
        const char* what;
        int count, k0, n0;
        const char* message;
    };
    const Case cases[] = {
        {"zero points", 0, 2, 1, "Error reading tin: point count 0 is not positive"},
        {"negative points", -5, 2, 1, "Error reading tin: point count -5 is not positive"},
        {"more points than records", 32767, 2, 1, nullptr},
        {"negative neighbour count", 3, -2, 1, "Error reading tin: negative neighbour count at point 0"},
        {"neighbour number N", 3, 2, 3, "Error reading tin: Point number out of bounds"},
        {"negative neighbour number", 3, 2, -1, "Error reading tin: Point number out of bounds"},
        {"neighbour count past the end", 3, 30000, 1, nullptr},
    };
    for (const Case& c : cases) {
        Root root;
        write_text(root.data("hxmsh.dta"), mesh_header(2));
        write_text(root.data("hxm0.bin"), triangle(0, c.count, c.k0, c.n0));
        write_text(root.data("hxm1.bin"), triangle(10, 3, 2, 1));
        RunResult r = run_in(root, "seamjoin", {"hx"});
        std::string m = clean_end(r, err_log(root), c.what);
        EXPECT_NE(r.code, 0) << c.what;
        if (c.message) {
            EXPECT_EQ(m, c.message) << c.what;
        } else {
            EXPECT_FALSE(m.empty()) << c.what;
        }
    }
}

TEST(Hostile, MeshHeaderStripCounts)
{
    // Zero, negative and absurd strip counts: nothing to merge, or the
    // merge runs over the strips there are and stops at the first missing.
    Files made = facetgen_output(three_strip_points(), "rb");
    for (int strips : {0, -3, 1, 32767}) {
        Root root;
        put_files(root, made);
        std::string hdr = made.at("rbmsh.dta");
        hdr[52] = static_cast<char>(strips & 0xff);
        hdr[53] = static_cast<char>((strips >> 8) & 0xff);
        write_text(root.data("rbmsh.dta"), hdr);
        write_text(root.data("err.log"), "1");
        RunResult r = run_in(root, "seamjoin", {"rb"});
        std::string what = "strips " + std::to_string(strips);
        std::string m = clean_end(r, err_log(root), what);
        if (strips <= 1) {
            EXPECT_EQ(r.code, 0) << what << ": " << r.out;
            EXPECT_EQ(read_text(root.data("rbmsh.dxb")), made.at("rbmsh.dxb")) << what << ": drawing touched";
        } else if (r.code == 0) {
            // The three strips there are were joined.
            EXPECT_NE(read_text(root.data("rbm2.bin")), made.at("rbm2.bin")) << what;
        }
    }
}

TEST(Hostile, DamagedPointNumbersInAStripFile)
{
    // Records that carry numbers other than their place (here every one
    // 30000) must not send the merge's node lookups outside the table: the
    // merge comes out as with the right numbers.
    Files made = facetgen_output(three_strip_points(), "rb");
    Root good, bad;
    put_files(good, made);
    Files spoiled = made;
    std::string& m0 = spoiled.at("rbm0.bin");
    int n = static_cast<uint8_t>(m0[4]) | (static_cast<uint8_t>(m0[5]) << 8);
    for (int i = 0; i < n; ++i) {
        m0[6 + 26 * i + 24] = static_cast<char>(30000 & 0xff);
        m0[6 + 26 * i + 25] = static_cast<char>(30000 >> 8);
    }
    put_files(bad, spoiled);
    RunResult rg = run_in(good, "seamjoin", {"rb"});
    RunResult rb = run_in(bad, "seamjoin", {"rb"});
    ASSERT_EQ(rg.code, 0) << rg.out << rg.err;
    EXPECT_EQ(rb.signal, 0);
    EXPECT_EQ(rb.code, 0) << rb.out << rb.err;
    for (const char* f : {"rbm0.bin", "rbm1.bin", "rbm2.bin", "rbmsh.dxb"})
        EXPECT_EQ(read_bytes(good.data(f)), read_bytes(bad.data(f))) << f;
}

namespace {

// Every file below the root, as relative path to bytes.
std::map<std::string, std::string> tree(const std::string& dir)
{
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), dir).string();
        // The program links stand for the programs; their bytes are no data.
        if (e.is_symlink()) t[rel] = "<link>";
        else t[rel] = e.is_regular_file() ? read_text(e.path().string()) : std::string("<dir>");
    }
    return t;
}

} // namespace

TEST(Hostile, ProjectIdsThatLeaveTheDataDirectory)
{
    const std::vector<std::string> ids = {"..\\x", "../x", "..", "/etc", "\\qorv\\x", "a:b", "c:pnt", "ab.c",
                                          "abcdefghijklmn", std::string(200, 'a'), ""};
    for (const char* prog : {"facetgen", "seamjoin", "dtmbuild", "project"}) {
        for (const auto& id : ids) {
            Root root;
            // Files the ids would reach if they were taken as paths.
            write_text(root.path + "/qorv/xpnt.txt", good_points(30));
            write_text(root.path + "/qorv/xmsh.dta", mesh_header(2));
            write_text(root.data("err.log"), "1");
            auto before = tree(root.path);
            RunResult r = run_in(root, prog, {id});
            std::string what = std::string(prog) + " with id '" + id.substr(0, 20) + "'";
            std::string m = clean_end(r, err_log(root), what);
            EXPECT_NE(r.code, 0) << what;
            EXPECT_FALSE(m.empty()) << what;
            auto after = tree(root.path);
            after.erase("qorv/data/err.log");
            before.erase("qorv/data/err.log");
            EXPECT_EQ(before, after) << what << ": files changed or made";
        }
    }
}
