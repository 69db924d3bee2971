// A DXB drawing as dtmexport reads the contours and draped lines back:
// decoded from memory, then read from the file through the platform layer.
// A drawing that decodes holds whole items only; a refused one leaves the
// record empty and says why.
#include <cstdlib>

#include "dxb_read.h"
#include "fuzz_kit.h"
#include "pfile.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    DxbDrawing d;
    std::string why;
    const bool ok = decode_dxb(data, size, d, why);
    if (ok) {
        if (d.lines.size() != 4 * d.line_layer.size() || d.lines3d.size() != 6 * d.line3d_layer.size() ||
            d.faces.size() != 12 * d.face_layer.size())
            std::abort();
        for (const DxbPolyline& p : d.polylines)
            if (p.xy.size() % 2 != 0 || p.layer >= static_cast<int>(d.layers.size())) std::abort();
    } else if (why.empty() || !d.layers.empty() || !d.lines3d.empty() || !d.polylines.empty()) {
        std::abort();
    }
    const std::string name = get_fname(fuzz_project(), "ctr.dxb");
    fuzz_write(name, data, size);
    DxbDrawing r;
    read_dxb(name, r);
    if (!ok) std::abort();   // a refused drawing read as good
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
