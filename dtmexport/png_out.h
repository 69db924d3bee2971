// PNG encoding of cairo image data on zlib, at a light compression level
// with runs only: the pictures are written for looking at, and the default
// level spends several times as long for a file a fifth smaller.
//
// The rows are cut into bands that are filtered and compressed side by side
// on a few threads, each band a deflate stream of its own ended on a byte
// boundary (a sync flush), so the bands laid end to end are one valid zlib
// stream: the band after a cut simply refers back to nothing before it.
// The image is the same as one stream would give; the file is a little
// larger (each band starts with an empty window).
#pragma once
#include <string>
#include <vector>

// Encodes w x h pixels of cairo image data (native-endian 32-bit words,
// rows stride bytes apart) as PNG: RGBA from CAIRO_FORMAT_ARGB32 data whose
// alpha is 0 or 255 wherever colour is not black, RGB from
// CAIRO_FORMAT_RGB24 data. True and out filled, or false with why set when
// zlib refuses or memory runs out.
bool encode_png(const unsigned char* data, int w, int h, int stride, bool alpha, std::vector<unsigned char>& out,
                std::string& why);
