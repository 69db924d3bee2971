/*
 * Turns a network's rings into DXB lines; one template serves both ring types, and the dxb_line
 * overloads pick file or buffer.
 */
#include "draw_strip.h"

#include "dxb.h"
#include "geom.h"

namespace {
template <class L, class Out> long draw(Out& dxb, CellTableOf<L>* network)
{
    long lines = 0;
    for (CellOf<L>* node = network->first; node; node = node->next) {
        auto* p = static_cast<const PointRecord*>(node->payload);
        int k = 0;
        // Ends at a null link or after count links, whichever comes first.
        for (L* link = node->first; link && k < node->count; link = link->next, ++k) {
            auto* q = static_cast<const PointRecord*>(link->data);
            // From (0,0) to (1,1) the direction is pi/4, drawn; the other ring's 5pi/4 is skipped.
            if (q && pt_below_pi(p, q)) {
                dxb_line(dxb, p, q);
                ++lines;
            }
        }
    }
    return lines;
}
} // namespace

long draw_strip(DosFile* dxb, CellTable* network) { return draw(dxb, network); }
long draw_strip(std::vector<uint8_t>& out, CellTable* network) { return draw(out, network); }
long draw_strip(DosFile* dxb, DCellTable* network) { return draw(dxb, network); }
long draw_strip(std::vector<uint8_t>& out, DCellTable* network) { return draw(out, network); }
