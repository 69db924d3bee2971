// Helpers of the draping tests: the 3D lines of a DXB drawing, and fatal
// ends caught in-process.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Piece {
    double x1, y1, z1, x2, y2, z2;
};

// The 3D line items of bytes from offset `from` on, up to the end-of-file
// byte; a stray item code or a missing end byte fails the calling test.
std::vector<Piece> read_pieces(const std::vector<uint8_t>& bytes, std::size_t from);

// Runs fn; when it ends the program through fatal_err (or end_prog), returns
// what err.log then holds, else "no exit". Needs a DosRoot.
std::string exit_status(const std::function<void()>& fn);

// err.log as fatal_err writes it for message.
std::string fatal_log(const std::string& message);
