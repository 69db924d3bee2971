// PNG through libpng (see png_out.h).
#include "png_out.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace {

void put_bytes(png_structp p, png_bytep data, png_size_t len)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
    out->insert(out->end(), data, data + len);
}

void no_flush(png_structp) {}

void on_error(png_structp p, png_const_charp msg)
{
    *static_cast<std::string*>(png_get_error_ptr(p)) = msg;
    png_longjmp(p, 1);
}

void on_warning(png_structp, png_const_charp) {}

} // namespace

bool encode_png(const unsigned char* data, int w, int h, int stride, bool alpha, std::vector<unsigned char>& out,
                std::string& why)
{
    out.clear();
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, on_error, on_warning);
    if (!p) {
        why = "libpng could not start";
        return false;
    }
    png_infop info = png_create_info_struct(p);
    if (!info || setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        if (why.empty()) why = "libpng failed";
        return false;
    }
    png_set_write_fn(p, &out, put_bytes, no_flush);
    png_set_compression_level(p, 1);
    // Runs only: on shaded ground after the SUB filter nearly as small as
    // the full search at this level, in less time.
    png_set_compression_strategy(p, Z_RLE);
    png_set_filter(p, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(p, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(p, info);
    // cairo's words are 0xAARRGGBB in the host's order: B, G, R, A in memory
    // on a little-endian host, A, R, G, B on a big-endian one.
    const uint32_t one = 1;
    const bool little = *reinterpret_cast<const unsigned char*>(&one) == 1;
    if (little) {
        png_set_bgr(p);
        if (!alpha) png_set_filler(p, 0, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(p);
        if (!alpha) png_set_filler(p, 0, PNG_FILLER_BEFORE);
    }
    for (int j = 0; j < h; ++j) png_write_row(p, const_cast<png_bytep>(data + static_cast<std::size_t>(stride) * j));
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return true;
}
