// Strip TIN files, the mesh header and their readers and writers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "context.h"
#include "dos_file.h"
#include "dos_mem.h"
#include "lib_tests.h"
#include "pfile.h"
#include "tin.h"

namespace {

// The project of every test here: "ab" of the scratch drive.
const ProjectContext& ab()
{
    // Built on the first call and kept for the whole run, so the reference returned stays valid in
    // all tests.
    static const ProjectContext ctx = make_context("ab");
    return ctx;
}

// The height is x + y, the same rule by which tin_file fills its records; this is what lets
// networks built by hand be compared with its bytes.
PointRecord* point(double x, double y, int num)
{
    auto* p = dos_new<PointRecord>();
    *p = PointRecord{x, y, x + y, static_cast<int16_t>(num)};
    return p;
}

// Reads strip n's file of project "ab" with readmesh or rhull.
DCellTable* read_strip(const DosRoot&, int n, bool hull)
{
    // The stream closes when this function returns, so the network handed back must not need it
    // any more. rhull also gets the project and the strip number, because seam flags lead it to
    // the files of the strips next to n.
    DosFilePtr f(dos_fopen(strip_file(ab(), n), "rb"));
    EXPECT_NE(f, nullptr);
    return hull ? rhull(ab(), f.get(), n) : readmesh(f.get());
}

struct Entry {
    int num;
    int mark;
    double x;
    bool operator==(const Entry&) const = default;
};
// Flattens one ring for comparison. The number and x come from the linked point, the mark from the
// link itself, so a link that leads to the wrong record shows up even when the numbers agree.
std::vector<Entry> ring_of(DCellTable* net, int i)
{
    std::vector<Entry> out;
    // The first link is followed only when the count is not zero. The length of the chain is then
    // checked against the count, so the two cannot drift apart unnoticed.
    DCell* c = cell_at(net, i);
    for (DLink* l = c->count ? c->first : nullptr; l; l = l->next) {
        auto* p = static_cast<PointRecord*>(l->data);
        out.push_back({p->num, l->mark, p->x});
    }
    EXPECT_EQ(static_cast<int>(out.size()), c->count);
    return out;
}

const std::vector<uint8_t> TWO_POINTS = tin_file({{0, 0}, {1, 0}}, {{{1, 0}}, {{0, 0}}});

} // namespace

TEST(StripTin, TwoJoinedPointsMakeSixtyEightBytesFromEitherNetworkKind)
{
    DosRoot root;
    // 6 bytes of tag and count, two 26-byte point records, then per point a 2-byte ring count and
    // one 3-byte entry (number and flag): 6 + 52 + 10 = 68.
    ASSERT_EQ(TWO_POINTS.size(), 68u);

    CellTable* net = crt_lol(2);
    DCellTable* dnet = crt_dlol(2);
    PointRecord* p[2] = {point(0, 0, 0), point(1, 0, 1)};
    for (int i = 0; i < 2; ++i) {
        cell_at(net, i)->payload = p[i];
        cell_at(dnet, i)->payload = p[i];
        // Each point gets the other as its single neighbour. Both networks link the same two
        // records, so a difference between the files could come only from the way the two kinds
        // are walked.
        app_node(p[1 - i], cell_at(net, i));
        app_dbly(p[1 - i], cell_at(dnet, i));
    }
    write_strip_tin(ab(), net, 0);
    write_strip_tin(ab(), dnet, 1);
    EXPECT_EQ(read_bytes(root.data("abm0.bin")), TWO_POINTS);
    EXPECT_EQ(read_bytes(root.data("abm1.bin")), TWO_POINTS);
}

TEST(StripTin, BothReadersRoundTripAndReadFaultEdgesAsPlain)
{
    DosRoot root;
    // Strip 1 of three; its ring entries name points of strips 0 and 2.
    // Strip 0 holds more points than strip 1, so a seam entry beyond this
    // strip's own count is still valid.
    write_bytes(root.data("abm0.bin"), tin_file({{-3, 0}, {-2, 0}, {-1, 1}, {-1, 0}}, {}));
    write_bytes(root.data("abm2.bin"), tin_file({{7, 0}, {8, 0}}, {}));
    // The ring counts and the seam numbers here both go past this strip's own N = 2, so a reader
    // must not check either against N alone.
    write_bytes(root.data("abm1.bin"), tin_file({{0, 0}, {1, 0}},
                                                {{{1, 16}, {3, 2}, {2, 8}},   // k = 3 > N
                                                 {{1, 1}, {0, 0}, {0, 4}}}));

    // readmesh takes every entry as a point of this file, mark 0.
    write_bytes(root.data("abm3.bin"), tin_file({{0, 0}, {1, 0}}, {{{1, 16}, {1, 1}}, {{0, 8}}}));
    DCellTable* m = read_strip(root, 3, false);
    ASSERT_EQ(m->count, 2);
    auto* p0 = static_cast<PointRecord*>(cell_at(m, 0)->payload);
    EXPECT_EQ(p0->num, 0);
    EXPECT_EQ(static_cast<PointRecord*>(cell_at(m, 1)->payload)->z, 1.0);
    // Point 1 is named twice and both links are kept: readmesh neither merges repeated entries nor
    // lets the flags change which point is meant.
    EXPECT_EQ(ring_of(m, 0), (std::vector<Entry>{{1, 0, 1}, {1, 0, 1}}));
    EXPECT_EQ(ring_of(m, 1), (std::vector<Entry>{{0, 0, 0}}));
    // A link points at the cell's own record, not at a copy, so a change to the point is seen
    // through its neighbours too.
    EXPECT_EQ(cell_at(m, 0)->first->data, cell_at(m, 1)->payload);

    DCellTable* h = read_strip(root, 1, true);
    // Flags 2 and 8 lead to the strip before: number 3 of strip 0 has x = -1, and so does number
    // 2. Flags 1 and 4 lead to the strip after: numbers 1 and 0 of strip 2 have x = 8 and 7. The
    // seam flags are kept as marks, while the fault flag 16 becomes mark 0.
    EXPECT_EQ(ring_of(h, 0), (std::vector<Entry>{{1, 0, 1}, {3, 2, -1}, {2, 8, -1}}));
    EXPECT_EQ(ring_of(h, 1), (std::vector<Entry>{{1, 1, 8}, {0, 0, 0}, {0, 4, 7}}));
    EXPECT_EQ(cell_at(h, 0)->first->data, cell_at(h, 1)->payload);   // own point: shared
    auto* alien = static_cast<PointRecord*>(cell_at(h, 0)->first->next->data);
    // Strip 0 holds points 2 and 3 at the same x, so y and z are what tell them apart: number 3 is
    // (-1, 0) with height -1, number 2 would have y = 1 and height 0.
    EXPECT_EQ(alien->y, 0.0);
    EXPECT_EQ(alien->z, -1.0);

    // Written back, the fault edge is a plain edge; the seam flags stay.
    write_strip_tin(ab(), h, 1);
    EXPECT_EQ(read_bytes(root.data("abm1.bin")),
              tin_file({{0, 0}, {1, 0}}, {{{1, 0}, {3, 2}, {2, 8}}, {{1, 1}, {0, 0}, {0, 4}}}));
}

TEST(StripTin, MissingNeighbourRecordsLeaveEmptyRings)
{
    DosRoot root;
    write_bytes(root.data("abm0.bin"), tin_file({{0, 0}, {1, 0}, {2, 0}}, {}));
    write_bytes(root.data("abm1.bin"), tin_file({{0, 0}, {1, 0}, {2, 0}}, {{{1, 0}}, {{0, 0}, {2, 0}}}));
    // A file may end between two rings; the points left over then have no neighbours. Strip 0 ends
    // before the first ring and strip 1 before the third, and both readers must accept them.
    for (bool hull : {false, true}) {
        DCellTable* a = read_strip(root, 0, hull);
        ASSERT_EQ(a->count, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cell_at(a, i)->count, 0);
        DCellTable* b = read_strip(root, 1, hull);
        EXPECT_EQ(cell_at(b, 1)->count, 2);
        EXPECT_EQ(cell_at(b, 2)->count, 0);
        EXPECT_EQ(cell_at(b, 2)->first, nullptr);
    }
}

TEST(StripTin, AlienPointsComeFromTheirOffsetAndCarryTheirNumber)
{
    DosRoot root;
    std::vector<uint8_t> b = tin_file({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 50}, {6, 6}}, {});
    // Point 5 starts at 6 + 26 * 5 = 136 and its number follows three doubles, at 136 + 24 = 160.
    b[136 + 24] = 99;   // the record's own number is not what the copy carries
    ASSERT_EQ(b[136], b[6 + 26 * 5]);
    write_bytes(root.data("abm2.bin"), b);
    PointRecord* p = get_alien_pt(ab(), 2, 5);
    EXPECT_EQ(p->x, 5.0);
    EXPECT_EQ(p->y, 50.0);
    EXPECT_EQ(p->z, 55.0);
    EXPECT_EQ(p->num, 5);

    // The file may be held open between calls; a rewrite of it is seen.
    CellTable* net = crt_lol(1);
    cell_at(net, 0)->payload = point(42, 0, 0);
    // The rewrite shrinks strip 2 from seven points to one, so a fetch answered from what was read
    // before would still give x = 0 instead of 42.
    write_strip_tin(ab(), net, 2);
    PointRecord* q = get_alien_pt(ab(), 2, 0);
    EXPECT_EQ(q->x, 42.0);
    // Closes the streams still held while the scratch drive they belong to exists.
    close_alien_files();
}

// A long merge fetches from every strip in turn: the streams held open
// between calls must not pile up until the host refuses to open another.
TEST(StripTin, AlienFilesHeldOpenStayFew)
{
    DosRoot root;
    // Counts this process's open descriptors through /proc, so the test needs Linux. The directory
    // being listed is itself open during the count, but equally so in each call, and cancels out
    // in the differences.
    auto open_files = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    const int strips = 40;
    for (int k = 0; k < strips; ++k) write_bytes(root.data("abm" + std::to_string(k) + ".bin"), tin_file({{k * 1.0, 0}}, {}));
    int before = open_files();
    for (int k = 0; k < strips; ++k) {
        PointRecord* p = get_alien_pt(ab(), k, 0);
        EXPECT_EQ(p->x, k * 1.0);
        // The fetched record belongs to the caller, who frees it; closing the files is a separate
        // matter.
        dos_free(p);
    }
    // A few streams may stay open for speed, but the number must not grow with the 40 strips
    // visited.
    EXPECT_LE(open_files() - before, 4);
    close_alien_files();
    EXPECT_EQ(open_files(), before);
}

// Strips larger than the reader's blocks: records and entries that straddle
// a block's end read as any other, and a file cut short far in is refused
// at the field where it ends.
TEST(StripTin, LargeStripsReadWholeAndRefuseWhereTheyEnd)
{
    const int n = 3000;   // 78 KB of point records, then the rings
    std::vector<TinPt> pts;
    std::vector<Ring> rings(n);
    for (int i = 0; i < n; ++i) pts.push_back({i * 1.5, -i * 0.25});
    // Point i gets 1 to 5 neighbours, so the rings differ in length and entries fall at varied
    // places within a block. The fourth entry, if there is one, names the strip before and the
    // fifth the strip after; the modulo keeps the numbers within n.
    for (int i = 0; i < n; ++i)
        for (int e = 0; e < 1 + i % 5; ++e) rings[i].push_back({(i * 7 + e * 13) % n, e == 3 ? 2 : e == 4 ? 1 : 0});
    const std::vector<uint8_t> bytes = tin_file(pts, rings);
    {
        DosRoot root;
        // The strips on both sides hold the same points as strip 1, so number k has x = 1.5 k
        // whichever strip a flag leads to. That is why the check below can work out x from the
        // number alone.
        write_bytes(root.data("abm0.bin"), tin_file(pts, {}));
        write_bytes(root.data("abm1.bin"), bytes);
        write_bytes(root.data("abm2.bin"), tin_file(pts, {}));
        for (bool hull : {false, true}) {
            DCellTable* net = read_strip(root, 1, hull);
            ASSERT_EQ(net->count, n);
            long bad = 0;
            for (int i = 0; i < n; ++i) {
                auto* p = static_cast<PointRecord*>(cell_at(net, i)->payload);
                if (p->x != i * 1.5 || p->y != -i * 0.25 || p->num != i) ++bad;
                std::vector<Entry> want;
                for (auto [num, flag] : rings[i])
                    want.push_back({num, hull ? flag : 0, num * 1.5});
                // Each wrong ring is counted, but a message is printed only while the count is at
                // most 3, so a general fault does not bury the output under thousands of lines.
                if (ring_of(net, i) != want && ++bad <= 3) ADD_FAILURE() << (hull ? "rhull" : "readmesh") << " ring " << i;
            }
            EXPECT_EQ(bad, 0);
        }
        close_alien_files();
    }
    // 78006, the offset at which the first ring starts.
    const std::size_t rings_at = 6 + 26u * n;
    // The first cut keeps 2600 whole records and 10 bytes of the next, which is number 2600
    // counting from 0. The second passes rings of one and two entries, then the third ring's count
    // and one byte. The last two take the final entry's flag, then half its number as well.
    struct Cut {
        std::size_t size;
        std::string status;
    } cuts[] = {
        {6 + 26 * 2600 + 10, "Error reading tin: point record 2600 is short"},
        {rings_at + (2 + 3) + (2 + 6) + 2 + 1, "Error reading tin"},   // the third ring's first number cut
        {bytes.size() - 1, "Error reading tin"},
        {bytes.size() - 2, "Error reading tin"},
    };
    for (const Cut& c : cuts) {
        DosRoot root;
        write_bytes(root.data("abm0.bin"), tin_file(pts, {}));
        write_bytes(root.data("abm2.bin"), tin_file(pts, {}));
        write_bytes(root.data("abm1.bin"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(c.size)));
        for (std::string reader : {"readmesh", "rhull"}) {
            // A refusal ends the program, so the readers run through probe, which reports the exit
            // code, instead of being called from the test itself.
            RunResult r = probe({reader, "\\qorv\\data\\abm1.bin", "1"});
            EXPECT_EQ(r.code, 1) << c.size << " " << reader;
            EXPECT_EQ(err_log(root), "-1\r\n" + c.status + "\r\n") << c.size << " " << reader;
        }
    }
}

// The records held from a neighbour strip's opening are those of its N
// points; a number past them is read from the file as its offset says, and
// a file rewritten by any hand is read anew.
TEST(StripTin, AlienPointsPastTheCountAndAfterARewrite)
{
    DosRoot root;
    // A single point puts the rings at 6 + 26 = 32, just where record 1 would start. The ring of
    // 12 entries makes the file 32 + 2 + 36 = 70 bytes long, enough for the 26 bytes read there.
    std::vector<uint8_t> b = tin_file({{3, 4}}, {Ring(12, {0, 0})});
    write_bytes(root.data("abm0.bin"), b);
    PointRecord* p = get_alien_pt(ab(), 0, 1);   // the bytes at 32: ring entries
    EXPECT_EQ(p->x, le64f(b, 32));
    EXPECT_EQ(p->y, le64f(b, 40));
    // The number is the one asked for, not the bytes found in the number field.
    EXPECT_EQ(p->num, 1);
    dos_free(p);
    write_bytes(root.data("abm0.bin"), tin_file({{9, 1}, {8, 2}}, {}));
    p = get_alien_pt(ab(), 0, 1);
    // The file now has two points, and number 1 is a real record, (8, 2) with height 10. The
    // rewrite went past the library's own writer, so the change has to be noticed from the file
    // itself.
    EXPECT_EQ(p->x, 8.0);
    EXPECT_EQ(p->z, 10.0);
    dos_free(p);
    close_alien_files();
}

TEST(StripTin, ReadersRefuseWhatTheFileCannotMean)
{
    // Appends raw bytes that tin_file would not produce. The array is taken by value, so the
    // shared TWO_POINTS stays as it is.
    auto with_ring = [](std::vector<uint8_t> b, std::vector<uint8_t> tail) {
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    std::vector<uint8_t> no_points = {0x5A, 0x54, 0x6F, 0x00, 0x00, 0x00};
    // The count is a signed 16-bit number, low byte first: FD FF is -3.
    std::vector<uint8_t> negative = {0x5A, 0x54, 0x6F, 0x00, 0xFD, 0xFF};
    std::vector<uint8_t> short_record = TWO_POINTS;
    // 42 bytes hold the 6-byte head, record 0 and 10 bytes of record 1, so the message must name
    // record 1.
    short_record.resize(6 + 26 + 10);
    std::vector<uint8_t> short_entry = tin_file({{0, 0}, {1, 0}}, {{{1, 0}}});
    short_entry.insert(short_entry.end(), {0x01, 0x00, 0x00});   // k = 1, half a number
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        std::string status;
        // Set where the fault lies in following a seam flag to another strip. readmesh takes each
        // number as a point of its own file, so these cases are run with rhull alone.
        bool hull_only = false;
    } cases[] = {
        {"empty file", {}, "Unable to read mesh"},
        {"wrong tag", {0x5A, 0x54, 0x6F, 0x01, 0x02, 0x00}, "Incompatible versions"},
        {"no count", {0x5A, 0x54, 0x6F, 0x00, 0x02}, "Error reading tin: no point count"},
        {"N = 0", no_points, "Error reading tin: point count 0 is not positive"},
        {"N < 0", negative, "Error reading tin: point count -3 is not positive"},
        {"short record", short_record, "Error reading tin: point record 1 is short"},
        {"extra record", with_ring(TWO_POINTS, {0x00, 0x00}), "Error reading tin: more neighbour records than points"},
        {"number N", tin_file({{0, 0}, {1, 0}}, {{{2, 0}}}), "Error reading tin: Point number out of bounds"},
        {"number < 0", tin_file({{0, 0}, {1, 0}}, {{{-1, 0}}}), "Error reading tin: Point number out of bounds"},
        {"k < 0", with_ring(tin_file({{0, 0}, {1, 0}}, {}), {0xFF, 0xFF}),
         "Error reading tin: negative neighbour count at point 0"},
        {"short entry", short_entry, "Error reading tin"},
        {"flag 3", tin_file({{0, 0}, {1, 0}}, {{{1, 3}}}), "Unable retrieve alien pt ", true},
        {"no neighbour file", tin_file({{0, 0}, {1, 0}}, {{{1, 1}}}), "Unable to open file to retrieve alien point",
         true},
        {"seam number past the other file", tin_file({{0, 0}, {1, 0}}, {{{5, 2}}}),
         "Error reading tin: Point number out of bounds", true},
    };
    for (const Case& c : cases) {
        for (std::string reader : {"readmesh", "rhull"}) {
            if (c.hull_only && reader == "readmesh") continue;
            DosRoot root;
            // Strip 0 has five points, so seam number 5 is the first one past its end. Strip 2 is
            // never written, which is what the case with a missing neighbour file relies on.
            write_bytes(root.data("abm0.bin"), tin_file({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {}));
            write_bytes(root.data("abm1.bin"), c.bytes);
            // An earlier status is already in the log, so the check below also shows that the new
            // one replaces it and is not added to it.
            write_text(root.data("err.log"), "1");
            RunResult r = probe({reader, "\\qorv\\data\\abm1.bin", "1"});
            EXPECT_EQ(r.code, 1) << c.what << " " << reader;
            EXPECT_EQ(err_log(root), "-1\r\n" + c.status + "\r\n") << c.what << " " << reader;
        }
    }
}

TEST(StripTin, AlienPointThatCannotBeReached)
{
    struct Case {
        std::string strip, number, status;
    } cases[] = {
        {"0", "-1", "Error attempting to retrieve alien point"},   // the seek fails
        {"0", "2", "Error attempting to retriev alien point"},     // past the end: the read fails
        {"4", "0", "Unable to open file to retrieve alien point"},
    };
    // Number -1 gives the offset 6 - 26 = -20, which no seek can reach. Number 2 gives 58, a valid
    // position in the 68-byte file, but only 10 of the record's 26 bytes are there. Strip 4 has no
    // file.
    for (const Case& c : cases) {
        DosRoot root;
        write_bytes(root.data("abm0.bin"), TWO_POINTS);
        RunResult r = probe({"get_alien_pt", c.strip, c.number});
        EXPECT_EQ(r.code, 1) << c.number;
        EXPECT_EQ(err_log(root), "-1\r\n" + c.status + "\r\n") << c.number;
    }
    DosRoot root;
    write_bytes(root.data("abm0.bin"), TWO_POINTS);
    // The last point of the strip is still reached by the same command, so the stops above are due
    // to the numbers and the strip asked for.
    EXPECT_EQ(probe({"get_alien_pt", "0", "1"}).out, "1 0 1\n");
}

// Walks an allocation failure through every allocation of a read: each run
// either completes or ends through one of the reader's own stops.
TEST(StripTin, ReadersWithoutMemory)
{
    // The exit code is matched together with the text, because running out of memory in one place
    // ends with code 3 and elsewhere with 1.
    struct Stop {
        int code;
        std::string status;
    };
    const std::vector<Stop> mesh_stops = {
        {1, "insufficient free memory for mesh"},
        {1, "Memory Allocation Error: readmesh,MALLOC"},
        {3, "Out of RAM"},
        {1, "Memory Allocation Error: readmesh,app_dbly"},
    };
    const std::vector<Stop> hull_stops = {
        {1, "insufficient free memory for mesh"},
        {1, "Memory Allocation Error: readmesh,MALLOC"},
        {3, "Out of RAM"},
        {1, "Memory Allocation Error: rhull,app_dbly"},
        {1, "Out of RAM: get_alien_pt"},
    };
    for (std::string reader : {"readmesh", "rhull"}) {
        const auto& stops = reader == "readmesh" ? mesh_stops : hull_stops;
        std::set<std::string> seen;
        bool completed = false;
        // k names the allocation that fails. Once k is past the last allocation of the read,
        // nothing fails and the run completes, which ends the loop. The limit of 40 stops the test
        // if that never happens, and the check on completed then reports it.
        for (int k = 1; k < 40 && !completed; ++k) {
            DosRoot root;
            write_bytes(root.data("abm0.bin"), tin_file({{0, 0}, {1, 0}}, {}));
            // Point 0 has a neighbour in its own strip and one in strip 0, so rhull also makes the
            // allocations for a fetched point. readmesh reads the same bytes as two plain entries,
            // hence 0/0 where rhull prints 0/2.
            write_bytes(root.data("abm1.bin"), tin_file({{0, 0}, {1, 0}}, {{{1, 0}, {0, 2}}, {{0, 0}}}));
            RunResult r = probe({reader, "\\qorv\\data\\abm1.bin", "1"}, {"PROBE_FAIL_ALLOC=" + std::to_string(k)});
            if (r.code == 0) {
                completed = true;
                EXPECT_EQ(r.out, reader == "readmesh" ? "2\n0: 1/0 0/0\n1: 0/0\n" : "2\n0: 1/0 0/2\n1: 0/0\n");
                break;
            }
            std::string log = err_log(root);
            bool known = false;
            for (const Stop& s : stops)
                if (r.code == s.code && log == "-1\r\n" + s.status + "\r\n") {
                    known = true;
                    seen.insert(s.status);
                }
            EXPECT_TRUE(known) << reader << " k=" << k << " code " << r.code << " " << log;
        }
        EXPECT_TRUE(completed) << reader;
        // Only listed stops enter the set, so equal sizes mean that each of them was met at least
        // once. A stop that no failed allocation leads to would fail here.
        EXPECT_EQ(seen.size(), stops.size()) << reader;
    }
}

TEST(StripTin, WriteFailuresAreFatal)
{
    DosRoot root;
    // tag, count, 2 points, 2 x (count, number, flag): ten writes.
    for (int k = 1; k <= 10; ++k) {
        // Odd writes fail with the singly linked network and even ones with the doubly linked one,
        // so both forms of the writer are tried at five places each.
        RunResult r = probe({"write_tin", k % 2 ? "list" : "dlist", "0"}, {"PROBE_FAIL_WRITE=" + std::to_string(k)});
        EXPECT_EQ(r.code, 1) << k;
        EXPECT_EQ(err_log(root), "-1\r\nError writing to file \\qorv\\data\\abm0.bin\r\n") << k;
    }
    // The eleventh write is end_prog's status: a status that cannot be
    // written is no success.
    RunResult last = probe({"write_tin", "list", "0"}, {"PROBE_FAIL_WRITE=11"});
    EXPECT_EQ(last.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nUnable to write error file\r\n");
    // All ten writes of the strip went through before the status failed, so the file is whole
    // although the program reports failure.
    EXPECT_EQ(read_bytes(root.data("abm0.bin")), TWO_POINTS);
    std::filesystem::remove_all(root.host("qorv/data"));
    // A directory with the file's name makes the open fail. This call also brings back the data
    // directory just removed, which the error log needs.
    std::filesystem::create_directories(root.host("qorv/data/abm0.bin"));   // cannot be created as a file
    RunResult r = probe({"write_tin", "dlist", "0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(err_log(root), "-1\r\nUnable to open file: \\qorv\\data\\abm0.bin\r\n");
}

TEST(MeshHeader, StripsRewrittenAtOffsetFiftyTwo)
{
    DosRoot root;
    // Six doubles take 48 bytes and two 16-bit numbers bring the strip count to offset 52; the
    // 32-bit point count follows at 54 and ends the header at 58.
    MeshHeader h{1.5, -2.0, 10.0, 20.0, 100.0, 250.5, 1, 1, 9, 123456};
    {
        // The inner block closes the stream, so the bytes are in the file before it is read back.
        DosFilePtr f(dos_fopen("\\qorv\\data\\abmsh.dta", "wb"));
        ASSERT_TRUE(put_mesh_header(f.get(), h));
    }
    std::vector<uint8_t> before = read_bytes(root.data("abmsh.dta"));
    ASSERT_EQ(before.size(), 58u);
    EXPECT_EQ(le16(before, 52), 9);
    EXPECT_EQ(le32(before, 54), 123456);
    EXPECT_EQ(le64f(before, 40), 250.5);
    {
        // Opened for update: mode "wb" would empty the file, and the bytes around the strip count
        // would be lost.
        DosFilePtr f(dos_fopen("\\qorv\\data\\abmsh.dta", "r+b"));
        ASSERT_EQ(dos_fseek(f.get(), MESH_STRIPS_OFFSET, SEEK_SET), 0);
        ASSERT_TRUE(put_i16(f.get(), 7));
    }
    std::vector<uint8_t> after = read_bytes(root.data("abmsh.dta"));
    ASSERT_EQ(after.size(), 58u);
    // The two bytes of the strip count may change and no others, least of all the point count
    // right behind them.
    for (size_t i = 0; i < 58; ++i)
        if (i != 52 && i != 53) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    DosFilePtr f(dos_fopen("\\qorv\\data\\abmsh.dta", "rb"));
    const MeshHeader r = read_mesh_header(f.get());
    EXPECT_EQ(r.strips, 7);
    EXPECT_EQ(r.xmin, 1.5);
    EXPECT_EQ(r.ymax, 20.0);
    EXPECT_EQ(r.zmax, 250.5);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(r.points, 123456);
}

TEST(MeshHeader, ShortFileLeavesTheMissingFieldsZero)
{
    DosRoot root;
    std::vector<uint8_t> b;
    put64f(b, 3.0);
    put64f(b, 4.0);
    put64f(b, 5.0);
    // 20 bytes are two whole doubles and half of the third. The half field must read as 0, not as
    // a number made from its four bytes, and the fields after it are 0 as well.
    b.resize(20);   // xmax cut short
    write_bytes(root.data("abmsh.dta"), b);
    DosFilePtr f(dos_fopen("\\qorv\\data\\abmsh.dta", "rb"));
    const MeshHeader h = read_mesh_header(f.get());
    EXPECT_EQ(h.xmin, 3.0);
    EXPECT_EQ(h.ymin, 4.0);
    EXPECT_EQ(h.xmax, 0.0);
    EXPECT_EQ(h.strips, 0);
    EXPECT_EQ(h.points, 0);
}

TEST(MeshHeader, CutAxis)
{
    EXPECT_EQ(cut_axis(0, 0, 10, 10), 1);   // equal extents: along y
    EXPECT_EQ(cut_axis(0, 0, 10.5, 10), 0);
    EXPECT_EQ(cut_axis(0, 0, 9, 10), 1);
    // The x extent is |-5 - 10| = 15 against 3 in y, so the result is 0. With the signed value -15
    // the y extent would look larger and the result would be 1.
    EXPECT_EQ(cut_axis(10, 0, -5, 3), 0);   // extents taken as magnitudes
}
