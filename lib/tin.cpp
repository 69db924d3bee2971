// The binary files that cross program boundaries (see tin.h).
#include "tin.h"

#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "fatal.h"
#include "lecodec.h"
#include "pfile.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

// --- field-by-field encoding ---

namespace {

void enc_point(unsigned char* b, const PointRecord& p)
{
    enc_f64(b, p.x);
    enc_f64(b + 8, p.y);
    enc_f64(b + 16, p.z);
    enc_i16(b + 24, p.num);
}

void dec_point(const unsigned char* b, PointRecord& p)
{
    p.x = dec_f64(b);
    p.y = dec_f64(b + 8);
    p.z = dec_f64(b + 16);
    p.num = dec_i16(b + 24);
}

bool put(DosFile* f, const unsigned char* b, std::size_t n) { return dos_fwrite(b, n, 1, f) == 1; }
bool get(DosFile* f, unsigned char* b, std::size_t n) { return dos_fread(b, n, 1, f) == 1; }

} // namespace

bool put_i16(DosFile* f, int16_t v) { unsigned char b[2]; enc_i16(b, v); return put(f, b, 2); }
bool put_i32(DosFile* f, int32_t v) { unsigned char b[4]; enc_i32(b, v); return put(f, b, 4); }
bool put_f64(DosFile* f, double v) { unsigned char b[8]; enc_f64(b, v); return put(f, b, 8); }
bool put_u8(DosFile* f, uint8_t v) { return put(f, &v, 1); }
bool put_point(DosFile* f, const PointRecord& p)
{
    unsigned char b[POINT_BYTES];
    enc_point(b, p);
    return put(f, b, POINT_BYTES);
}

bool get_i16(DosFile* f, int16_t& v)
{
    unsigned char b[2];
    if (!get(f, b, 2)) return false;
    v = dec_i16(b);
    return true;
}
bool get_i32(DosFile* f, int32_t& v)
{
    unsigned char b[4];
    if (!get(f, b, 4)) return false;
    v = dec_i32(b);
    return true;
}
bool get_f64(DosFile* f, double& v)
{
    unsigned char b[8];
    if (!get(f, b, 8)) return false;
    v = dec_f64(b);
    return true;
}
bool get_u8(DosFile* f, uint8_t& v) { return get(f, &v, 1); }
bool get_point(DosFile* f, PointRecord& p)
{
    unsigned char b[POINT_BYTES];
    if (!get(f, b, POINT_BYTES)) return false;
    dec_point(b, p);
    return true;
}

// The header goes out as one 58-byte item.
bool put_mesh_header(DosFile* f, const MeshHeader& h)
{
    unsigned char b[MESH_HEADER_BYTES];
    enc_f64(b, h.xmin);
    enc_f64(b + 8, h.ymin);
    enc_f64(b + 16, h.xmax);
    enc_f64(b + 24, h.ymax);
    enc_f64(b + 32, h.zmin);
    enc_f64(b + 40, h.zmax);
    enc_i16(b + 48, h.rows);
    enc_i16(b + 50, h.cols);
    enc_i16(b + 52, h.strips);
    enc_i32(b + 54, h.points);
    return put(f, b, MESH_HEADER_BYTES);
}

MeshHeader decode_mesh_header(const unsigned char* b, std::size_t got)
{
    MeshHeader h = {};
    double* ext[6] = {&h.xmin, &h.ymin, &h.xmax, &h.ymax, &h.zmin, &h.zmax};
    for (std::size_t i = 0; i < 6; ++i)
        if (got >= 8 * (i + 1)) *ext[i] = dec_f64(b + 8 * i);
    if (got >= 50) h.rows = dec_i16(b + 48);
    if (got >= 52) h.cols = dec_i16(b + 50);
    if (got >= 54) h.strips = dec_i16(b + 52);
    if (got >= 58) h.points = dec_i32(b + 54);
    return h;
}

MeshHeader read_mesh_header(DosFile* stream)
{
    // A field the file does not supply in full stays 0.
    unsigned char b[MESH_HEADER_BYTES] = {};
    std::size_t got = dos_fread(b, 1, MESH_HEADER_BYTES, stream);
    return decode_mesh_header(b, got);
}

std::string strip_file(const ProjectContext& ctx, int n) { return ctx.dir + ctx.id + "m" + std::to_string(n) + ".bin"; }

// --- the other strips' files, held open for get_alien_pt ---

namespace {

struct AlienFile {
    DosFile* f = nullptr;
    std::string stamp;   // identity of the file when it was opened
    int count = 0;       // N at offset 4; 0 when the file is too short to hold one
    // The file's first bytes, through its N point records or as many of them
    // as it has: the records a seam entry can name are served from here.
    std::vector<unsigned char> head;
};
// Keyed by the DOS name; an entry whose file has changed since it was
// opened (rewritten, or another drive root) is reopened. Each thread that
// reads strips holds its own.
thread_local std::map<std::string, AlienFile> alien_files;
// A strip's seam entries name only the strips on either side, so a few
// streams serve every read; more would pile up over a long merge.
constexpr std::size_t MAX_ALIEN_FILES = 4;
// Changes whenever an entry goes, so that a reader holding an entry can tell
// it is gone.
thread_local unsigned alien_gen = 0;

void drop_alien_file(const std::string& name)
{
    auto it = alien_files.find(name);
    if (it == alien_files.end()) return;
    dos_fclose(it->second.f);
    alien_files.erase(it);
    ++alien_gen;
}

// The point count and the records are read once, when the file is opened;
// a file shorter than its count claims keeps what it has.
void load_head(AlienFile& a)
{
    unsigned char b[6];
    if (dos_fseek(a.f, 0, SEEK_SET) != 0 || dos_fread(b, 1, 6, a.f) != 6) return;
    a.count = dec_i16(b + 4);
    a.head.assign(b, b + 6);
    if (a.count <= 0) return;
    a.head.resize(6 + static_cast<std::size_t>(POINT_BYTES) * static_cast<std::size_t>(a.count));
    std::size_t got = dos_fread(a.head.data() + 6, 1, a.head.size() - 6, a.f);
    a.head.resize(6 + got);
}

AlienFile& alien_file(const ProjectContext& ctx, int n)
{
    std::string name = strip_file(ctx, n);
    std::string stamp = dos_file_stamp(name);
    auto it = alien_files.find(name);
    if (it != alien_files.end()) {
        if (!stamp.empty() && it->second.stamp == stamp) return it->second;
        drop_alien_file(name);
    }
    if (alien_files.size() >= MAX_ALIEN_FILES) close_alien_files();
    DosFile* f = dos_fopen(name, "rb");
    if (!f) fatal_err("Unable to open file to retrieve alien point");
    AlienFile& a = alien_files[name];
    a.f = f;
    a.stamp = dos_file_stamp(name);
    load_head(a);
    return a;
}

PointRecord* alien_pt(AlienFile& a, int number)
{
    long offset = 6L + 26L * number;
    const bool held = number >= 0 && static_cast<std::size_t>(offset) + POINT_BYTES <= a.head.size();
    // A record beyond those held (past N, or past a short file's end) is
    // sought in the file itself, with the refusals that brings.
    if (!held && dos_fseek(a.f, offset, SEEK_SET) != 0) fatal_err("Error attempting to retrieve alien point");
    auto* p = dos_new<PointRecord>();
    if (!p) fatal_err("Out of RAM: get_alien_pt");
    if (held) dec_point(a.head.data() + offset, *p);
    else if (!get_point(a.f, *p)) fatal_err("Error attempting to retriev alien point");
    p->num = static_cast<int16_t>(number);
    return p;
}

// One strip's entry as a read of a strip file uses it: looked up and checked
// against the file once, then kept until an entry goes. Nothing else writes
// the strip files while a read runs.
struct AlienSide {
    const ProjectContext* ctx = nullptr;
    int strip = 0;
    AlienFile* a = nullptr;
    unsigned gen = 0;
};

AlienFile& side_file(AlienSide& s)
{
    if (!s.a || s.gen != alien_gen) {
        s.a = &alien_file(*s.ctx, s.strip);
        s.gen = alien_gen;
    }
    return *s.a;
}

} // namespace

void close_alien_files()
{
    for (auto& [n, a] : alien_files) dos_fclose(a.f);
    alien_files.clear();
    ++alien_gen;
}

PointRecord* get_alien_pt(const ProjectContext& ctx, int n, int number) { return alien_pt(alien_file(ctx, n), number); }

// --- strip TIN files ---

namespace {

template <class L> long encode_tin(CellTableOf<L>* network, std::vector<unsigned char>& b)
{
    // The file is encoded whole and handed over in one write that stands
    // for its items (tag, count, each record, each ring count, number and
    // flag), so a failure falls on the item it would have hit.
    // The size is worked out first, so that the bytes take one block.
    const std::size_t rings_at = 6 + static_cast<std::size_t>(POINT_BYTES) * (network->count > 0 ? network->count : 0);
    std::size_t size = rings_at;
    {
        CellOf<L>* c = network->count > 0 ? network->first : nullptr;
        for (int i = 0; i < network->count; ++i, c = c->next)
            size += 2 + 3 * static_cast<std::size_t>(c->count > 0 ? c->count : 0);
    }
    b.assign(size, 0);
    long items = 2;
    std::memcpy(b.data(), TIN_TAG, 4);
    enc_i16(b.data() + 4, network->count);
    CellOf<L>* cell = network->count > 0 ? network->first : nullptr;
    for (int i = 0; i < network->count; ++i, cell = cell->next, ++items)
        enc_point(b.data() + 6 + static_cast<std::size_t>(POINT_BYTES) * i,
                  *static_cast<const PointRecord*>(cell->payload));
    cell = network->count > 0 ? network->first : nullptr;
    std::size_t at = rings_at;
    for (int i = 0; i < network->count; ++i, cell = cell->next) {
        enc_i16(b.data() + at, cell->count);
        at += 2;
        ++items;
        L* l = cell->count > 0 ? cell->first : nullptr;
        for (int e = 0; e < cell->count; ++e, l = l->next, at += 3, items += 2) {
            enc_i16(b.data() + at, static_cast<const PointRecord*>(l->data)->num);
            b[at + 2] = l->mark;
        }
    }
    return items;
}

template <class L> void write_tin(const ProjectContext& ctx, CellTableOf<L>* network, int n)
{
    StripFile sb;
    sb.items = encode_tin(network, sb.bytes);
    write_strip_part(ctx, sb, n);
    place_strip_part(ctx, n);
}

// The file's bytes in large reads, handed out field by field. A field that
// is not all there takes what is left, as a short fread does, so every
// refusal falls where a field-by-field read of the stream would make it.
// One block per thread serves every read of that thread, so a merge of
// many strips does not take and zero a fresh one for each.
std::vector<unsigned char>& read_block()
{
    thread_local std::vector<unsigned char> block(64 * 1024);
    return block;
}

struct ByteSource {
    DosFile* f;
    std::vector<unsigned char>& buf;
    std::size_t pos = 0, end = 0;
    bool at_end = false;

    explicit ByteSource(DosFile* stream) : f(stream), buf(read_block()) {}

    bool take(unsigned char* out, std::size_t n)
    {
        std::size_t have = 0;
        while (have < n) {
            if (pos == end) {
                if (at_end) return false;
                pos = 0;
                end = dos_fread(buf.data(), 1, buf.size(), f);
                if (end < buf.size()) at_end = true;
                if (end == 0) return false;
            }
            std::size_t k = end - pos < n - have ? end - pos : n - have;
            std::memcpy(out + have, buf.data() + pos, k);
            pos += k;
            have += k;
        }
        return true;
    }
    // The bytes of the next n, where they lie whole in the buffer.
    const unsigned char* peek(std::size_t n) const { return end - pos >= n ? buf.data() + pos : nullptr; }
    bool i16(int16_t& v)
    {
        unsigned char b[2];
        if (const unsigned char* q = peek(2)) {
            v = dec_i16(q);
            pos += 2;
            return true;
        }
        if (!take(b, 2)) return false;
        v = dec_i16(b);
        return true;
    }
    bool u8(uint8_t& v)
    {
        if (pos < end) {
            v = buf[pos++];
            return true;
        }
        return take(&v, 1);
    }
    bool point(PointRecord& p)
    {
        if (const unsigned char* q = peek(POINT_BYTES)) {
            dec_point(q, p);
            pos += POINT_BYTES;
            return true;
        }
        unsigned char b[POINT_BYTES];
        if (!take(b, POINT_BYTES)) return false;
        dec_point(b, p);
        return true;
    }
};

// The header and the point records of a strip file, as a table of nodes
// with empty rings.
DCellTable* read_points(ByteSource& in)
{
    unsigned char tag[4];
    if (!in.take(tag, 4)) fatal_err("Unable to read mesh");
    if (std::memcmp(tag, TIN_TAG, 4) != 0) fatal_err("Incompatible versions");

    int16_t count = 0;
    if (!in.i16(count)) fatal_err("Error reading tin: no point count");
    if (count <= 0) fatal_err("Error reading tin: point count " + std::to_string(count) + " is not positive");
    DCellTable* net = crt_dlol(count);

    DCell* cell = net->first;
    for (int i = 0; i < count; ++i, cell = cell->next) {
        auto* p = dos_new<PointRecord>();
        if (!p) {
            dos_perror("\n Memory Allocation Error: readmesh,MALLOC");
            lib_stop("Memory Allocation Error: readmesh,MALLOC", 1);
        }
        if (!in.point(*p)) {
            dos_free(p);
            fatal_err("Error reading tin: point record " + std::to_string(i) + " is short");
        }
        // Entries name points by their place in the file, and the networks
        // find nodes by number: a record that carries another number (a
        // damaged file) must not send a lookup outside the table.
        p->num = static_cast<int16_t>(i);
        cell->payload = p;
    }
    return net;
}

// A ring entry as a reader resolves it: the neighbour's record and the mark
// its link carries.
struct Entry {
    void* data;
    uint8_t mark;
};

// An entry that names a point of the file itself.
Entry own_entry(DCellTable* net, int16_t number)
{
    if (number < 0 || number >= net->count) fatal_err("Error reading tin: Point number out of bounds");
    return {cell_at(net, number)->payload, 0};
}

// readmesh's entries: every one names a point of the file, whatever its flag.
struct MeshEntries {
    DCellTable* net;
    Entry operator()(int16_t number, uint8_t) const { return own_entry(net, number); }
    [[noreturn]] static void append_failed()
    {
        dos_perror("\n FATAL ERROR: Memory Allocation Error: readmesh,app_dbly");
        lib_stop("Memory Allocation Error: readmesh,app_dbly", 1);
    }
};

// rhull's entries: a seam entry names a point of the strip beside this one
// and keeps its flag as the mark; any other names a point of the file and
// must carry a flag of this strip.
struct HullEntries {
    DCellTable* net;
    AlienSide next, prev;
    Entry operator()(int16_t number, uint8_t flag)
    {
        if (flag == NF_NEXT_X || flag == NF_PREV_X || flag == NF_NEXT_Y || flag == NF_PREV_Y) {
            AlienFile& a = side_file(flag == NF_NEXT_X || flag == NF_NEXT_Y ? next : prev);
            if (number < 0 || number >= a.count) fatal_err("Error reading tin: Point number out of bounds");
            return {alien_pt(a, number), flag};
        }
        Entry e = own_entry(net, number);
        if (flag != NF_SAME && flag != NF_FAULT) fatal_err("Unable retrieve alien pt ");
        return e;
    }
    [[noreturn]] static void append_failed() { fatal_err("Memory Allocation Error: rhull,app_dbly"); }
};

// The rings that follow the points: one count and its entries per node, as
// many as the file holds (up to one per point).
template <class Entries> void read_rings(ByteSource& in, DCellTable* net, Entries& entries)
{
    int16_t k;
    DCell* cell = net->first;
    for (int node = 0; in.i16(k); ++node, cell = cell->next) {
        if (node >= net->count) fatal_err("Error reading tin: more neighbour records than points");
        if (k < 0) fatal_err("Error reading tin: negative neighbour count at point " + std::to_string(node));
        DList* ring = new_dlist();
        // A ring whose entries lie whole in the buffer is read from there.
        const unsigned char* whole = in.peek(3 * static_cast<std::size_t>(k));
        if (whole) in.pos += 3 * static_cast<std::size_t>(k);
        for (int e = 0; e < k; ++e) {
            int16_t number;
            uint8_t flag;
            if (whole) {
                number = dec_i16(whole + 3 * e);
                flag = whole[3 * e + 2];
            } else {
                if (!in.i16(number)) fatal_err("Error reading tin");
                if (!in.u8(flag)) fatal_err("Error reading tin");
            }
            Entry entry = entries(number, flag);
            if (!app_dbly(entry.data, ring)) Entries::append_failed();
            ring->last->mark = entry.mark;
        }
        copy_head<DLink>(cell, ring);
        dos_free(ring);
    }
}

} // namespace

void write_strip_tin(const ProjectContext& ctx, CellTable* network, int n) { write_tin(ctx, network, n); }
void write_strip_tin(const ProjectContext& ctx, DCellTable* network, int n) { write_tin(ctx, network, n); }

void encode_strip_tin(DCellTable* network, StripFile& out) { out.items = encode_tin(network, out.bytes); }

std::string part_file(const ProjectContext& ctx, int n)
{
    const std::string name = strip_file(ctx, n);
    return name.substr(0, name.size() - 3) + "tmp";
}

void write_strip_part(const ProjectContext& ctx, const StripFile& sb, int n)
{
    std::string name = strip_file(ctx, n);
    // The file is written beside its old self and takes its place only when
    // complete: seamjoin rewrites the strips it reads, and a full disk or a
    // Ctrl-C part way through must not leave a strip that no run can read.
    const std::string part = part_file(ctx, n);
    // A spare that the strip's last placing left is written over, in its
    // own space, and cut to the new length.
    DosFile* f = dos_fopen(part, "r+b");
    const bool over = f != nullptr;
    if (!f) f = dos_fopen(part, "wb");
    if (!f) fatal_err("Unable to open file: " + name);
    const std::string failed = "Error writing to file " + name;
    auto check = [&](bool ok) {
        if (ok) return;
        if (f) dos_fclose(f);
        dos_remove(part);
        fatal_err(failed);
    };
    check(dos_fwrite_items(sb.bytes.data(), sb.bytes.size(), sb.items, f));
    if (over) check(dos_chsize(f, static_cast<long>(sb.bytes.size())) == 0);
    // Bytes still buffered are written at the close; a full disk shows there.
    bool closed = dos_fclose(f) == 0;
    f = nullptr;
    check(closed);
    // Its bytes go to the disk from here, on the thread that wrote them, not
    // when the file is put in the strip's place.
    dos_start_writeback(part);
}

bool place_strip_part(const ProjectContext& ctx, int n, bool spare)
{
    std::string name = strip_file(ctx, n);
    // A reader held open on this file would see stale bytes once it is rewritten.
    drop_alien_file(name);
    const std::string part = part_file(ctx, n);
    // Where there is no old file to keep, the exchange changes nothing.
    if (spare && dos_exchange(part, name) == 0) return true;
    if (dos_rename(part, name) != 0) {
        dos_remove(part);
        fatal_err("Unable to open file: " + name);
    }
    return false;
}

DCellTable* readmesh(DosFile* stream)
{
    ByteSource in(stream);
    MeshEntries entries{read_points(in)};
    read_rings(in, entries.net, entries);
    return entries.net;
}

DCellTable* rhull(const ProjectContext& ctx, DosFile* stream, int n)
{
    ByteSource in(stream);
    HullEntries entries{read_points(in), {&ctx, n + 1}, {&ctx, n - 1}};
    read_rings(in, entries.net, entries);
    return entries.net;
}
