// Paths taken as written: what a path names (no case-insensitive look-up, a
// link reported as a link), links removed without their targets, and files
// moved only to names nothing holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/kernel32/ExactPaths.h"
#include "platform/kernel32/kernel32.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"

using kb2layer::PathKind;
using TestSupport::readFileBytes;
using TestSupport::TempFolder;
using TestSupport::writeFileBytes;

namespace {

namespace fs = std::filesystem;

// A folder holding one of each kind of entry.
class ExactPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.path().empty());
        writeFileBytes(folder / "file", "what the file holds");
        fs::create_directory(folder / "folder");
        writeFileBytes(folder / "folder/inside", "kept");
        fs::create_symlink(folder / "file", folder / "link_to_file");
        fs::create_directory_symlink(folder / "folder", folder / "link_to_folder");
        fs::create_symlink(folder / "nowhere", folder / "dangling");
        ASSERT_EQ(0, ::mkfifo((folder / "pipe").c_str(), 0600));
    }

    TempFolder folder{"kb2-exact-"};
};

TEST_F(ExactPaths, TellWhatAPathNamesWithItsExactCase)
{
    struct Case {
        const char* name;
        PathKind kind;
    };
    const Case cases[] = {
        {"file", PathKind::FILE},
        {"folder", PathKind::FOLDER},
        {"folder/inside", PathKind::FILE},
        {"link_to_file", PathKind::LINK},
        {"link_to_folder", PathKind::LINK},
        {"dangling", PathKind::LINK},
        {"pipe", PathKind::FILE},
        {"missing", PathKind::NOTHING},
        // Another case is another name, although the layer's own file
        // functions would find these.
        {"File", PathKind::NOTHING},
        {"FOLDER", PathKind::NOTHING},
        {"folder/Inside", PathKind::NOTHING},
        // A file is no folder to look in.
        {"file/inside", PathKind::NOTHING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, kb2layer::exactPathKind(folder / c.name)) << c.name;
    EXPECT_EQ(PathKind::NOTHING, kb2layer::exactPathKind(""));
    // The case-insensitive look-up is the layer's files' own.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder / "File").c_str()));
}

TEST_F(ExactPaths, RemoveOnlyALinkAndNeverWhatItPointsTo)
{
    for (const char* link : {"link_to_file", "link_to_folder", "dangling"}) {
        EXPECT_TRUE(kb2layer::removeLink(folder / link)) << link;
        EXPECT_EQ(PathKind::NOTHING, kb2layer::exactPathKind(folder / link)) << link;
    }
    EXPECT_EQ("what the file holds", readFileBytes(folder / "file"));
    EXPECT_EQ("kept", readFileBytes(folder / "folder/inside"));

    // Whatever is not a link stays, and says why.
    struct Case {
        std::string path;
        int error;
        PathKind kind;
    };
    const Case cases[] = {
        {folder / "file", EINVAL, PathKind::FILE},
        {folder / "folder", EINVAL, PathKind::FOLDER},
        {folder / "pipe", EINVAL, PathKind::FILE},
        {folder / "missing", ENOENT, PathKind::NOTHING},
        {"", ENOENT, PathKind::NOTHING},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(kb2layer::removeLink(c.path)) << c.path;
        EXPECT_EQ(c.error, errno) << c.path;
        EXPECT_EQ(c.kind, kb2layer::exactPathKind(c.path)) << c.path;
    }
    EXPECT_EQ("what the file holds", readFileBytes(folder / "file"));
    EXPECT_EQ("kept", readFileBytes(folder / "folder/inside"));
}

TEST_F(ExactPaths, MoveAFileToAFreeName)
{
    EXPECT_TRUE(kb2layer::moveToFreeName(folder / "file", folder / "file.kept"));
    EXPECT_EQ(PathKind::NOTHING, kb2layer::exactPathKind(folder / "file"));
    EXPECT_EQ("what the file holds", readFileBytes(folder / "file.kept"));

    // A name taken in another case only is free.
    writeFileBytes(folder / "other", "other");
    EXPECT_TRUE(kb2layer::moveToFreeName(folder / "other", folder / "FILE.KEPT"));
    EXPECT_EQ("other", readFileBytes(folder / "FILE.KEPT"));
    EXPECT_EQ("what the file holds", readFileBytes(folder / "file.kept"));
}

TEST_F(ExactPaths, NeverMoveAFileOverANameThatIsTaken)
{
    writeFileBytes(folder / "taken", "already there");
    for (const char* name : {"taken", "folder", "link_to_file", "link_to_folder", "dangling", "pipe"}) {
        errno = 0;
        EXPECT_FALSE(kb2layer::moveToFreeName(folder / "file", folder / name)) << name;
        EXPECT_EQ(EEXIST, errno) << name;
    }
    EXPECT_EQ("what the file holds", readFileBytes(folder / "file"));
    EXPECT_EQ("already there", readFileBytes(folder / "taken"));
    EXPECT_EQ("kept", readFileBytes(folder / "folder/inside"));
    EXPECT_EQ(PathKind::LINK, kb2layer::exactPathKind(folder / "dangling"));
    EXPECT_EQ(PathKind::NOTHING, kb2layer::exactPathKind(folder / "nowhere"));
}

TEST_F(ExactPaths, SayWhyAFileCouldNotBeMoved)
{
    // Nothing to move.
    errno = 0;
    EXPECT_FALSE(kb2layer::moveToFreeName(folder / "missing", folder / "missing.kept"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(PathKind::NOTHING, kb2layer::exactPathKind(folder / "missing.kept"));
    // No folder to move it into.
    errno = 0;
    EXPECT_FALSE(kb2layer::moveToFreeName(folder / "file", folder / "no_folder/file"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ("what the file holds", readFileBytes(folder / "file"));
}

TEST_F(ExactPaths, MoveWhatCannotBeHardLinkedByRenamingItToAFreeName)
{
    // A folder has no hard links, as no file has on some file systems: it
    // is moved by the rename, and only to a free name.
    writeFileBytes(folder / "taken", "already there");
    errno = 0;
    EXPECT_FALSE(kb2layer::moveToFreeName(folder / "folder", folder / "taken"));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("already there", readFileBytes(folder / "taken"));
    EXPECT_EQ("kept", readFileBytes(folder / "folder/inside"));

    EXPECT_TRUE(kb2layer::moveToFreeName(folder / "folder", folder / "folder.kept"));
    EXPECT_EQ(PathKind::NOTHING, kb2layer::exactPathKind(folder / "folder"));
    EXPECT_EQ("kept", readFileBytes(folder / "folder.kept/inside"));
}

} // namespace
