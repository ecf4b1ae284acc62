// Starts the real program headless on the repository's data/ folder, as a
// person would run it, and checks that it runs and ends in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "engine/app/PlayerManager.h"
#include "engine/core/ObjectFactory.h"
#include "game/Vellumore5Player.h"
#include "tests/game/GameProgram.h"
#include "tests/game/SaveFolderOf.h"

namespace {

class EndToEndTest : public ::testing::Test {
protected:
    // A copy that runs until the test ends it, while another starts: the
    // frame limit (ten minutes at the display's refresh) only ends a copy
    // that a test left behind.
    static constexpr const char* RUNS_UNTIL_ENDED = "KB2_QUIT_AFTER_FRAMES=36000";

    void SetUp() override { ASSERT_TRUE(program.ready()) << program.program() << " is not built"; }

    // The settings and the save folder of a run that ended normally lie in
    // the test's own folders.
    void expectUserFilesInTheTestsFolders()
    {
        EXPECT_NE(program.registryText().find("shutdowncorrect=sz:true"), std::string::npos)
            << program.registryFile() << ":\n"
            << program.registryText();
        EXPECT_TRUE(std::filesystem::is_directory(program.saveFolder() + "/players")) << program.saveFolder();
    }

    // Whether a process holds a lock on the file (the kernel's list of
    // locks names it by its device and inode number).
    static bool isLocked(const std::string& file)
    {
        struct stat about {};
        if (::stat(file.c_str(), &about) != 0)
            return false;
        const std::string inode = ":" + std::to_string(about.st_ino) + " ";
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
                return true;
        return false;
    }

    // Runs the program once the started copy holds its lock (the kernel
    // lists a lock on the file), then ends that copy. `locked` tells
    // whether the copy held it.
    static GameProgram::Run runWhileHeld(const GameProgram& next, const std::vector<std::string>& settings,
                                         pid_t running, const std::string& lock, bool& locked)
    {
        // The bound only guards against a copy that never takes the lock.
        locked = false;
        for (int i = 0; i < 6000 && !locked; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            locked = isLocked(lock);
        }
        GameProgram::Run run = next.run(settings);
        ::kill(running, SIGTERM);
        int status = 0;
        ::waitpid(running, &status, 0);
        return run;
    }

    // Every file under the folder, by its path inside it, with its bytes.
    static std::map<std::string, std::string> filesUnder(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), folder).string()] =
                    GameProgram::readFile(entry.path().string());
        return files;
    }

    GameProgram program;
};

} // namespace

TEST_F(EndToEndTest, PlaysInputAndClosesFromTheWindowInOrder)
{
    std::string input = program.folder() + "/input.txt";
    // A person moves, clicks, types, scrolls, leaves full screen and closes
    // the window; nothing else ends this run.
    std::ofstream(input) << "0 move 512 384\n"
                            "5 click left 500 400\n"
                            "6 dblclick right 10 10\n"
                            "8 key Left Shift\n"
                            "9 text Grüße\n"
                            "10 wheel -1\n"
                            "12 keydown Left Ctrl\n"
                            "12 key P\n"
                            "13 keyup Left Ctrl\n"
                            "14 key Escape\n"
                            "40 close\n";
    GameProgram::Run result = program.run({"KB2_INPUT_FILE=" + input});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Selected working directory: ../../data"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("No game window"), std::string::npos) << result.output;
    expectUserFilesInTheTestsFolders();
}

TEST_F(EndToEndTest, QuitsAfterTheGivenFrames)
{
    GameProgram::Run result = program.run({"KB2_QUIT_AFTER_FRAMES=20"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    expectUserFilesInTheTestsFolders();

    // The next run reads its settings from there too.
    std::string settings = program.registryText();
    size_t volume = settings.find("soundvolume=sz:0.5\n");
    ASSERT_NE(volume, std::string::npos) << settings;
    settings.replace(volume, 19, "soundvolume=sz:0.25\n");
    std::ofstream(program.registryFile(), std::ios::trunc) << settings;
    result = program.run({"KB2_QUIT_AFTER_FRAMES=5"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(program.registryText().find("soundvolume=sz:0.25"), std::string::npos) << program.registryText();
    EXPECT_NE(program.registryText().find("fullscreen=sz:true"), std::string::npos) << program.registryText();
}

TEST_F(EndToEndTest, SecondCopyEndsWithoutAWindowWhileTheFirstRuns)
{
    // The first copy waits for a close that the test sends by ending it.
    pid_t first = program.start({RUNS_UNTIL_ENDED, "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(first, 0);
    bool locked = false;
    GameProgram::Run second = runWhileHeld(program, {}, first, program.lockFile(), locked);
    ASSERT_TRUE(locked);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("Vellumore5 is running already"), std::string::npos) << second.output;
    // The first copy keeps its settings in the test's registry.
    EXPECT_NE(program.registryText().find("shutdowncorrect="), std::string::npos) << program.registryFile();
}

TEST_F(EndToEndTest, TheShowcaseKeepsApartFromTheGamesPlayersSettingsAndLock)
{
    // One user: the showcase runs with the game's user folders.
    GameProgram showcase{GameProgram::SHOWCASE};
    ASSERT_TRUE(showcase.ready()) << showcase.program() << " is not built";
    std::vector<std::string> settingsOfRun = {
        "HOME=" + program.folder(), "XDG_CONFIG_HOME=" + program.configHome(),
        "XDG_DATA_HOME=" + program.dataHome(), "XDG_RUNTIME_DIR=" + program.lockFolder(),
        "KB2_QUIT_AFTER_FRAMES=45"};
    // The game has run before: Anna's story stands at the last box.
    GameProgram::Run first = program.run({"KB2_QUIT_AFTER_FRAMES=5"});
    ASSERT_EQ(first.status, 0) << first.output;
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        Vellumore5Player* anna = new Vellumore5Player(Kb2::UTF8String("Anna"));
        anna->m_CurrentContainer = Vellumore5Player::LAST_CONTAINER;
        players->addPlayer(anna);
        EXPECT_TRUE(players->save());
        Kb2::PlayerManager::releaseInstance();
    }
    const std::map<std::string, std::string> saved = filesUnder(program.saveFolder());
    ASSERT_EQ(saved.count("players/players.plrs.!"), 1u);
    ASSERT_EQ(saved.count("players/Anna.plr.!"), 1u);
    const std::string settings = program.registryText();

    GameProgram::Run run = showcase.run(settingsOfRun);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Type not found"), std::string::npos) << run.output;
    // The game's files are as the game left them; the showcase's lie in a
    // folder and a key of its own.
    const std::map<std::string, std::string> after = filesUnder(program.saveFolder());
    EXPECT_EQ(after.size(), saved.size());
    for (const auto& file : saved) {
        auto found = after.find(file.first);
        EXPECT_TRUE(found != after.end() && found->second == file.second) << file.first << " changed";
    }
    EXPECT_EQ(program.registryText(), settings);
    EXPECT_NE(showcase.name(), program.name());
    const std::string ownFolder = program.dataHome() + "/Brackwater/Games/" + showcase.name();
    EXPECT_TRUE(std::filesystem::is_directory(ownFolder + "/players")) << ownFolder;
    EXPECT_TRUE(std::filesystem::exists(program.configHome() + "/Software/Brackwater/" + showcase.name() +
                                        "/.registry"));

    // While the showcase runs, the game starts and ends by itself.
    settingsOfRun.back() = RUNS_UNTIL_ENDED;
    settingsOfRun.push_back("ASAN_OPTIONS=detect_leaks=0");
    pid_t running = showcase.start(settingsOfRun);
    ASSERT_GT(running, 0);
    bool locked = false;
    GameProgram::Run game = runWhileHeld(program, {"KB2_QUIT_AFTER_FRAMES=20"}, running,
                                         program.lockFolder() + "/kb2-mutex-" + showcase.name() + ".lock", locked);
    ASSERT_TRUE(locked);
    EXPECT_EQ(game.status, 0) << game.output;
    EXPECT_EQ(game.output.find("running already"), std::string::npos) << game.output;
}
