#include <gtest/gtest.h>

#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "testkit.h"

TEST(DosPath, NamesMapBelowTheRootInLowerCase)
{
    DosRoot root;
    EXPECT_EQ(dos_host_path("\\QORV\\Data\\ABpnt.TXT"), root.path + "/qorv/data/abpnt.txt");
    EXPECT_EQ(dos_host_path("/qorv/data/x"), root.path + "/qorv/data/x");
    EXPECT_EQ(dos_host_path("\\..\\..\\etc\\passwd"), root.path + "/etc/passwd");
    EXPECT_EQ(dos_program_path("\\qorv\\facetgen.exe"), root.path + "/qorv/facetgen");
}

TEST(DosPath, FloppyWithoutDirectoryIsNotReady)
{
    DosRoot root;
    ::unsetenv("DOS_DRIVE_A");
    EXPECT_EQ(dos_host_path("a:\\zyl"), "");
    ::setenv("DOS_DRIVE_A", (root.path + "/fl").c_str(), 1);
    EXPECT_EQ(dos_host_path("A:\\zyl\\dtm"), root.path + "/fl/zyl/dtm");
    ::unsetenv("DOS_DRIVE_A");
}

TEST(DosPath, CurrentDirectoryIsKeptPerDrive)
{
    DosRoot root;
    ASSERT_EQ(dos_mkdir("\\zyl"), 0);
    ASSERT_EQ(dos_chdir("\\zyl"), 0);
    EXPECT_EQ(dos_getcwd(), "\\zyl");
    ASSERT_EQ(dos_mkdir("dtm"), 0);
    EXPECT_TRUE(host_exists(root.host("zyl/dtm")));
    EXPECT_NE(dos_chdir("\\nowhere"), 0);
    EXPECT_EQ(dos_getcwd(), "\\zyl");
}

TEST(DosFile, TextModeStoresCrLfAndReadsBothLineEnds)
{
    DosRoot root;
    DosFile* f = dos_fopen("\\qorv\\data\\t.txt", "w");
    ASSERT_NE(f, nullptr);
    dos_fprintf(f, "-1\n%s", "User Abort");
    dos_fclose(f);
    EXPECT_EQ(read_text(root.data("t.txt")), "-1\r\nUser Abort");

    write_text(root.data("u.txt"), "a\r\nb\nc");
    f = dos_fopen("\\qorv\\data\\u.txt", "r");
    char buf[16];
    ASSERT_NE(dos_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "a\n");
    ASSERT_NE(dos_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "b\n");
    ASSERT_NE(dos_fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "c");
    EXPECT_EQ(dos_fgets(buf, sizeof buf, f), nullptr);
    dos_fclose(f);
}

TEST(DosFile, ADirectoryIsNoFile)
{
    DosRoot root;
    ASSERT_EQ(dos_mkdir("\\qorv\\data\\abmsh.dta"), 0);
    for (const char* mode : {"r", "rb", "r+b"}) EXPECT_EQ(dos_fopen("\\qorv\\data\\abmsh.dta", mode), nullptr) << mode;
}

TEST(Inject, NthWriteAndNthAllocationFail)
{
    DosRoot root;
    DosFile* f = dos_fopen("\\qorv\\data\\b.bin", "wb");
    inject_write_fail(2);
    EXPECT_EQ(dos_fwrite("ab", 2, 1, f), 1u);
    EXPECT_EQ(dos_fwrite("cd", 2, 1, f), 0u);
    EXPECT_EQ(dos_fwrite("ef", 2, 1, f), 1u);
    dos_fclose(f);
    EXPECT_EQ(read_text(root.data("b.bin")), "abef");

    inject_alloc_fail(3);
    void* a = dos_alloc(8);
    void* b = dos_alloc(8);
    void* c = dos_alloc(8);
    void* d = dos_alloc(8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    dos_free(a);
    dos_free(b);
    dos_free(d);
    inject_alloc_fail(0);
}

TEST(DosFile, StampChangesWhenTheFileIsRewritten)
{
    DosRoot root;
    EXPECT_EQ(dos_file_stamp("\\qorv\\data\\s.bin"), "");
    write_text(root.data("s.bin"), "abcd");
    std::string first = dos_file_stamp("\\QORV\\DATA\\S.BIN");
    EXPECT_NE(first, "");
    EXPECT_EQ(dos_file_stamp("\\qorv\\data\\s.bin"), first);
    write_text(root.data("s.bin"), "abcdef");   // same inode, new size and time
    EXPECT_NE(dos_file_stamp("\\qorv\\data\\s.bin"), first);
}
