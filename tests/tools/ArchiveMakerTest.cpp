// The archive maker's archives and scrambled files, read back through the
// engine's file loading.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/FileArchive.h"
#include "engine/core/FileLoading.h"
#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/SmartPtr.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/tools/ToolTestSupport.h"

namespace {

using ToolTest::quoted;
using ToolTest::runTool;

// The file through the engine's whole-file loader; "<failed>" when it fails.
std::string load(const std::string& path, int32_t flags)
{
    // The buffer is owned by the SmartPtr; loadFile fills it, and its bytes become the returned
    // string.
    Kb2::SmartPtr<Kb2::MemoryBuffer_t<unsigned char>> buffer(new Kb2::MemoryBuffer_t<unsigned char>());
    if (!Kb2::loadFile(path, *buffer, flags))
        return "<failed>";
    return std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size());
}

} // namespace

// Packs a folder with the tool, scrambling the .jpg files and skipping the script folder. It then
// scrambles readme.txt on disk and checks each file through the archive and from the disk.
TEST(ArchiveMakerTest, PackedMembersAndScrambledFilesReadBackAsTheyWere)
{
    CoreTest::TempFolder folder;
    // The length is given so that the leading zero byte and the high bytes stay in the string.
    const std::string binary("\x00\xFF\x10 binary \x80\x7F", 14);
    std::filesystem::create_directories(folder / "data/images");
    std::filesystem::create_directories(folder / "data/script");
    CoreTest::writeBytes(folder / "data/readme.txt", "plain text");
    CoreTest::writeBytes(folder / "data/images/photo.jpg", binary);
    CoreTest::writeBytes(folder / "data/script/start.lua", "print('left out')");
    ASSERT_EQ(runTool("archivemaker", "pack " + quoted(folder / "data") + " " + quoted(folder / "data.dat") +
                                          " --scramble 'images/*.jpg' --skip 'script/*'"),
              0);
    ASSERT_EQ(runTool("archivemaker", "scramble " + quoted(folder / "data/readme.txt")), 0);

    // The archive is opened by a relative name, so the working folder has to change first. Paths
    // in the archive are relative to the packed data folder.
    CoreTest::WorkingFolder inFolder(folder.path());
    Kb2::FileArchive::createInstance("data.dat", 0);
    struct Case {
        const char* path;
        int32_t flags;
        std::string expected;
    } cases[] = {
        {"readme.txt", Kb2::LOAD_FROM_ARCHIVE, "plain text"},
        {"images/photo.jpg", Kb2::LOAD_FROM_ARCHIVE | Kb2::LOAD_SCRAMBLED, binary},
        // Stored scrambled only, and the skipped folder not at all.
        {"images/photo.jpg", Kb2::LOAD_FROM_ARCHIVE, "<failed>"},
        {"script/start.lua", Kb2::LOAD_FROM_ARCHIVE, "<failed>"},
        // The scrambled copy next to the file on the disk.
        {"data/readme.txt", Kb2::LOAD_SCRAMBLED, "plain text"},
    };
    // Each case's flags decide whether the loader looks in the archive and whether it unscrambles.
    // Failing cases compare equal to "<failed>".
    for (const Case& c : cases)
        EXPECT_EQ(load(c.path, c.flags), c.expected) << c.path << " flags " << c.flags;
    // The scramble command leaves its scrambled copy under the name with ".!" added, and that
    // copy's bytes must not be the plain text.
    EXPECT_NE(CoreTest::readBytes(folder / "data/readme.txt.!"), "plain text") << "the copy is scrambled";
    // The archive instance and the default flags are shared by the whole program, so they are
    // reset for the tests that follow.
    Kb2::FileArchive::releaseInstance();
    Kb2::FileArchive::setDefaultFlags(0);
}
