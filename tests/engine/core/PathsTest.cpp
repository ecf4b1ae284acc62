#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/ApplicationGlobals.h"
#include "engine/core/FileArchive.h"
#include "engine/core/Paths.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/support/TempFolder.h"

using TestSupport::TempFolder;

namespace {

void touch(const std::string& path, const std::string& text = "x")
{
    std::ofstream(path) << text;
}

} // namespace

TEST(Paths, Shapes)
{
    struct Case {
        std::string in, normal, collapsed, directory;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"a\\\\\\b", "a/b", "a/b", "a"},
        {"a/./b", "a/b", "a/b", "a"},
        {"./a", "a", "a", ""},
        {"././a//.\\b", "a/b", "a/b", "a"},
        {"../data/x", "../data/x", "../data/x", "../data"},
        {"a../b", "a../b", "a../b", "a.."},
        {"/Images/Bg.PNG", "/Images/Bg.PNG", "images/bg.png", "/Images"},
        {".\\Script\\\\Main.LUA", "Script/Main.LUA", "script/main.lua", "Script"},
        {"file", "file", "file", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kb2::normalizePath(c.in), c.normal) << c.in;
        EXPECT_EQ(Kb2::collapsePath(c.in), c.collapsed) << c.in;
        EXPECT_EQ(Kb2::directoryOf(c.in), c.directory) << c.in;
    }
    EXPECT_EQ(Kb2::toNativePath("a\\b/c"), "a/b/c");
}

TEST(Paths, ExtensionsAndStoredNames)
{
    EXPECT_EQ(Kb2::fileExtension("pic.PNG"), "png");
    EXPECT_EQ(Kb2::fileExtension("noext"), "noext");
    EXPECT_EQ(Kb2::fileExtension("x."), "");
    EXPECT_EQ(Kb2::fileExtension(""), "");
    EXPECT_EQ(Kb2::fileExtension("a.tar.GZ"), "gz");

    uint32_t flags = 4;
    EXPECT_EQ(Kb2::resolveFileName(flags, "players/p.plr"), "players/p.plr.!");
    flags = 0;
    EXPECT_EQ(Kb2::resolveFileName(flags, "n.xml"), "n.xml");
    // Flag 1 takes the archive's default flags, and the caller sees them.
    Kb2::FileArchive::setDefaultFlags(6);
    flags = 1;
    EXPECT_EQ(Kb2::resolveFileName(flags, "n.xml"), "n.xml.!");
    EXPECT_EQ(flags, 6u);
    Kb2::FileArchive::setDefaultFlags(0);
    flags = 1;
    EXPECT_EQ(Kb2::resolveFileName(flags, "n.xml"), "n.xml");
    EXPECT_EQ(flags, 0u);
}

TEST(Paths, EscapedFileNames)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a:b", "a#3Ab"},
        {" x", "#20x"},
        {"x ", "x "},
        {"CON", "#43ON"},
        {"con", "con"},
        {"CONSOLE", "CONSOLE"},
        {"LPT1.txt", "#4CPT1.txt"},
        {"CLOCK$", "#43LOCK$"},
        {"\xC3\xA9", "\xC3#A9"},
        {"#", "#23"},
        {"..", "#2E."},
        {"../../etc/passwd", "#2E.#2F..#2Fetc#2Fpasswd"},
        {"a\\b", "a#5Cb"},
        {"tab\there", "tab#09here"},
        {"*+?[]|<>\"", "#2A#2B#3F#5B#5D#7C#3C#3E#22"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kb2::escapeFileName(c.in), c.out) << c.in;
}

TEST(Paths, FilesAndFolders)
{
    TempFolder dir;
    touch(dir / "file.txt");
    EXPECT_TRUE(Kb2::fileExists(dir / "file.txt"));
    EXPECT_TRUE(Kb2::fileExists(dir.path() + "\\FILE.TXT"));
    EXPECT_FALSE(Kb2::fileExists(dir.path()));
    EXPECT_FALSE(Kb2::fileExists(dir / "none"));

    Kb2::createDirectories(dir / "a/b\\c");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    Kb2::createDirectories(dir / "a/b/c"); // already there: nothing happens
    Kb2::createDirectories("");

    FILE* f = Kb2::openFile(dir / "a\\b\\c\\new.xml", "wt");
    ASSERT_NE(f, nullptr);
    std::fputs("<root/>", f);
    std::fclose(f);
    EXPECT_TRUE(Kb2::fileExists(dir / "a/b/c/new.xml"));
    EXPECT_EQ(Kb2::openFile(dir / "missing/x", "rb"), nullptr);

    // Deleting removes files and sub-folders, and never follows links.
    touch(dir / "outside.txt", "keep");
    touch(dir / "a/b/one");
    ASSERT_EQ(::symlink((dir / "outside.txt").c_str(), (dir / "a/b/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "a/b/c/up").c_str()), 0);
    EXPECT_TRUE(Kb2::deleteDirectory(dir / "a"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_TRUE(Kb2::fileExists(dir / "outside.txt"));
    EXPECT_TRUE(Kb2::fileExists(dir / "file.txt"));
    EXPECT_FALSE(Kb2::deleteDirectory(dir / "a"));
    EXPECT_FALSE(Kb2::deleteDirectory("/"));
}

TEST(Paths, ProgramAndCurrentFolder)
{
    std::string module = Kb2::getModuleFileName();
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(Kb2::getModuleDirectory() + "/" + std::filesystem::path(module).filename().string(), module);
    TempFolder dir;
    std::string before = Kb2::getCurrentDirectory();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    EXPECT_EQ(Kb2::getCurrentDirectory(), std::filesystem::canonical(dir.path()).string());
    // A folder longer than 261 units comes back whole, not empty.
    std::filesystem::path deep = std::filesystem::canonical(dir.path());
    for (int i = 0; i < 8; ++i)
        deep /= std::string(40, static_cast<char>('a' + i));
    std::filesystem::create_directories(deep);
    ASSERT_GT(deep.string().size(), 300u);
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    EXPECT_EQ(Kb2::getCurrentDirectory(), deep.string());
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST(Paths, SaveFolderInTheUsersDataFolder)
{
    TempFolder dir;
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("Vellumore: ../5");
    std::string root = Kb2::getSaveRoot();
    EXPECT_EQ(root, dir.path() + "/Brackwater/Games");
    std::string folder = Kb2::getSaveFolder();
    EXPECT_EQ(folder, root + "/Vellumore#3A ..#2F5");
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // Cached: a later change of the environment is not seen.
    setenv("XDG_DATA_HOME", (dir / "elsewhere").c_str(), 1);
    EXPECT_EQ(Kb2::getSaveFolder(), folder);
    EXPECT_EQ(Kb2::getSaveRoot(), root);

    // Files keep their permissions.
    Kb2::resetSaveFolderCache();
    touch(folder + "/f");
    auto before = std::filesystem::status(folder + "/f").permissions();
    EXPECT_TRUE(Kb2::grantEveryoneAccess(folder + "/f"));
    EXPECT_EQ(std::filesystem::status(folder + "/f").permissions(), before);
    Kb2::setApplicationName("<untitled>");
}

// Sets an environment variable for the scope and puts it back afterwards.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentVariable()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

TEST(Paths, SaveFolderBelowALongDataFolder)
{
    // The save folder may lie as deep as the system allows, not within 260
    // characters. Before, such a data folder was refused, and the saves went
    // to a folder relative to the game's data.
    TempFolder dir;
    std::string deep = dir.path();
    while (deep.size() < 300)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    EnvironmentVariable data("XDG_DATA_HOME", deep.c_str());
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("Game");
    CoreTest::CapturedOutput output;
    EXPECT_EQ(Kb2::getSaveFolder(), deep + "/Brackwater/Games/Game");
    EXPECT_TRUE(std::filesystem::is_directory(deep + "/Brackwater/Games/Game"));
    EXPECT_TRUE(output.boxes.empty());
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("<untitled>");
}

TEST(Paths, NoSaveFolderIsToldOnceAndNeverStandsInForOne)
{
    // A data folder where nothing can be made: no save folder (empty, so
    // callers keep nothing), and the player is told once, with where and
    // why. Before, both were empty without a word, and the callers wrote
    // into "players" below the working folder.
    TempFolder dir;
    touch(dir.path() + "/file");
    const std::string blocked = dir.path() + "/file/share";
    EnvironmentVariable data("XDG_DATA_HOME", blocked.c_str());
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("Game");
    {
        CoreTest::CapturedOutput output;
        EXPECT_EQ(Kb2::getSaveRoot(), "");
        EXPECT_EQ(Kb2::getSaveFolder(), "");
        EXPECT_EQ(Kb2::getSaveFolder(), "");
        ASSERT_EQ(output.boxes.size(), 1u);
        EXPECT_EQ(output.boxes[0], "Saved data|The players and scores of this run cannot be kept: the folder for saved "
                                   "games '" + blocked + "/Brackwater/Games' could not be made ('" + dir.path() +
                                   "/file' is a file, not a folder). The game goes on, but no player or score is saved "
                                   "in this run, even if the folder can be made later. Setting XDG_DATA_HOME to a "
                                   "folder you may write to keeps them next time.");
    }

    // The run keeps to what it said: once the way is clear the folder is
    // still not made, so no save of the run writes over saves it never
    // read. Before, the next call made it, and the saves at the end went
    // there.
    std::filesystem::remove(dir.path() + "/file");
    {
        CoreTest::CapturedOutput output;
        EXPECT_EQ(Kb2::getSaveFolder(), "");
        EXPECT_FALSE(std::filesystem::exists(blocked));
        EXPECT_TRUE(output.boxes.empty());
    }
    // The next run finds it.
    Kb2::resetSaveFolderCache();
    {
        CoreTest::CapturedOutput output;
        EXPECT_EQ(Kb2::getSaveFolder(), blocked + "/Brackwater/Games/Game");
        EXPECT_TRUE(output.boxes.empty());
    }

    // A root that is there with no room for the game's own folder.
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("Other");
    touch(blocked + "/Brackwater/Games/Other");
    {
        CoreTest::CapturedOutput output;
        EXPECT_EQ(Kb2::getSaveFolder(), "");
        ASSERT_EQ(output.boxes.size(), 1u);
        EXPECT_NE(output.boxes[0].find("the folder for saved games '" + blocked + "/Brackwater/Games/Other' could not "
                                       "be made ('" + blocked + "/Brackwater/Games/Other' is a file, not a folder)"),
                  std::string::npos)
            << output.boxes[0];
    }
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("<untitled>");
}

TEST(Paths, ADataFolderTooLongForTheGamesFoldersIsToldSo)
{
    // The system takes paths of up to 4095 characters: a data folder longer
    // than that, or one too long to hold the game's own folders, gives no
    // save folder, and the box says why. Before, the first was "no folder
    // for saved games is known (neither XDG_DATA_HOME nor the home folder
    // names one that can be used)" while the settings went under the home
    // folder, and the second told of a folder that "could not be made".
    TempFolder dir;
    std::string deep = dir.path();
    while (4080 - deep.size() > 201)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(4080 - deep.size() - 1, 'e');
    const std::string over = "/" + std::string(5000, 'x');
    const std::string said = "Saved data|The players and scores of this run cannot be kept: the path of the folder for "
                             "saved games ('Brackwater/Games/Game' in the folder XDG_DATA_HOME names) is longer than "
                             "the system takes (4095 characters).";
    for (const std::string& data : {over, deep}) {
        SCOPED_TRACE(data.size());
        EnvironmentVariable variable("XDG_DATA_HOME", data.c_str());
        Kb2::resetSaveFolderCache();
        Kb2::setApplicationName("Game");
        CoreTest::CapturedOutput output;
        EXPECT_EQ(Kb2::getSaveFolder(), "");
        ASSERT_EQ(output.boxes.size(), 1u);
        EXPECT_EQ(output.boxes[0].substr(0, said.size()), said);
        // Nothing is begun that could not be finished.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("<untitled>");
}

TEST(Paths, SaveFolderFollowsACachedRoot)
{
    // The root is cached while the data folder can be had; the game's folder
    // asked for later still lies inside it, never on the shared root itself.
    TempFolder dir;
    EnvironmentVariable data("XDG_DATA_HOME", dir.path().c_str());
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("Game");
    std::string root = Kb2::getSaveRoot();
    ASSERT_EQ(root, dir.path() + "/Brackwater/Games");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    EnvironmentVariable home("HOME", nullptr);
    EXPECT_EQ(Kb2::getSaveFolder(), root + "/Game");
    Kb2::resetSaveFolderCache();
    Kb2::setApplicationName("<untitled>");
}
