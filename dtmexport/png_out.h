// PNG encoding of cairo image data through libpng, at a light compression
// level with runs only: the pictures are written for looking at, and the
// default level spends several times as long for a file a fifth smaller
// (the full search at the light level a few per cent smaller still).
#pragma once
#include <string>
#include <vector>

// Encodes w x h pixels of cairo image data (native-endian 32-bit words,
// rows stride bytes apart) as PNG: RGBA from CAIRO_FORMAT_ARGB32 data whose
// alpha is 0 or 255 wherever colour is not black, RGB from
// CAIRO_FORMAT_RGB24 data. True and out filled, or false with why set when
// libpng refuses.
bool encode_png(const unsigned char* data, int w, int h, int stride, bool alpha, std::vector<unsigned char>& out,
                std::string& why);
