// Writes a DXB drawing with the suite's own writer from a text on standard
// input: "L <name>" a new layer, "3 x1 y1 z1 x2 y2 z2" a 3D line,
// "P <closed> x y x y ..." a polyline of plan vertices.
//   dxb_fixture <DOS name of the drawing>   (with DOS_ROOT set)
#include "dos_file.h"
#include "dxb.h"

#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    DosFile* f = dos_fopen(argv[1], "wb");
    if (!f) return 1;
    dxb_header(f);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string code;
        in >> code;
        if (code == "L") {
            std::string name;
            in >> name;
            dxb_layer(f, name.c_str());
        } else if (code == "3") {
            PointRecord a{}, b{};
            in >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z;
            dxb_line3d(f, &a, &b);
        } else if (code == "P") {
            int closed = 0;
            in >> closed;
            dxb_polyline(f, static_cast<int16_t>(closed));
            PointRecord p{};
            while (in >> p.x >> p.y) dxb_vertex(f, &p);
            dxb_seqend(f);
        }
    }
    dxb_end(f);
    return dos_fclose(f) == 0 ? 0 : 1;
}
