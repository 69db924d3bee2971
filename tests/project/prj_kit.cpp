/*
 * Turns drawing bytes and fatal program ends into values a test can compare, the latter by
 * throwing from the exit hook and then reading the log left on disk.
 */
#include "prj_kit.h"

#include "dos_sys.h"
#include "testkit.h"

#include <gtest/gtest.h>

namespace {
struct ExitCalled {
    int code;
};
[[noreturn]] void throw_exit(int code) { throw ExitCalled{code}; }
} // namespace

std::vector<Piece> read_pieces(const std::vector<uint8_t>& b, std::size_t from)
{
    std::vector<Piece> out;
    std::size_t k = from;
    // A record is one code byte and six 8-byte doubles, 1 + 6 * 8 = 49; a truncated one ends the
    // loop.
    while (k < b.size() && b[k] == 0x15 && k + 49 <= b.size()) {
        Piece p{le64f(b, k + 1), le64f(b, k + 9), le64f(b, k + 17), le64f(b, k + 25), le64f(b, k + 33), le64f(b, k + 41)};
        out.push_back(p);
        k += 49;
    }
    // The size test comes first, so b[k] is read only when it exists, even for empty input.
    if (k + 1 != b.size() || b[k] != 0x00) ADD_FAILURE() << "drawing does not end in one end-of-file byte after "
                                                         << out.size() << " 3D lines (byte " << k << " of " << b.size() << ")";
    return out;
}

std::string exit_status(const std::function<void()>& fn)
{
    dos_set_exit_hook(throw_exit);
    std::string got = "no exit";
    try {
        fn();
    } catch (const ExitCalled&) {
        got = read_text(std::string(std::getenv("DOS_ROOT")) + "/qorv/data/err.log");
    }
    dos_set_exit_hook(nullptr);
    return got;
}

std::string fatal_log(const std::string& message) { return "-1\r\n" + message + "\r\n"; }
