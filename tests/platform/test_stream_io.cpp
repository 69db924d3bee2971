// The stream layer's fast paths against the plain ones: dos_fgetline reads
// what dos_fgetc reads, a line at a time; small writes stored straight into
// the stream buffer leave the same file as host stdio, across seeks, reads
// and appends.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dos_file.h"
#include "dos_mem.h"
#include "testkit.h"

namespace {

std::vector<std::string> by_lines(const char* mode)
{
    std::vector<std::string> out;
    DosFilePtr f(dos_fopen("\\qorv\\data\\l.txt", mode));
    const char* text;
    for (long n; (n = dos_fgetline(f.get(), &text)) >= 0;) out.emplace_back(text, static_cast<std::size_t>(n));
    return out;
}

std::vector<std::string> by_chars(const char* mode)
{
    std::vector<std::string> out;
    DosFilePtr f(dos_fopen("\\qorv\\data\\l.txt", mode));
    std::string line;
    for (int c; (c = dos_fgetc(f.get())) != EOF;) {
        if (c == '\n') out.push_back(std::move(line)), line.clear();
        else line.push_back(static_cast<char>(c));
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

} // namespace

TEST(DosFile, LineReaderAgreesWithCharacterReader)
{
    DosRoot root;
    const std::string nul("x\0y\r\n", 5);
    // Lines of every length, so that line ends (and CR LF pairs) fall on
    // every place of the stream's buffer.
    std::string many;
    for (int i = 0; i < 3000; ++i) many += std::string(static_cast<std::size_t>(i * 7919 % 97), 'a' + i % 26) + (i % 3 ? "\r\n" : "\n");
    const std::string cases[] = {
        many,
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
    // Read again after a rewind: the lines are the same.
    write_text(root.data("l.txt"), many);
    {
        DosFilePtr f(dos_fopen("\\qorv\\data\\l.txt", "r"));
        const char* text;
        std::vector<std::string> first, again;
        for (long n; (n = dos_fgetline(f.get(), &text)) >= 0;) first.emplace_back(text, static_cast<std::size_t>(n));
        ASSERT_EQ(dos_fseek(f.get(), 0, SEEK_SET), 0);
        for (long n; (n = dos_fgetline(f.get(), &text)) >= 0;) again.emplace_back(text, static_cast<std::size_t>(n));
        EXPECT_EQ(first.size(), 3000u);
        EXPECT_EQ(first, again);
    }
    write_text(root.data("l.txt"), "p\r\nq\r\n");
    EXPECT_EQ(by_lines("r"), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(by_lines("rb"), (std::vector<std::string>{"p\r", "q\r"}));
}

TEST(DosFile, SmallWritesLeaveWhatStdioLeaves)
{
    DosRoot root;
    const std::string host = root.data("w.bin"), model = root.data("model.bin");
    std::mt19937 rng(5);
    std::vector<char> item(64);
    for (char& c : item) c = static_cast<char>(rng());
    // The same operations through the DOS layer and through host stdio.
    auto both = [&](auto&& op) {
        DosFilePtr f(dos_fopen("\\qorv\\data\\w.bin", "r+b"));
        FILE* m = std::fopen(model.c_str(), "r+b");
        ASSERT_TRUE(f && m);
        op(f.get(), m);
        std::fclose(m);
    };
    write_text(host, "");
    write_text(model, "");
    both([&](DosFile* f, FILE* m) {
        for (int i = 0; i < 100000; ++i) {
            std::size_t n = 1 + rng() % 40;
            ASSERT_EQ(dos_fwrite(item.data(), n, 1, f), 1u);
            std::fwrite(item.data(), n, 1, m);
            if (i % 9973 == 9972) {
                long back = static_cast<long>(rng() % 5000);
                ASSERT_EQ(dos_fseek(f, -back, SEEK_CUR), 0);
                std::fseek(m, -back, SEEK_CUR);
            }
        }
    });
    both([&](DosFile* f, FILE* m) {
        char a[300], b[300];
        for (int i = 0; i < 2000; ++i) {
            long at = static_cast<long>(rng() % 1000000);
            dos_fseek(f, at, SEEK_SET);
            std::fseek(m, at, SEEK_SET);
            std::size_t got = dos_fread(a, 1, 200, f);
            ASSERT_EQ(got, std::fread(b, 1, 200, m));
            ASSERT_EQ(std::string(a, got), std::string(b, got));
            dos_fseek(f, 0, SEEK_CUR);
            std::fseek(m, 0, SEEK_CUR);
            dos_fwrite(item.data(), 7, 3, f);
            std::fwrite(item.data(), 7, 3, m);
        }
    });
    {
        DosFilePtr f(dos_fopen("\\qorv\\data\\w.bin", "ab"));
        FILE* m = std::fopen(model.c_str(), "ab");
        for (int i = 0; i < 5000; ++i) {
            dos_fwrite(item.data(), 13, 1, f.get());
            std::fwrite(item.data(), 13, 1, m);
        }
        std::fclose(m);
    }
    EXPECT_GT(read_bytes(host).size(), 1000000u);
    EXPECT_EQ(read_bytes(host), read_bytes(model));
}

TEST(DosFile, StreamRecordsAreOutsideTheInjectedHeap)
{
    // The sweeps count and fail the suite's own records; a stream opened or
    // closed neither moves that count nor meets an armed failure.
    DosRoot root;
    write_text(root.data("s.txt"), "x\r\n");
    const long before = alloc_calls();
    inject_alloc_fail(1, true);
    for (const char* mode : {"r", "rb", "w", "ab"}) {
        DosFilePtr f(dos_fopen("\\qorv\\data\\s.txt", mode));
        EXPECT_TRUE(f) << mode;
    }
    EXPECT_EQ(alloc_calls(), before);
    EXPECT_EQ(dos_alloc(8), nullptr);   // armed all along
    inject_alloc_fail(0);
}
