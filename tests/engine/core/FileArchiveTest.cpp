/*
 * Exercises the whole-file loader and the zip archive behind it. Loading tests mount an archive as
 * the shared instance through ArchiveInstance, which creates it on construction and releases it on
 * destruction. They then read through loadFile, whose flags choose between the disk and the
 * archive, and between the plain name and its scrambled ".!" copy. Other tests drive a FileArchive
 * object directly: readability checks with their messages, walking and reading members, and reads
 * from two threads at once. The scrambling table and its self-inverse rule close the file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SmartPtr.h"
#include "tests/engine/core/CoreTestSupport.h"

using CoreTest::Members;
using CoreTest::scrambled;
using CoreTest::TempFolder;
using CoreTest::WorkingFolder;

namespace {

typedef Kb2::MemoryBuffer_t<unsigned char> Buffer;

// Copies the buffer's bytes into a string whose size comes from the buffer, so embedded zeros are
// kept.
std::string text(const Buffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

// Loads through the whole-file loader; "<failed>" when it fails.
std::string load(const std::string& path, int32_t flags)
{
    Kb2::SmartPtr<Buffer> buffer(new Buffer());
    return Kb2::loadFile(path, *buffer, flags) ? text(*buffer) : "<failed>";
}

// Patches a little-endian 32-bit field at every record with the signature.
void patchField(std::string& zip, uint32_t signature, std::size_t offset, uint32_t value)
{
    // Scans every byte offset, so each matching record is patched; the bound keeps the 4-byte
    // write inside the string when the field lies past the signature.
    for (std::size_t i = 0; i + offset + 4 <= zip.size(); ++i) {
        uint32_t found;
        std::memcpy(&found, zip.data() + i, 4);
        if (found == signature)
            std::memcpy(&zip[i + offset], &value, 4);
    }
}

// Makes the archive the shared instance for the scope; its release also resets the default flags
// to 0.
struct ArchiveInstance {
    ArchiveInstance(const std::string& name, int32_t flags) { Kb2::FileArchive::createInstance(name, flags); }
    ~ArchiveInstance() { Kb2::FileArchive::releaseInstance(); }
};

} // namespace

TEST(FileArchiveTest, FlagsChooseTheSource)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    CoreTest::writeBytes("plain.txt", "disk plain");
    CoreTest::writeBytes("secret.txt.!", scrambled("disk scrambled"));
    ASSERT_TRUE(CoreTest::writeZip("pack.zip", {{"plain.txt", "member plain"},
                                                {"secret.txt.!", scrambled("member scrambled")},
                                                {"Images/A.png", "member image"}}));
    ArchiveInstance archive("pack.zip", 0);

    // Flag 2 reads the archive member instead of the disk file, flag 4 reads the name with ".!"
    // added and descrambles it, and 6 combines both.
    struct Case {
        const char* path;
        int32_t flags;
        const char* expected;
    } cases[] = {
        {"plain.txt", 0, "disk plain"},
        {"plain.txt", 2, "member plain"},
        {"secret.txt", 4, "disk scrambled"},
        {"secret.txt", 6, "member scrambled"},
        {".\\plain.txt", 2, "member plain"},          // separators are normalised
        {"images/a.png", 2, "member image"},          // member names ignore case
        {"missing.txt", 2, "<failed>"},              // no fallback to the disk
        {"missing.txt", 0, "<failed>"},
        {"plain.txt", 4, "<failed>"},                // no "plain.txt.!"
        {"plain.txt", 1, "disk plain"},              // defaults are 0 here
    };
    for (const Case& c : cases)
        EXPECT_EQ(load(c.path, c.flags), c.expected) << c.path << " flags " << c.flags;

    // Flag 1 takes the archive's default flags, so once they are 6 it reads the scrambled member.
    Kb2::FileArchive::setDefaultFlags(6);
    EXPECT_EQ(load("secret.txt", 1), "member scrambled");
}

TEST(FileArchiveTest, DataDatIsMountedWhenNoArchiveIsNamed)
{
    TempFolder folder;
    WorkingFolder cwd(folder.path());
    CoreTest::writeBytes("level.xml", "from disk");
    {
        // With no name and no data.dat file, the defaults stay at the given 0 and loads come from
        // the disk.
        ArchiveInstance archive("", 0);
        EXPECT_EQ(Kb2::FileArchive::getDefaultFlags(), 0);
        EXPECT_EQ(load("level.xml", 1), "from disk");
    }
    ASSERT_TRUE(CoreTest::writeZip("data.dat", {{"level.xml", "from archive"}}));
    {
        // With data.dat present, an empty name mounts it and the given flags 4 become 6, the
        // archive bit being added.
        ArchiveInstance archive("", 4);
        EXPECT_EQ(Kb2::FileArchive::getInstance()->getArchiveName(), "data.dat");
        EXPECT_EQ(Kb2::FileArchive::getDefaultFlags(), 6);
        Kb2::FileArchive::setDefaultFlags(2);
        EXPECT_EQ(load("level.xml", 1), "from archive");
    }
    // A named archive is used as given, and the archive's end resets the defaults.
    EXPECT_EQ(Kb2::FileArchive::getDefaultFlags(), 0);
    {
        ArchiveInstance archive("other.zip", 0);
        EXPECT_EQ(Kb2::FileArchive::getDefaultFlags(), 0);
    }
    // Flag 2 without an archive fails like a missing member.
    EXPECT_EQ(load("level.xml", 2), "<failed>");
}

// An empty file and a missing one both fail, with or without flag 4 (which looks for the absent
// empty.bin.!), and the buffer keeps its earlier three bytes.
TEST(FileArchiveTest, FailedLoadsLeaveTheBufferAlone)
{
    TempFolder folder;
    CoreTest::writeBytes(folder / "empty.bin", "");
    Kb2::SmartPtr<Buffer> buffer(new Buffer());
    ASSERT_TRUE(buffer->allocate(3));
    std::memcpy(buffer->data(), "abc", 3);
    EXPECT_FALSE(Kb2::loadFile(folder / "empty.bin", *buffer, 0));
    EXPECT_FALSE(Kb2::loadFile(folder / "empty.bin", *buffer, 4));
    EXPECT_FALSE(Kb2::loadFile(folder / "absent.bin", *buffer, 0));
    EXPECT_EQ(text(*buffer), "abc");
}

TEST(FileArchiveTest, BadArchivesFail)
{
    TempFolder folder;
    const std::string content = "a member whose bytes are stored as they are";
    // Method 0 stores the member uncompressed, so its text can be found in the archive bytes and
    // altered in place.
    ASSERT_TRUE(CoreTest::writeZip(folder / "good.zip", {{"m.txt", content}}, 0));
    const std::string good = CoreTest::readBytes(folder / "good.zip");

    std::string truncated = good.substr(0, good.size() / 2);
    std::string garbage(300, '\x5A');
    std::string badCrc = good;
    // Flipping one bit of the stored content keeps the archive's layout readable but breaks the
    // member's checksum.
    badCrc[badCrc.find(content) + 3] ^= 0x01;
    // Declares a member far larger than the loader accepts.
    std::string huge = good;
    // 0x04034b50 and 0x02014b50 are the signatures of the zip local header and central directory
    // record. Offsets 22 and 24 are their uncompressed-size fields, so both records claim nearly 2
    // GiB.
    patchField(huge, 0x04034b50, 22, 0x7FFFFFF0u);
    patchField(huge, 0x02014b50, 24, 0x7FFFFFF0u);

    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {{"truncated", truncated}, {"garbage", garbage}, {"crc", badCrc}, {"huge", huge}, {"empty", ""}};
    for (const Case& c : cases) {
        CoreTest::writeBytes(folder / "bad.zip", c.bytes);
        // Default flags 2 make each flag-1 load read only the damaged archive.
        ArchiveInstance archive(folder / "bad.zip", 2);
        EXPECT_EQ(load("m.txt", 1), "<failed>") << c.label;
        // The archive stays usable for the next lookup.
        EXPECT_EQ(load("m.txt", 1), "<failed>") << c.label;
    }

    // Intact bytes at the same path load again, so each failure came from the bytes alone.
    CoreTest::writeBytes(folder / "bad.zip", good);
    ArchiveInstance archive(folder / "bad.zip", 2);
    EXPECT_EQ(load("m.txt", 1), content);
}

TEST(FileArchiveTest, AnArchiveThatDoesNotOpenSaysWhy)
{
    TempFolder folder;
    ASSERT_TRUE(CoreTest::writeZip(folder / "good.zip", {{"m.txt", "the member"}}, 0));
    const std::string good = CoreTest::readBytes(folder / "good.zip");
    struct Case {
        const char* label;
        const char* bytes; // null: no file
        std::size_t size;
        std::string problem;
    } cases[] = {
        {"a zip archive", good.data(), good.size(), ""},
        {"cut in half", good.data(), good.size() / 2,
         "it is a zip archive that is cut short or damaged (its list of members cannot be read)"},
        {"without its list of members", good.data(), good.find("PK\x01\x02"),
         "it is a zip archive that is cut short or damaged (its list of members cannot be read)"},
        {"not a zip archive", "<?xml version=\"1.0\"?><root/>", 26, "it is not a zip archive"},
        {"shorter than a signature", "PK", 2, "it is not a zip archive"},
        {"empty", "", 0, "it is empty"},
        {"not there", nullptr, 0, "it is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder / (std::string(c.label) + ".dat");
        if (c.bytes)
            CoreTest::writeBytes(path, std::string(c.bytes, c.size));
        Kb2::SmartPtr<Kb2::FileArchive> archive(new Kb2::FileArchive(path));
        std::string problem = "left over";
        // checkReadable returns true only when there is no problem, and on success it clears the
        // text, so "left over" must become "".
        EXPECT_EQ(archive->checkReadable(problem), c.problem.empty());
        EXPECT_EQ(problem, c.problem);
        // The check leaves the archive as it found it: closed.
        EXPECT_FALSE(archive->isOpen());
    }
}

TEST(FileArchiveTest, AnArchiveWithoutANameIsCheckedAsTheDefaultOne)
{
    // Flag 2 without a name: the reads would look in "data.dat", so that is
    // what the check tells of. Before, a folder of that name was said to be
    // "not there", the words for the folder never shown.
    TempFolder folder;
    WorkingFolder working(folder.path());
    // An empty name is checked as DEFAULT_NAME in the working folder, here the temporary folder; a
    // directory with that name gets its own wording.
    Kb2::SmartPtr<Kb2::FileArchive> archive(new Kb2::FileArchive(""));
    std::string problem;
    EXPECT_FALSE(archive->checkReadable(problem));
    EXPECT_EQ(problem, "it is not there");
    std::filesystem::create_directories(folder / Kb2::FileArchive::DEFAULT_NAME);
    EXPECT_FALSE(archive->checkReadable(problem));
    EXPECT_EQ(problem, "it is not there (a folder has its name)");
}

TEST(FileArchiveTest, MembersCanBeWalked)
{
    TempFolder folder;
    ASSERT_TRUE(CoreTest::writeZip(folder / "walk.zip", {{"a", "1"}, {"b/c", "22"}}));
    Kb2::SmartPtr<Kb2::FileArchive> archive(new Kb2::FileArchive(folder / "walk.zip"));
    std::set<std::string> names;
    // Entry order is not relied on, so the names go into a set; each is joined with its
    // uncompressed size, which is 2 for "b/c".
    for (bool more = archive->firstEntry(); more; more = archive->nextEntry())
        names.insert(archive->getEntryName() + "=" + std::to_string(archive->getEntryInfo().uncompressed_size));
    EXPECT_EQ(names, (std::set<std::string>{"a=1", "b/c=2"}));

    // "B\\C" finds the member "b/c": the lookup ignores case and treats a backslash as a
    // separator.
    ASSERT_TRUE(archive->locateAndOpen("B\\C"));
    EXPECT_EQ(archive->readByte(), '2');
    EXPECT_FALSE(archive->eof());
    EXPECT_EQ(archive->readByte(), '2');
    // eof turns true only after the second and last byte of "22" has been read.
    EXPECT_TRUE(archive->eof());
    EXPECT_TRUE(archive->closeEntry());
    archive->close();
    EXPECT_FALSE(archive->isOpen());

    // An archive that cannot be opened does not count as open.
    archive->setArchiveName(folder / "nothing.zip");
    EXPECT_FALSE(archive->locate("a"));
    EXPECT_FALSE(archive->isOpen());
}

TEST(FileArchiveTest, ConcurrentLoadsDoNotMix)
{
    TempFolder folder;
    std::string one(20000, '1'), two(30000, '2');
    ASSERT_TRUE(CoreTest::writeZip(folder / "pair.zip", {{"one", one}, {"two", two}}));
    // Both threads read through the same shared archive with default flag 2, and each checks that
    // it gets only its own member. The counter is atomic because both threads raise it.
    ArchiveInstance archive(folder / "pair.zip", 2);
    std::atomic<int> wrong{0};
    auto reader = [&](const char* name, const std::string& expected) {
        for (int i = 0; i < 60; ++i) {
            if (load(name, 1) != expected)
                ++wrong;
        }
    };
    std::thread first(reader, "one", one);
    std::thread second(reader, "two", two);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ScramblingTest, TableAndBufferRules)
{
    const uint8_t* table = Kb2::getScramblingTable();
    std::set<int> values(table, table + 256);
    EXPECT_EQ(values.size(), 256u);  // a permutation of 0..255
    // Saved files depend on the table: it must never change.
    uint32_t hash = 2166136261u;
    for (int i = 0; i < 256; ++i)
        hash = (hash ^ table[i]) * 16777619u;
    EXPECT_EQ(hash, 0xFBF1C23Bu);

    std::string data;
    for (int i = 0; i < 700; ++i)
        data += static_cast<char>(i * 7);
    std::string once = scrambled(data);
    EXPECT_NE(once, data);
    // Each scrambled byte keeps the top bit of the original byte.
    for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(once[i] & 0x80, data[i] & 0x80) << i;
    EXPECT_EQ(scrambled(once), data);
}
