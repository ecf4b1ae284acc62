// Starts the real program headless on the repository's data/ folder, as a
// person would run it, and checks that it runs and ends in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ProgramRun {
    int status = -1; // exit status; -1 when it did not end by itself
    std::string output;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::string(KB2_BINARY_DIR) + "/bin/Vellumore5Main";
        ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";
        std::string pattern = (std::filesystem::temp_directory_path() / "kb2-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Runs the program with the settings; a run that does not end within
    // the guard is stopped and reported as not ended.
    ProgramRun run(const std::vector<std::string>& settings)
    {
        std::string log = folder + "/output.txt";
        pid_t child = ::fork();
        if (child == 0) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("KB2_HEADLESS", "1", 1);
            // A lock folder of its own: a copy that runs elsewhere on the
            // machine does not turn this one away.
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            ::unsetenv("KB2_QUIT_AFTER_FRAMES");
            ::unsetenv("KB2_INPUT_FILE");
            for (const std::string& setting : settings)
                ::putenv(const_cast<char*>(setting.c_str()));
            if (!std::freopen(log.c_str(), "w", stderr) || !std::freopen(log.c_str(), "a", stdout))
                ::_exit(126);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ProgramRun result;
        int status = 0;
        // A guard against a program that never ends, not a measurement.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (status != -1 && WIFEXITED(status))
            result.status = WEXITSTATUS(status);
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        result.output = text.str();
        return result;
    }

    std::string program;
    std::string folder;
};

} // namespace

TEST_F(EndToEndTest, PlaysInputAndClosesFromTheWindowInOrder)
{
    std::string input = folder + "/input.txt";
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
    ProgramRun result = run({"KB2_INPUT_FILE=" + input});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Selected working directory: ../../data"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("No game window"), std::string::npos) << result.output;
}

TEST_F(EndToEndTest, QuitsAfterTheGivenFrames)
{
    ProgramRun result = run({"KB2_QUIT_AFTER_FRAMES=20"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

TEST_F(EndToEndTest, SecondCopyEndsWithoutAWindowWhileTheFirstRuns)
{
    std::string input = folder + "/input.txt";
    std::ofstream(input) << "100000 close\n";
    // The first copy waits for a close that the test sends by ending it.
    pid_t first = ::fork();
    if (first == 0) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("KB2_HEADLESS", "1", 1);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("KB2_QUIT_AFTER_FRAMES", "3000", 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (!std::freopen("/dev/null", "w", stderr))
            ::_exit(126);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the first copy holds its lock.
    std::string lock = folder + "/kb2-mutex-Vellumore5.lock";
    bool locked = false;
    for (int i = 0; i < 500 && !locked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        locked = std::filesystem::exists(lock);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ProgramRun second = run({});
    ::kill(first, SIGTERM);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(locked);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("Vellumore5 is running already"), std::string::npos) << second.output;
}
