// dos_fgetline reads the same characters as dos_fgetc, a line at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_file.h"
#include "testkit.h"

namespace {

std::vector<std::string> by_lines(const char* mode)
{
    std::vector<std::string> out;
    DosFilePtr f(dos_fopen("\\qorv\\data\\l.txt", mode));
    const char* text;
    while (long n = dos_fgetline(f.get(), &text)) out.emplace_back(text, static_cast<std::size_t>(n));
    return out;
}

std::vector<std::string> by_chars(const char* mode)
{
    std::vector<std::string> out;
    DosFilePtr f(dos_fopen("\\qorv\\data\\l.txt", mode));
    std::string line;
    for (int c; (c = dos_fgetc(f.get())) != EOF;) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') out.push_back(std::move(line)), line.clear();
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

} // namespace

TEST(DosFile, LineReaderAgreesWithCharacterReader)
{
    DosRoot root;
    const std::string nul("x\0y\r\n", 5);
    const std::string cases[] = {
        "a\r\nb\nc",                      // both line ends, no end on the last line
        "\r\n\n\r\r\n\r",                 // empty lines, CR CR LF, a CR at the end
        "one\rtwo\r\n" + nul,             // a bare CR inside a line; a NUL
        std::string(5000, 'z') + "\r\n" + std::string(70000, 'w'),   // longer than any buffer
        "",
    };
    for (const std::string& bytes : cases) {
        write_text(root.data("l.txt"), bytes);
        for (const char* mode : {"r", "rb"}) EXPECT_EQ(by_lines(mode), by_chars(mode)) << mode << " " << bytes.size();
    }
    write_text(root.data("l.txt"), "p\r\nq\r\n");
    EXPECT_EQ(by_lines("r"), (std::vector<std::string>{"p\n", "q\n"}));
    EXPECT_EQ(by_lines("rb"), (std::vector<std::string>{"p\r\n", "q\r\n"}));
}
