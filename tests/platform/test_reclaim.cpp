// Files replaced by a run: a rename over a file, a removal and a "w" open of
// an existing file leave the names as the plain host calls do, whatever the
// file was (a symlink, a file of two names), and let go of every old file
// (no handle is left open once the closing thread is done).
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_file.h"
#include "dos_path.h"
#include "reclaim.h"
#include "testkit.h"
#include "workers.h"

namespace {

int open_handles()
{
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
}

int names_in(const std::string& dir)
{
    int n = 0;
    DIR* d = ::opendir(dir.c_str());
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
}

void write_dos(const char* name, const char* mode, const std::string& bytes)
{
    DosFile* f = dos_fopen(name, mode);
    ASSERT_NE(f, nullptr) << name << " " << mode;
    ASSERT_EQ(dos_fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(dos_fclose(f), 0);
}

} // namespace

TEST(Reclaim, ReplacedFilesLookAsThePlainCallsLeaveThem)
{
    DosRoot root;
    const int handles = open_handles();
    const std::string big(200000, 'o');

    // "w" over a file: empty, then the new bytes; its mode stays.
    write_text(root.data("a.dxb"), big);
    ::chmod(root.data("a.dxb").c_str(), 0640);
    write_dos("\\qorv\\data\\a.dxb", "wb", "new");
    EXPECT_EQ(read_text(root.data("a.dxb")), "new");
    struct stat st;
    ASSERT_EQ(::stat(root.data("a.dxb").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Text mode and a "w+" open keep their meaning.
    write_dos("\\qorv\\data\\a.dxb", "w", "x\ny");
    EXPECT_EQ(read_text(root.data("a.dxb")), "x\r\ny");
    DosFile* f = dos_fopen("\\qorv\\data\\a.dxb", "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fgetc(f), EOF);
    dos_fclose(f);
    EXPECT_EQ(read_text(root.data("a.dxb")), "");

    // Through a symlink the file it names is written, the link stays.
    write_text(root.data("t.txt"), big);
    ASSERT_EQ(::symlink(root.data("t.txt").c_str(), root.data("l.txt").c_str()), 0);
    write_dos("\\qorv\\data\\l.txt", "wb", "via link");
    EXPECT_EQ(read_text(root.data("t.txt")), "via link");
    ASSERT_EQ(::lstat(root.data("l.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A file of two names is one file: both see the new bytes.
    write_text(root.data("h1.bin"), big);
    ASSERT_EQ(::link(root.data("h1.bin").c_str(), root.data("h2.bin").c_str()), 0);
    write_dos("\\qorv\\data\\h1.bin", "wb", "both");
    EXPECT_EQ(read_text(root.data("h2.bin")), "both");

    // A rename over a file and a removal.
    write_text(root.data("s.bin"), big);
    write_text(root.data("s.tmp"), "joined");
    EXPECT_EQ(dos_rename("\\qorv\\data\\s.tmp", "\\qorv\\data\\s.bin"), 0);
    EXPECT_EQ(read_text(root.data("s.bin")), "joined");
    EXPECT_FALSE(host_exists(root.data("s.tmp")));
    EXPECT_EQ(dos_rename("\\qorv\\data\\s.tmp", "\\qorv\\data\\s.bin"), -1);
    EXPECT_EQ(read_text(root.data("s.bin")), "joined");
    EXPECT_EQ(dos_remove("\\qorv\\data\\s.bin"), 0);
    EXPECT_FALSE(host_exists(root.data("s.bin")));
    EXPECT_EQ(dos_remove("\\qorv\\data\\s.bin"), -1);

    // Nothing is left behind: no stray names, no old file held.
    EXPECT_EQ(names_in(root.host("qorv/data")), 5);   // a.dxb t.txt l.txt h1.bin h2.bin
    reclaim_drain();
    EXPECT_EQ(open_handles(), handles);
}

TEST(Reclaim, ExchangeSwapsTwoFilesAndChsizeCutsOne)
{
    DosRoot root;
    write_text(root.data("m1.tmp"), "new strip");
    write_text(root.data("m1.bin"), "old strip, longer");
    ASSERT_EQ(dos_exchange("\\qorv\\data\\m1.tmp", "\\qorv\\data\\m1.bin"), 0);
    EXPECT_EQ(read_text(root.data("m1.bin")), "new strip");
    EXPECT_EQ(read_text(root.data("m1.tmp")), "old strip, longer");
    EXPECT_EQ(dos_exchange("\\qorv\\data\\none.tmp", "\\qorv\\data\\m1.bin"), -1);
    EXPECT_EQ(read_text(root.data("m1.bin")), "new strip");

    // Written over in place and cut to what was written.
    DosFile* f = dos_fopen("\\qorv\\data\\m1.tmp", "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dos_fwrite("again", 1, 5, f), 5u);
    EXPECT_EQ(dos_chsize(f, 5), 0);
    EXPECT_EQ(dos_fclose(f), 0);
    EXPECT_EQ(read_text(root.data("m1.tmp")), "again");
}

TEST(Reclaim, ACopyOfTheProcessLetsGoOfItsOwnFiles)
{
    // A copy made by fork while the closing thread runs has no closing
    // thread and must not wait on the parent's.
    DosRoot root;
    write_text(root.data("p.bin"), std::string(100000, 'p'));
    write_text(root.data("p.tmp"), "parent");
    ASSERT_EQ(dos_rename("\\qorv\\data\\p.tmp", "\\qorv\\data\\p.bin"), 0);
    Children c;
    for (int k = 0; k < 4; ++k)
        spawn(c, k, [&](int n) {
            ::alarm(10);   // a copy that hangs ends, and the test says so
            const std::string name = "c" + std::to_string(n);
            write_text(root.data(name + ".bin"), std::string(100000, 'c'));
            write_text(root.data(name + ".tmp"), "child");
            if (dos_rename("\\qorv\\data\\" + name + ".tmp", "\\qorv\\data\\" + name + ".bin") != 0) ::_exit(2);
            reclaim_drain();
        });
    std::vector<int> codes(4, -1);
    finish(c, codes);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(codes[static_cast<std::size_t>(k)], 0) << k;
        EXPECT_EQ(read_text(root.data("c" + std::to_string(k) + ".bin")), "child");
    }
    reclaim_drain();
}
