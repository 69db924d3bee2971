// The elevation grid file (see grid_file.h).
#include "grid_file.h"

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "lecodec.h"

#include <cstring>
#include <vector>

void decode_grid_header(const unsigned char* b, GridHeader& h)
{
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

[[noreturn]] void write_failed(DosFile* f, const std::string& temp, const std::string& dos_name)
{
    if (f) dos_fclose(f);
    dos_remove(temp);
    fatal_err("Error writing to file " + dos_host_path(dos_name));
}

} // namespace

void write_grid_file(const std::string& dos_name, const GridHeader& h, const double* z)
{
    const std::string temp = dos_name + "$";
    DosFile* f = dos_fopen(temp, "wb");
    if (!f) fatal_err("Unable to open file " + dos_host_path(dos_name));

    unsigned char head[GRID_HEADER_BYTES];
    encode_grid_header(h, head);
    if (dos_fwrite(head, GRID_HEADER_BYTES, 1, f) != 1) write_failed(f, temp, dos_name);

    const std::size_t cols = h.node_cols > 0 ? static_cast<std::size_t>(h.node_cols) : 0;
    const std::size_t rows = h.node_rows > 0 ? static_cast<std::size_t>(h.node_rows) : 0;
    std::vector<unsigned char> row(8 * cols);
    for (std::size_t i = 0; i < rows && cols > 0; ++i) {
        const double* zi = z + i * cols;
        for (std::size_t j = 0; j < cols; ++j) enc_f64(row.data() + 8 * j, zi[j]);
        if (dos_fwrite(row.data(), row.size(), 1, f) != 1) write_failed(f, temp, dos_name);
    }
    if (dos_fclose(f) != 0) write_failed(nullptr, temp, dos_name);
    if (dos_rename(temp, dos_name) != 0) write_failed(nullptr, temp, dos_name);
}
