// The library allocator's block map, the file layer's kinds and read window,
// and the string routines.
#include "tests/support/TempFolder.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh pool over 257 * 16 = 4112 bytes split into 256-byte blocks; the first
// test expects this to give 16 blocks.
class BlockPool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SNDX_Memory_InitPool(&pool, memory.data(), (int)memory.size(), 256)); }
    SNDX_MEMPOOL pool;
    std::vector<unsigned char> memory = std::vector<unsigned char>(257 * 16);
};

// Each allocation carries a 16-byte header, as the sizes show: 1 + 16 fits one block, 241 + 16 =
// 257 needs two, so three blocks are in use. bytesinuse counts only the requested bytes (1 + 241 =
// 242), not headers. At the end, 4096 + 16 = 4112 would need 17 blocks out of 16, so it fails.
TEST_F(BlockPool, BlocksIncludeTheHeader)
{
    ASSERT_EQ(pool.numblocks, 16);
    void* one = SNDX_Memory_Alloc(&pool, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(pool.blocksinuse, 1);
    void* two = SNDX_Memory_Alloc(&pool, 241);  // 257 bytes with the header
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(pool.blocksinuse, 3);
    EXPECT_EQ(pool.bytesinuse, 242);
    SNDX_Memory_Free(&pool, one, __FILE__, __LINE__);
    SNDX_Memory_Free(&pool, two, __FILE__, __LINE__);
    EXPECT_EQ(pool.blocksinuse, 0);
    EXPECT_EQ(pool.peakblocksinuse, 3);
    EXPECT_EQ(SNDX_Memory_Alloc(&pool, 16 * 256), nullptr);  // header makes it 17 blocks
}

// Block counts traced: 100 + 16 = 116 is one block; 600 + 16 = 616 is three; the 200-byte blocker
// is one; 1200 + 16 = 1216 is five. After the move the three old blocks are released, leaving 1 +
// 5.
TEST_F(BlockPool, ReallocGrowsInPlaceOrMovesAndKeepsTheOldBlockWhenNothingFits)
{
    unsigned char* a = (unsigned char*)SNDX_Memory_Calloc(&pool, 100, __FILE__, __LINE__);
    memset(a, 0xAB, 100);
    unsigned char* grown = (unsigned char*)SNDX_Memory_Realloc(&pool, a, 600, __FILE__, __LINE__);
    EXPECT_EQ(grown, a);  // the blocks behind it were free
    EXPECT_EQ(pool.blocksinuse, 3);

    void* blocker = SNDX_Memory_Alloc(&pool, 200);  // sits right behind
    ASSERT_NE(blocker, nullptr);
    unsigned char* moved = (unsigned char*)SNDX_Memory_Realloc(&pool, grown, 1200, __FILE__, __LINE__);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grown);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(moved[i], 0xAB);
    EXPECT_EQ(pool.blocksinuse, 1 + 5);

    // Too big: null, and the old block is still valid and still counted.
    EXPECT_EQ(SNDX_Memory_Realloc(&pool, moved, 16 * 256, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(pool.blocksinuse, 6);
    void* other = SNDX_Memory_Alloc(&pool, 600);
    ASSERT_NE(other, nullptr);
    // The new 600-byte allocation must not overlap the moved block, its 16-byte header included,
    // which shows the failed realloc left that block reserved.
    EXPECT_TRUE((unsigned char*)other + 600 <= moved - 16 || (unsigned char*)other >= moved + 1200);
    EXPECT_EQ(moved[0], 0xAB);
}

// With the C runtime pool, bytesinuse still follows requested sizes through calloc, realloc and
// free. Freeing null comes last so the test checks that it returns.
TEST(CRTPool, HeadersCountBytes)
{
    SNDX_MEMPOOL pool;
    SNDX_Memory_InitCRTPool(&pool);
    void* p = SNDX_Memory_Calloc(&pool, 40, __FILE__, __LINE__);
    EXPECT_EQ(pool.bytesinuse, 40);
    p = SNDX_Memory_Realloc(&pool, p, 80, __FILE__, __LINE__);
    EXPECT_EQ(pool.bytesinuse, 80);
    SNDX_Memory_Free(&pool, p, __FILE__, __LINE__);
    EXPECT_EQ(pool.bytesinuse, 0);
    SNDX_Memory_Free(&pool, nullptr, __FILE__, __LINE__);
}

// The i / 256 term shifts the pattern in each 256-byte run, so equal offsets in different runs
// differ: byte 0 is 0 and byte 256 is 1793 mod 256 = 1. A read from a wrong offset then fails the
// compare.
std::vector<unsigned char> PatternBytes(int n)
{
    std::vector<unsigned char> data((size_t)n);
    for (int i = 0; i < n; i++)
        data[(size_t)i] = (unsigned char)(i * 7 + i / 256);
    return data;
}

// A file of its own in a private folder: tests run in parallel processes.
class DiskFile {
    // Members are built in declaration order, so the folder must be declared before path, whose
    // initializer calls folder.path().
    TestSupport::TempFolder folder{"kb2-file-"};

public:
    explicit DiskFile(const std::vector<unsigned char>& data) : path(folder.path() + "/file.bin")
    {
        FILE* f = fopen(path.c_str(), "wb");
        // If the file cannot be created, nothing is written and the test's later open check fails
        // instead.
        if (!f)
            return;
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    std::string path;
};

// The same window rules hold for every kind.
TEST(FileLayer, ReadWindowOnEveryKind)
{
    const std::vector<unsigned char> data = PatternBytes(5000);
    DiskFile disk(data);
    struct {
        const char* name;
        int kind;
    } kinds[] = {{"disk", SNDX_FILE_DISK}, {"memory", SNDX_FILE_MEMORY}, {"buffered", SNDX_FILE_BUFFERED}};
    for (const auto& k : kinds) {
        // Memory files take the data pointer and the other kinds take a path; length is 5000 for
        // every kind before any window is set.
        const void* source = k.kind == SNDX_FILE_MEMORY ? (const void*)data.data() : (const void*)disk.path.c_str();
        SNDX_FILE* file = SNDX_File_Open(source, k.kind, (int)data.size());
        ASSERT_NE(file, nullptr) << k.name;
        EXPECT_EQ(file->length, 5000) << k.name;
        // The window covers bytes 100 through 199, both inclusive, so seeks and tells are relative
        // to byte 100 and only 100 bytes are readable.
        SNDX_File_SetStart(file, 100);
        SNDX_File_SetEnd(file, 199);
        EXPECT_EQ(SNDX_File_Seek(file, 0, 0), 0) << k.name;
        EXPECT_EQ(SNDX_File_Tell(file), 0) << k.name;
        unsigned char buffer[300];
        EXPECT_EQ(SNDX_File_Read(buffer, 1, 150, file), 100) << k.name;
        EXPECT_EQ(memcmp(buffer, data.data() + 100, 100), 0) << k.name;
        EXPECT_EQ(SNDX_File_Read(buffer, 1, 10, file), 0) << k.name;  // past the window: nothing
        EXPECT_EQ(SNDX_File_Seek(file, -10, 2), 90) << k.name;       // counted from last + 1
        // Read returns bytes: 10 bytes remain, which is two whole 4-byte items, so it returns 8.
        EXPECT_EQ(SNDX_File_Read(buffer, 4, 10, file), 8) << k.name;  // whole items only
        // Origins 0 and 2 count from the window start and from last + 1; any other origin, such as
        // 7, gives -1.
        EXPECT_EQ(SNDX_File_Seek(file, 0, 7), -1) << k.name;
        SNDX_File_Close(file);
    }
}

TEST(FileLayer, MemorySeeksClampAndBufferedReadsCrossBoundaries)
{
    const std::vector<unsigned char> data = PatternBytes(10000);
    SNDX_FILE* memory = SNDX_File_Open(data.data(), SNDX_FILE_MEMORY, 10000);
    // Memory seeks clamp into 0..length, so 20000 lands on 10000 and -50 lands on 0.
    EXPECT_EQ(SNDX_File_Seek(memory, 20000, 0), 10000);
    EXPECT_EQ(SNDX_File_Seek(memory, -50, 0), 0);
    SNDX_File_Close(memory);

    DiskFile disk(data);
    // The buffered kind is opened with length 0 and still reads all 10000 bytes, so here the
    // length passed in is not what bounds the file.
    SNDX_FILE* file = SNDX_File_Open(disk.path.c_str(), SNDX_FILE_BUFFERED, 0);
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> out(10000);
    // Odd sizes across the 2048-byte windows, then a direct read on a boundary.
    struct {
        int at;
        int size;
    } reads[] = {{0, 100}, {100, 2000}, {2100, 3}, {2047, 2}, {4096, 4096}, {4000, 5000}, {9990, 10}, {1, 1}};
    for (const auto& r : reads) {
        SNDX_File_Seek(file, r.at, 0);
        ASSERT_EQ(SNDX_File_Read(out.data(), 1, r.size, file), r.size) << r.at;
        ASSERT_EQ(memcmp(out.data(), data.data() + r.at, (size_t)r.size), 0) << r.at;
        ASSERT_EQ(SNDX_File_Tell(file), r.at + r.size);
    }
    // The last listed read ends at 2, so this sequential read continues from there without a seek.
    EXPECT_EQ(SNDX_File_Read(out.data(), 1, 10, file), 10);
    SNDX_File_Seek(file, 9995, 0);
    // Only 10000 - 9995 = 5 bytes remain, so a short count comes back rather than -1.
    EXPECT_EQ(SNDX_File_Read(out.data(), 1, 10, file), 5);
    SNDX_File_Close(file);
}

// The swap flag reverses the bytes within each item: two 2-byte items turn 1 2 3 4 into 2 1 4 3,
// and one 4-byte item turns 5 6 7 8 into 8 7 6 5.
TEST(FileLayer, SwapFlagReversesItems)
{
    const unsigned char data[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SNDX_FILE* file = SNDX_File_Open(data, SNDX_FILE_MEMORY | SNDX_FILE_SWAP, 8);
    unsigned char out[8];
    EXPECT_EQ(SNDX_File_Read(out, 2, 2, file), 4);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(SNDX_File_Read(out, 4, 1, file), 4);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[3], 5);
    SNDX_File_Seek(file, 0, 0);
    EXPECT_EQ(SNDX_File_ReadWord(file), 0x0102);
    SNDX_File_Close(file);
}

// Opening fails on a null source, a zero-length memory file, a missing path or the user kind
// without callbacks. Reads give -1 on a null file or buffer and 0 on a negative count.
TEST(FileLayer, BadInput)
{
    const unsigned char data[] = {1};
    EXPECT_EQ(SNDX_File_Open(nullptr, SNDX_FILE_DISK, 0), nullptr);
    EXPECT_EQ(SNDX_File_Open(data, SNDX_FILE_MEMORY, 0), nullptr);
    EXPECT_EQ(SNDX_File_Open("/no/such/file", SNDX_FILE_DISK, 0), nullptr);
    EXPECT_EQ(SNDX_File_Open("name", SNDX_FILE_USER, 0), nullptr);  // no callbacks installed
    unsigned char out[4];
    EXPECT_EQ(SNDX_File_Read(out, 1, 1, nullptr), -1);
    SNDX_FILE* file = SNDX_File_Open(data, SNDX_FILE_MEMORY, 1);
    EXPECT_EQ(SNDX_File_Read(nullptr, 1, 1, file), -1);
    EXPECT_EQ(SNDX_File_Read(out, 1, -1, file), 0);
    EXPECT_EQ(SNDX_File_Tell(nullptr), 0);
    SNDX_File_Close(file);
    SNDX_File_Close(nullptr);
}

// The callbacks capture nothing, so the user file's cursor and contents live in these globals.
int g_userPos = 0;
const char g_userData[] = "0123456789";

TEST(FileLayer, UserCallbacks)
{
    SNDX_File_SetUserCallbacks(
        [](const char*) -> void* { return (void*)g_userData; }, [](void*) {},
        [](void* buffer, int size, void*) {
            // Reads clamp to what is left of the 10 bytes: at position 8, a request for 5 returns
            // 2.
            const int n = size < 10 - g_userPos ? size : 10 - g_userPos;
            memcpy(buffer, g_userData + g_userPos, (size_t)n);
            g_userPos += n;
            return n;
        },
        [](void*, int offset, int origin) {
            // SEEK_END counts from 10; every other origin is treated as absolute.
            g_userPos = origin == SEEK_END ? 10 + offset : offset;
            return 0;
        },
        [](void*) { return g_userPos; });
    SNDX_FILE* file = SNDX_File_Open("any", SNDX_FILE_USER, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->length, 10);
    SNDX_File_Seek(file, 4, 0);
    char out[4] = {};
    EXPECT_EQ(SNDX_File_Read(out, 1, 3, file), 3);
    EXPECT_EQ(std::string(out, 3), "456");
    SNDX_File_Close(file);
    // The callbacks are cleared so that no later test in this process inherits them.
    SNDX_File_SetUserCallbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(Strings, Routines)
{
    char buffer[16];
    memset(buffer, 'x', sizeof(buffer));
    // CopyN stops at n and adds no terminator, so byte 2 keeps its 'x'.
    SNDX_String_CopyN(buffer, "abc", 2);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'b');
    EXPECT_EQ(buffer[2], 'x');  // no terminator when n is reached
    memset(buffer, 'x', sizeof(buffer));
    // CopyFit keeps size - 1 characters plus a terminator and leaves bytes past the size
    // untouched.
    SNDX_String_CopyFit(buffer, "abcdef", 4);
    EXPECT_STREQ(buffer, "abc");  // cut to fit the size, terminated
    EXPECT_EQ(buffer[4], 'x');
    SNDX_String_CopyFit(buffer, "z", 4);
    EXPECT_STREQ(buffer, "z");
    SNDX_String_Copy(buffer, "ab");
    SNDX_String_ConcatN(buffer, "cdef", 2);
    EXPECT_STREQ(buffer, "abcd");
    SNDX_String_Concat(buffer, "!");
    EXPECT_STREQ(buffer, "abcd!");
    EXPECT_EQ(SNDX_String_Length(buffer), 5);

    const char* text = "Hello World";
    // An empty needle matches at the start, and a needle longer than the text gives null.
    EXPECT_EQ(SNDX_String_Find(text, ""), text);
    EXPECT_EQ(SNDX_String_Find(text, "World"), text + 6);
    EXPECT_EQ(SNDX_String_Find("ab", "abc"), nullptr);
    EXPECT_EQ(SNDX_String_Find(text, "xyz"), nullptr);
    EXPECT_EQ(SNDX_String_CompareNoCase("RIFF", "riff"), 0);
    EXPECT_LT(SNDX_String_Compare("a", "b"), 0);
    EXPECT_EQ(SNDX_String_CompareN("data1", "data2", 4), 0);
    EXPECT_EQ(SNDX_String_CompareNoCaseN("FMT x", "fmt y", 4), 0);
    EXPECT_STREQ(SNDX_String_SkipSpace(" \t\nx "), "x ");
    EXPECT_EQ(SNDX_Memory_Compare("abc", "abd", 0), 0);
    EXPECT_LT(SNDX_Memory_Compare("abc", "abd", 3), 0);

    char overlap[] = "abcdef";
    // Move handles overlap in both directions: copying "abcd" two places right gives "ababcd", and
    // copying the four bytes from offset 2 back to the start gives "abcdcd".
    SNDX_Memory_Move(overlap + 2, overlap, 4);
    EXPECT_STREQ(overlap, "ababcd");
    SNDX_Memory_Move(overlap, overlap + 2, 4);
    EXPECT_STREQ(overlap, "abcdcd");
}

}  // namespace
