// Starts the real program headless on the repository's data/ folder, as a
// person would run it, and checks that it runs and ends in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/game/GameProgram.h"

namespace {

class EndToEndTest : public ::testing::Test {
protected:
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
    pid_t first = program.start({"KB2_QUIT_AFTER_FRAMES=3000", "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(first, 0);
    // Wait until the first copy holds its lock: the kernel lists a lock on
    // the file (the bound only guards against a copy that never takes it).
    std::string lock = program.lockFolder() + "/kb2-mutex-Vellumore5.lock";
    bool locked = false;
    for (int i = 0; i < 6000 && !locked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        locked = isLocked(lock);
    }
    GameProgram::Run second = program.run();
    ::kill(first, SIGTERM);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(locked);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("Vellumore5 is running already"), std::string::npos) << second.output;
    // The first copy keeps its settings in the test's registry.
    EXPECT_NE(program.registryText().find("shutdowncorrect="), std::string::npos) << program.registryFile();
}
