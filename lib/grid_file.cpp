// The elevation grid file (see grid_file.h).
#include "grid_file.h"

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "lecodec.h"

#include <cstring>
#include <cstdio>

void decode_grid_header(const unsigned char* b, GridHeader& h)
{
    // The reset gives the no-data fields their defaults, so the early return on a missing tag or
    // another version leaves has_no_data false whatever bytes 16 to 51 hold.
    h = GridHeader{};
    h.x0 = dec_f64(b + 0);
    h.y0 = dec_f64(b + 8);
    h.rotation = dec_f64(b + 52);
    h.row_spacing = dec_f64(b + 60);
    h.col_spacing = dec_f64(b + 68);
    h.node_rows = dec_i16(b + 150);
    h.node_cols = dec_i16(b + 152);
    if (std::memcmp(b + 16, GRID_ND_TAG, 4) != 0 || dec_u32(b + 20) != GRID_ND_VERSION) return;
    h.has_no_data = true;
    h.no_data = dec_f64(b + 24);
    h.z_min = dec_f64(b + 32);
    h.z_max = dec_f64(b + 40);
    h.empty_nodes = dec_u32(b + 48);
}

void encode_grid_header(const GridHeader& h, unsigned char* b)
{
    // The callers pass uninitialised buffers, so the gaps between fields must be cleared here.
    std::memset(b, 0, GRID_HEADER_BYTES);
    enc_f64(b + 0, h.x0);
    enc_f64(b + 8, h.y0);
    if (h.has_no_data) {
        std::memcpy(b + 16, GRID_ND_TAG, 4);
        enc_u32(b + 20, GRID_ND_VERSION);
        enc_f64(b + 24, h.no_data);
        enc_f64(b + 32, h.z_min);
        enc_f64(b + 40, h.z_max);
        enc_u32(b + 48, h.empty_nodes);
    }
    enc_f64(b + 52, h.rotation);
    enc_f64(b + 60, h.row_spacing);
    enc_f64(b + 68, h.col_spacing);
    enc_i16(b + 150, h.node_rows);
    enc_i16(b + 152, h.node_cols);
}

namespace {

[[noreturn]] void write_failed(GridWriter& w)
{
    // The temporary file is removed first, because fatal_err does not come back.
    grid_abandon(w);
    fatal_err("Error writing to file " + dos_host_path(w.name));
}

// A negative count becomes 0 instead of wrapping to a huge size when the row buffer is sized.
std::size_t count_of(int16_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

} // namespace

void grid_abandon(GridWriter& w)
{
    // An empty temp name means grid_begin has not run on this writer.
    if (w.temp.empty()) return;
    if (w.f) dos_fclose(w.f);
    w.f = nullptr;
    dos_remove(w.temp);
}

void grid_begin(GridWriter& w, const std::string& dos_name, const GridHeader& h)
{
    w.name = dos_name;
    w.temp = dos_name + "$";
    w.h = h;
    w.rows_done = 0;
    w.row.assign(8 * count_of(h.node_cols), 0);
    w.f = dos_fopen(w.temp, "wb");
    if (!w.f) fatal_err("Unable to open file " + dos_host_path(dos_name));
    unsigned char head[GRID_HEADER_BYTES];
    encode_grid_header(h, head);
    if (dos_fwrite(head, GRID_HEADER_BYTES, 1, w.f) != 1) write_failed(w);
}

void grid_rows(GridWriter& w, const double* z, long n)
{
    const std::size_t cols = count_of(w.h.node_cols);
    // Without columns a row has no bytes: nothing is written and rows_done stays as it was.
    if (cols == 0) return;
    for (long i = 0; i < n; ++i) {
        // Row i starts i * cols doubles into z: with 4 columns, row 2 starts at z[8].
        const double* zi = z + static_cast<std::size_t>(i) * cols;
        for (std::size_t j = 0; j < cols; ++j) enc_f64(w.row.data() + 8 * j, zi[j]);
        if (dos_fwrite(w.row.data(), w.row.size(), 1, w.f) != 1) write_failed(w);
        ++w.rows_done;
    }
}

void grid_finish(GridWriter& w)
{
    // The header has a fixed size, so writing it again at offset 0 leaves the rows behind it
    // untouched.
    unsigned char head[GRID_HEADER_BYTES];
    encode_grid_header(w.h, head);
    if (dos_fseek(w.f, 0, SEEK_SET) != 0 || dos_fwrite(head, GRID_HEADER_BYTES, 1, w.f) != 1) write_failed(w);
    DosFile* f = w.f;
    // Cleared before the close, so that write_failed, reached when the close or the rename fails,
    // does not close the same file twice.
    w.f = nullptr;
    if (dos_fclose(f) != 0) write_failed(w);
    if (dos_rename(w.temp, w.name) != 0) write_failed(w);
}

void write_grid_file(const std::string& dos_name, const GridHeader& h, const double* z)
{
    GridWriter w;
    grid_begin(w, dos_name, h);
    grid_rows(w, z, static_cast<long>(count_of(h.node_rows)));
    grid_finish(w);
}
