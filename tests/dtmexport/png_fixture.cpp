// Writes two pictures through dtmexport's PNG encoder for a reader nobody
// here wrote to check: <dir>/pat_rgba.png from ARGB32 data (a transparent
// block in it) and <dir>/pat_rgb.png from RGB24 data (the unused byte
// holding junk). The pattern is recomputed by the checker (check_export.py
// "png"); the size is large enough to be encoded in several bands.
#include "png_out.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int W = 613, H = 517;

bool transparent(int i, int j) { return i >= 100 && i < 180 && j >= 50 && j < 400; }

std::vector<uint32_t> pattern(bool alpha)
{
    std::vector<uint32_t> px(static_cast<std::size_t>(W) * H);
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) {
            const uint32_t r = (i * 7 + j * 3) & 255, g = (i * j) & 255, b = (i ^ j) & 255;
            uint32_t v = (r << 16) | (g << 8) | b;
            if (alpha)
                v = transparent(i, j) ? 0 : (0xffu << 24) | v;
            else
                v |= static_cast<uint32_t>((i * 31 + j) & 255) << 24;
            px[static_cast<std::size_t>(j) * W + i] = v;
        }
    return px;
}

bool write(const std::string& path, bool alpha)
{
    const std::vector<uint32_t> px = pattern(alpha);
    std::vector<unsigned char> png;
    std::string why;
    if (!encode_png(reinterpret_cast<const unsigned char*>(px.data()), W, H, W * 4, alpha, png, why)) {
        std::fprintf(stderr, "encode_png: %s\n", why.c_str());
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_fixture <dir>\n");
        return 2;
    }
    const std::string dir = argv[1];
    return write(dir + "/pat_rgba.png", true) && write(dir + "/pat_rgb.png", false) ? 0 : 1;
}
