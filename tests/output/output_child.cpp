// Runs one piece of the output library as a whole program, for the tests
// that need a process of its own: fatal stops, standard input, a terminal.
//   screen            main screen and status panel, a value, wait for a
//                     line of input, a second value
//   mode              con_init, then print the video mode in force
//   number|integer|letters
//                     one line reader; the 80 buffer bytes on stderr
//   ask MESSAGE       ask_continue over the main screen
//   dxb | dxf         a small drawing in \qorv\data\out.dxb / out.dxf
#include "console.h"
#include "dos_file.h"
#include "dos_sys.h"
#include "dxb.h"
#include "dxf.h"
#include "screen.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
void print_buffer(const char* buf)
{
    std::string raw(buf, 80);
    for (char& c : raw)
        if (c == '\0') c = '|';
    std::fprintf(stderr, "[%s]\n", raw.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "screen") {
        con_init();
        main_screen();
        PanelPos st{};
        open_status(0, 6, &st);
        const char* vals[8] = {"first", "second", "", "", "", "", "", ""};
        st.values = vals;
        st.line = 1;
        show_status(&st);
        dos_wait_return();
        st.line = 2;
        show_status(&st);
        dos_exit(0);
    }
    if (cmd == "mode") {
        con_init();
        std::printf("mode %d\n", scr().mode);
        dos_exit(0);
    }
    if (cmd == "number" || cmd == "integer" || cmd == "letters") {
        const char* buf = cmd == "number" ? read_number() : cmd == "integer" ? read_integer() : read_letters();
        print_buffer(buf);
        dos_exit(0);
    }
    if (cmd == "ask" && argc > 2) {
        con_init();
        main_screen();
        uint8_t before[SCR_BYTES];
        std::memcpy(before, scr().mem, sizeof before);
        ask_continue(argv[2]);
        bool same = std::memcmp(before, scr().mem, sizeof before) == 0;
        std::printf("continued, screen %s\n", same ? "restored" : "changed");
        dos_exit(0);
    }
    if (cmd == "dxb") {
        DosFile* f = dos_fopen("\\qorv\\data\\out.dxb", "wb");
        if (!f) return 2;
        PointRecord a{1, 2, 3, 0}, b{4, 5, 6, 0};
        dxb_header(f);
        dxb_line(f, &a, &b);
        dxb_line3d(f, &a, &b);
        dxb_end(f);
        dos_fclose(f);
        dos_exit(0);
    }
    if (cmd == "faces" && argc > 2) {
        // Three 3D faces, one call each or from one buffer.
        DosFile* f = dos_fopen("\\qorv\\data\\out.dxb", "wb");
        if (!f) return 2;
        const PointRecord c[] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {-1, 0.5, 1e9, 0}};
        dxb_header(f);
        const bool each = std::string(argv[2]) == "each";
        std::vector<uint8_t> faces(each ? 0 : 3 * DXB_FACE_BYTES);
        for (int i = 0; i < 3; ++i) {
            if (each) dxb_face3d(f, &c[i], &c[(i + 1) % 4], &c[(i + 2) % 4], &c[3]);
            else dxb_face3d(faces.data() + i * DXB_FACE_BYTES, &c[i], &c[(i + 1) % 4], &c[(i + 2) % 4], &c[3]);
        }
        if (!each) dxb_faces(f, faces.data(), 3);
        dxb_end(f);
        dos_fclose(f);
        dos_exit(0);
    }
    if (cmd == "dxf") {
        DosFile* f = dos_fopen("\\qorv\\data\\out.dxf", "w");
        if (!f) return 2;
        PointRecord c{0, 0, 1, 0};
        dxf_section(f, "ENTITIES");
        dxf_line(1, 2, 3, 4, "TIN", f);
        dxf_face3d(&c, &c, &c, &c, f, "FACE");
        dxf_endsec(f);
        dxf_eof(f);
        dos_fclose(f);
        dos_exit(0);
    }
    std::fprintf(stderr, "usage: output_child screen|mode|number|integer|letters|ask MSG|dxb|faces each|buffer|dxf\n");
    return 2;
}
