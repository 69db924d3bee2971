// Point files as surveyors have them, turned into the suite's point file.
//
// A point file is text, one point a line: fields separated by one comma
// (spaces around it allowed) or by spaces and tabs. The column order is one
// of PNEZ, PENZ, NEZ, ENZ, XYZ (P a point name or number, N northing = y,
// E easting = x, Z elevation, X/Y the same as E/N), optionally followed by D
// (a description, ignored). A first line that is not a point but names
// columns is a header: it is skipped, and when no order was given its names
// choose one (Point/Northing/Easting/Elevation and their usual short forms).
// Without an order or a header, four or more fields read as PENZ and three
// as ENZ. A coordinate is an optional sign, digits and at most one point;
// a line that does not hold one in each place is counted and its number
// kept. Numbers are copied to the suite's file as written, so no digit is
// lost or made up.
#pragma once
#include <string>
#include <vector>

struct PointOrder {
    int e = -1, n = -1, z = -1;  // field index of each coordinate
    int fields = 0;              // fields the order names (D not counted)
    std::string name;            // "PNEZ", ...
};

// Parses an order name (case-insensitive). False with why on anything else.
bool parse_order(const std::string& text, PointOrder& order, std::string& why);

struct PointScan {
    long lines = 0;                 // lines read
    long points = 0;                // points written
    bool header = false;            // the first line was a header
    std::string order;              // the order used
    std::vector<long> bad_lines;    // numbers (from 1) of lines skipped, the first 20
    std::vector<long> skipped_lines_view() const { return bad_lines; }
    long bad = 0;                   // all lines skipped (blank lines not counted)
    std::string first_bad_reason;   // why the first skipped line was skipped
};

// Reads the host file src and writes the suite's point file dst ("<n> <x> <y>
// <z>" a line). order may be empty (chosen as above). False with why when src
// cannot be read, dst cannot be written, or the order does not fit the file.
bool convert_points(const std::string& src, const std::string& dst, const std::string& order,
                    PointScan& scan, std::string& why);
