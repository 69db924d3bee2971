// DXB reader (see dxb_read.h).
#include "dxb_read.h"

#include "dos_file.h"
#include "dos_path.h"
#include "fatal.h"
#include "lecodec.h"

#include <cmath>
#include <cstring>

namespace {

// The closing 0x00 is listed, so sizeof gives the full 19 bytes, which both the comparison and the
// start of the first item rely on.
const unsigned char SENTINEL[19] = {'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'D', 'X', 'B', ' ',
                                    '1', '.', '0', 0x0D, 0x0A, 0x1A, 0x00};

enum : uint8_t {
    I_END = 0, I_LINE = 1, I_SEQEND = 17, I_POLYLINE = 19, I_VERTEX = 20,
    I_LINE3D = 21, I_FACE3D = 22, I_LAYER = 129, I_NUMMODE = 135,
};

// A cursor over the caller's bytes, which it does not own. pos never passes n, because each read
// is checked against n - pos first; that unsigned difference would wrap otherwise.
struct Reader {
    const unsigned char* b;
    std::size_t n;
    std::size_t pos;
    bool real = true;   // floating-point number mode
    std::string why;

    // Returns false in every case, so a caller can record the reason and give up in one return
    // statement.
    bool fail(std::size_t at, const std::string& what)
    {
        why = "byte offset " + std::to_string(at) + ": " + what;
        return false;
    }

    // k coordinates of the current number mode, appended to out.
    bool coords(std::size_t item, int k, std::vector<double>& out, const char* name)
    {
        const std::size_t width = real ? 8 : 2;
        // Checked for the whole item before any field is read: a 3D line needs 48 more bytes in
        // floating-point mode but 12 in integer mode.
        if (n - pos < width * k)
            return fail(item, std::string(name) + " item cut short");
        const std::size_t at = out.size();
        out.resize(at + k);
        double* o = out.data() + at;
        for (int i = 0; i < k; ++i) {
            const double v = real ? dec_f64(b + pos) : dec_i16(b + pos);
            if (!std::isfinite(v)) {
                // Drops the whole item's slots, so out keeps only complete items. The offset
                // reported is that of the bad coordinate, not of the item.
                out.resize(at);
                return fail(pos, "coordinate is not a finite number");
            }
            o[i] = v;
            pos += width;
        }
        return true;
    }
};

} // namespace

bool decode_dxb(const unsigned char* bytes, std::size_t size, DxbDrawing& d, std::string& why)
{
    d = DxbDrawing{};
    // Room for a drawing of 3D lines, the suite's commonest, so the arrays
    // are not grown item by item.
    d.lines3d.reserve(size / 49 * 6);
    d.line3d_layer.reserve(size / 49);
    Reader r{bytes, size, 0, true, {}};
    // The bool is ignored. It is a parameter so that r.fail(...) written as the argument runs
    // first and sets r.why, which the body then copies; clearing d here keeps every refusal from
    // leaving a partial drawing.
    auto refuse = [&](bool) {
        why = r.why;
        d = DxbDrawing{};
        return false;
    };
    // k stops at the first byte that differs, or at size for a short file, so the reported offset
    // is where the match broke off.
    std::size_t k = 0;
    while (k < sizeof SENTINEL && k < size && bytes[k] == SENTINEL[k]) ++k;
    if (k < sizeof SENTINEL) return refuse(r.fail(k, "not a DXB drawing (no \"AutoCAD DXB 1.0\" sentinel)"));
    r.pos = sizeof SENTINEL;

    int layer = -1;
    // Points into d.polylines, so it holds only while that vector does not grow. Refusing a
    // polyline inside a polyline guarantees this: the next push_back comes after open is null
    // again.
    DxbPolyline* open = nullptr;
    std::size_t open_at = 0;
    while (r.pos < size) {
        // Offset of the item code, kept for messages, since pos moves on to the fields at once.
        const std::size_t item = r.pos;
        const uint8_t code = bytes[r.pos++];
        switch (code) {
        case I_END:
            if (open) return refuse(r.fail(item, "end of file inside a polyline"));
            // pos is already past the code here, so it equals size only when the end item is the
            // last byte.
            if (r.pos != size)
                return refuse(r.fail(r.pos, std::to_string(size - r.pos) + " bytes after the end-of-file item"));
            return true;
        case I_LINE:
            if (open) return refuse(r.fail(item, "line inside a polyline"));
            // coords has already put its reason in r.why, so a plain false is enough.
            if (!r.coords(item, 4, d.lines, "line")) return refuse(false);
            // Pushed only after the coordinates are in, which keeps the arrays in step: line i
            // owns lines[4 * i] to lines[4 * i + 3] and line_layer[i].
            d.line_layer.push_back(layer);
            break;
        case I_LINE3D:
            if (open) return refuse(r.fail(item, "3D line inside a polyline"));
            if (!r.coords(item, 6, d.lines3d, "3D line")) return refuse(false);
            d.line3d_layer.push_back(layer);
            break;
        case I_FACE3D:
            if (open) return refuse(r.fail(item, "3D face inside a polyline"));
            if (!r.coords(item, 12, d.faces, "3D face")) return refuse(false);
            d.face_layer.push_back(layer);
            break;
        case I_POLYLINE: {
            if (open) return refuse(r.fail(item, "polyline inside a polyline"));
            if (size - r.pos < 2) return refuse(r.fail(item, "polyline item cut short"));
            int16_t flag = dec_i16(bytes + r.pos);
            // A wrong flag is reported at its own offset, one past the item code, while a missing
            // one is reported at the item.
            if (flag != 0 && flag != 1)
                return refuse(r.fail(r.pos, "polyline closure flag " + std::to_string(flag) + " is not 0 or 1"));
            r.pos += 2;
            d.polylines.push_back(DxbPolyline{flag, layer, {}});
            open = &d.polylines.back();
            open_at = item;
            break;
        }
        case I_VERTEX:
            if (!open) return refuse(r.fail(item, "vertex outside a polyline"));
            // Vertices go straight into the open polyline and get no layer of their own; the
            // polyline took the current one at its head.
            if (!r.coords(item, 2, open->xy, "vertex")) return refuse(false);
            break;
        case I_SEQEND:
            if (!open) return refuse(r.fail(item, "sequence end without a polyline"));
            open = nullptr;
            break;
        case I_LAYER: {
            if (open) return refuse(r.fail(item, "new layer inside a polyline"));
            // The search is bounded by the bytes left, so a name without its NUL cannot run past
            // the buffer.
            const void* nul = std::memchr(bytes + r.pos, 0, size - r.pos);
            if (!nul) return refuse(r.fail(item, "layer name without its terminating NUL"));
            const std::size_t len = static_cast<const unsigned char*>(nul) - (bytes + r.pos);
            if (len == 0) return refuse(r.fail(item, "empty layer name"));
            for (std::size_t i = 0; i < len; ++i)
                if (bytes[r.pos + i] < 0x20 || bytes[r.pos + i] > 0x7e)
                    return refuse(r.fail(r.pos + i, "layer name holds a byte that is no printable character"));
            // Names are not compared with earlier ones: a layer selected twice gets two entries,
            // and items refer to the later index from then on.
            d.layers.emplace_back(reinterpret_cast<const char*>(bytes + r.pos), len);
            layer = static_cast<int>(d.layers.size()) - 1;
            // The extra one steps over the NUL; "WALL" moves pos by 5.
            r.pos += len + 1;
            break;
        }
        case I_NUMMODE: {
            if (size - r.pos < 2) return refuse(r.fail(item, "number-mode item cut short"));
            int16_t mode = dec_i16(bytes + r.pos);
            if (mode != 0 && mode != 1)
                return refuse(r.fail(r.pos, "number mode " + std::to_string(mode) + " is not 0 or 1"));
            // Holds for all later coordinates until the next such item. There is no check of open
            // here, so the mode may also change between two vertices.
            r.real = mode == 1;
            r.pos += 2;
            break;
        }
        default:
            return refuse(r.fail(item, "unknown item code " + std::to_string(code)));
        }
    }
    // Reached only when the bytes run out at an item boundary, because the end-of-file item
    // returns from inside the loop.
    if (open) return refuse(r.fail(size, "the file ends inside the polyline begun at byte " + std::to_string(open_at)));
    return refuse(r.fail(size, "the file ends without the end-of-file item"));
}

void read_dxb(const std::string& dos_name, DxbDrawing& d)
{
    const std::string host = dos_host_path(dos_name);
    std::vector<unsigned char> bytes;
    if (!dos_read_file(dos_name, bytes)) fatal_err("Unable to open drawing " + host);
    std::string why;
    if (!decode_dxb(bytes.data(), bytes.size(), d, why)) fatal_err("Damaged drawing " + host + ": " + why);
}
