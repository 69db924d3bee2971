// The project model over up to three strip files, and the surface's mesh
// stages on what it accepts: whatever the strips hold, a model that builds
// gives a mesh whose stages keep a surface that its own reader accepts.
// Input: uint16 length of strip 0, uint16 length of strip 1, their bytes,
// the rest is strip 2; a length of 0 makes that strip the last, with the
// rest of the bytes.
#include <cstdlib>
#include <cstring>

#include "fuzz_kit.h"
#include "lecodec.h"
#include "mesh.h"
#include "predicates.h"
#include "project_tin.h"
#include "surface_file.h"

namespace {

void work(const uint8_t* data, std::size_t size)
{
    if (size < 4) return;
    std::size_t len[2] = {dec_u16(data), dec_u16(data + 2)};
    std::vector<StripBytes> files;
    std::size_t at = 4;
    for (int s = 0; s < 3; ++s) {
        const bool last = s == 2 || len[s] == 0;
        const std::size_t n = last ? size - at : std::min(len[s], size - at);
        files.push_back({"m" + std::to_string(s), std::vector<unsigned char>(data + at, data + at + n)});
        at += n;
        if (last) break;
    }
    ProjectTin tin;
    std::string why;
    if (!build_project_tin(files, tin, why)) {
        if (why.empty() || !tin.pts.empty()) std::abort();
        return;
    }
    for (std::size_t t = 0; t < tin.triangles(); ++t) {
        const TinPoint &a = tin.pts[tin.tri[3 * t]], &b = tin.pts[tin.tri[3 * t + 1]], &c = tin.pts[tin.tri[3 * t + 2]];
        if (orient2d(a.x, a.y, b.x, b.y, c.x, c.y) <= 0) std::abort();
    }
    Mesh m;
    for (const TinPoint& p : tin.pts) m.pts.push_back({p.x, p.y, p.z, SPK_SURVEY});
    m.tri = tin.tri;
    link_mesh(m);
    for (std::size_t g = 0; g < m.pts.size(); g += 3) remove_point(m, static_cast<int32_t>(g));
    fill_holes(m, [](const std::vector<int32_t>&) { return true; });
    make_delaunay(m, 0);
    peel_long(m, 5.0);
    const Surface s = to_surface(m);
    const std::vector<unsigned char> b = encode_surface(s);
    Surface back;
    if (!decode_surface(b.data(), b.size(), back, why)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz_run(work, data, size);
    return 0;
}
