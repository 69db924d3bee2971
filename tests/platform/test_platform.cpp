#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dos_file.h"
#include "dos_mem.h"
#include "dos_path.h"
#include "dos_sys.h"
#include "testkit.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Items written in one go end the file as the same items written one a
// call: for every failing call (and persistent failures from it on) the
// same bytes are kept, the same count of calls made and the items before
// the failure reported; unarmed, every item counts as one call.
TEST(Inject, ItemsInOneGoFailLikeItemsOneByOne)
{
    const std::string bytes = "abcdefghijkl";   // items of 1, 3, 4 bytes, then again
    const std::size_t sizes[] = {1, 3, 4};
    const std::size_t items = 5;                     // 1 + 3 + 4 + 1 + 3 = 12 bytes
    for (bool persist : {false, true})
        for (long n = 0; n <= 7; ++n) {
            SCOPED_TRACE(std::to_string(n) + (persist ? " on" : ""));
            DosRoot root;
            DosFile* f = dos_fopen("\\qorv\\data\\one.bin", "wb");
            inject_write_fail(n, persist);
            const long calls0 = write_calls();
            std::size_t at = 0, good = 0;
            for (std::size_t i = 0; i < items; at += sizes[i % 3], ++i) {
                if (dos_fwrite(bytes.data() + at, sizes[i % 3], 1, f) != 1) break;
                ++good;
            }
            const long calls_one = write_calls() - calls0;
            dos_fclose(f);
            f = dos_fopen("\\qorv\\data\\all.bin", "wb");
            inject_write_fail(n, persist);
            const long calls1 = write_calls();
            EXPECT_EQ(dos_fwrite_each(bytes.data(), sizes, 3, items, f), good);
            EXPECT_EQ(write_calls() - calls1, calls_one);
            dos_fclose(f);
            inject_write_fail(0);
            EXPECT_EQ(read_text(root.data("all.bin")), read_text(root.data("one.bin")));
            const std::size_t kept[] = {12, 0, 1, 4, 8, 9, 12, 12};   // by n
            EXPECT_EQ(read_text(root.data("one.bin")), bytes.substr(0, kept[n]));
        }
}

// The small-block pool: every block comes zero-filled whatever its size
// and whatever was written into the block it reuses, blocks taken before
// the pool was on go back to the host heap, blocks of the pool and of the
// host heap may be freed on another thread than the one that took them,
// slabs emptied and used again come back cleared, and injection fails the
// same call.
TEST(Pool, BlocksComeZeroedAndGoBackFromAnyThread)
{
    void* before = dos_alloc(40);
    ASSERT_NE(before, nullptr);
    dos_pool_small_blocks();
    auto zeroed = [](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            if (b[i]) return false;
        return true;
    };
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 32u, 48u, 63u, 64u, 65u, 300u}) {
        for (int round = 0; round < 3; ++round) {
            void* p = dos_alloc(size);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(zeroed(p, size)) << size;
            std::memset(p, 0xA5, size ? size : 1);
            dos_free(p);
        }
    }
    dos_free(before);
    dos_free(nullptr);

    // Blocks taken on one thread and freed on another, while both go on.
    std::vector<std::vector<void*>> handed(4);
    std::atomic<int> dirty{0};
    auto work = [&](int t) {
        if (t % 2 == 0) dos_pool_small_blocks();   // the others take from the host heap
        std::vector<void*> mine;
        for (int i = 0; i < 20000; ++i) {
            std::size_t size = 1 + static_cast<std::size_t>((i * 7 + t * 13) % 80);
            auto* p = static_cast<unsigned char*>(dos_alloc(size));
            if (!p || !zeroed(p, size)) ++dirty;
            if (p) std::memset(p, 0x5A, size);
            mine.push_back(p);
            if (mine.size() > 64) {
                dos_free(mine.front());
                mine.erase(mine.begin());
            }
        }
        handed[static_cast<std::size_t>(t)] = mine;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
    for (auto& th : threads) th.join();
    std::thread freer([&] {
        for (auto& v : handed)
            for (void* p : v) dos_free(p);
    });
    freer.join();
    EXPECT_EQ(dirty.load(), 0);

    // Waves of blocks (several slabs' worth) dirtied and freed, half of
    // them on another thread, then taken again: a slab used again comes
    // back zero-filled, also in the arena of a thread that has ended.
    auto wave = [&](bool half_elsewhere) {
        std::vector<void*> blocks;
        for (int i = 0; i < 40000; ++i) {
            std::size_t size = 8 + static_cast<std::size_t>(i % 57);
            auto* p = static_cast<unsigned char*>(dos_alloc(size));
            if (!p || !zeroed(p, size)) ++dirty;
            if (p) std::memset(p, 0xC3, size);
            blocks.push_back(p);
        }
        std::vector<void*> other(blocks.begin(), blocks.begin() + (half_elsewhere ? 20000 : 0));
        std::thread t([&] {
            for (void* p : other) dos_free(p);
        });
        t.join();
        for (std::size_t i = other.size(); i < blocks.size(); ++i) dos_free(blocks[i]);
    };
    for (int round = 0; round < 3; ++round) wave(round % 2 == 1);
    for (int round = 0; round < 2; ++round) {
        std::thread t([&] {
            dos_pool_small_blocks();
            wave(true);
            wave(false);
        });
        t.join();
    }
    EXPECT_EQ(dirty.load(), 0);

    inject_alloc_fail(2);
    void* a = dos_alloc(24);
    void* b = dos_alloc(24);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    inject_alloc_fail(0);
    dos_free(a);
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

namespace {
void break_seen(int) { _exit(7); }
} // namespace

// A Ctrl-C while the break is held waits for the last hold to go, then ends
// the program as any Ctrl-C does; one that reaches a worker thread that
// called dos_break_elsewhere goes to the program's thread instead.
TEST(Break, HeldUntilLetGoAndKeptOffWorkers)
{
    for (int worker : {0, 1}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            dos_on_break(break_seen);
            dos_hold_break(true);
            dos_hold_break(true);
            if (worker) {
                std::thread t([] {
                    dos_break_elsewhere();
                    ::kill(::getpid(), SIGINT);
                });
                t.join();
            } else {
                ::raise(SIGINT);
            }
            (void)!::write(fds[1], "a", 1);   // still running: the break waits
            dos_hold_break(false);
            (void)!::write(fds[1], "b", 1);   // one hold is left
            dos_hold_break(false);
            (void)!::write(fds[1], "c", 1);   // not reached
            _exit(0);
        }
        ::close(fds[1]);
        char got[8] = {0};
        std::size_t n = 0;
        for (ssize_t r; n < sizeof got - 1 && (r = ::read(fds[0], got + n, sizeof got - 1 - n)) > 0;) n += static_cast<std::size_t>(r);
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_STREQ(got, "ab") << "worker " << worker;
        ASSERT_TRUE(WIFEXITED(status)) << "worker " << worker;
        EXPECT_EQ(WEXITSTATUS(status), 7) << "worker " << worker;
    }
}

// The handle count is raised towards what is asked, up to the host's hard
// limit, and never lowered; a copy of the process tries it, since a hard
// limit once lowered cannot be raised again.
TEST(DosFiles, HandleCountIsRaisedWithinTheHardLimit)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto soft = [] {
            rlimit l{};
            ::getrlimit(RLIMIT_NOFILE, &l);
            return static_cast<long>(l.rlim_cur);
        };
        rlimit l{};
        if (::getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_max < 2000) ::_exit(0);   // nothing to raise
        l.rlim_cur = 100;
        if (::setrlimit(RLIMIT_NOFILE, &l) != 0) ::_exit(10);
        if (!dos_set_handle_count(1000) || soft() < 1000) ::_exit(11);
        l.rlim_cur = l.rlim_max = 300;
        if (::setrlimit(RLIMIT_NOFILE, &l) != 0) ::_exit(12);
        if (dos_set_handle_count(1000) || soft() != 300) ::_exit(13);   // as high as it could go
        if (!dos_set_handle_count(50) || soft() != 300) ::_exit(14);    // never lowered
        // Opens up to the limit work, and the next one fails as before.
        std::vector<DosFile*> open;
        DosRoot root;
        for (int i = 0; i < 400; ++i) {
            DosFile* f = dos_fopen("\\h" + std::to_string(i) + ".txt", "w");
            if (!f) break;
            open.push_back(f);
        }
        if (open.size() < 250 || open.size() >= 300) ::_exit(15);
        for (DosFile* f : open) dos_fclose(f);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
