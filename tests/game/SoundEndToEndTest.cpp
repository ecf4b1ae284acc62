// Runs the real program headless on the repository's data/ folder with
// SDL2's "disk" audio driver, which writes what the program plays to a file,
// and checks that the showcase's music is heard.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class SoundEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = std::string(KB2_BINARY_DIR) + "/bin/Vellumore5Main";
        ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";
        std::string pattern = (std::filesystem::temp_directory_path() / "kb2-sound-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Runs the program for that many frames; its exit status (-1 when it
    // had to be stopped) and what it wrote to its output.
    int run(int frames, const std::string& audioFile, std::string& output)
    {
        const std::string log = folder + "/output.txt";
        pid_t child = ::fork();
        if (child == 0) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "disk", 1);
            ::setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
            ::setenv("KB2_HEADLESS", "1", 1);
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            ::setenv("KB2_QUIT_AFTER_FRAMES", std::to_string(frames).c_str(), 1);
            ::unsetenv("KB2_INPUT_FILE");
            if (!std::freopen(log.c_str(), "w", stderr) || !std::freopen(log.c_str(), "a", stdout))
                ::_exit(126);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        // A guard against a program that never ends, not a measurement.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        output = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string program;
    std::string folder;
};

// The loudest tenth of a second (root mean square of 16-bit samples).
double loudestWindow(const std::vector<int16_t>& samples, std::size_t window)
{
    double loudest = 0.0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(window)));
    }
    return loudest;
}

} // namespace

TEST_F(SoundEndToEndTest, TheShowcasesMusicIsHeard)
{
    const std::string audio = folder + "/audio.raw";
    std::string output;
    // About five seconds at 60 frames a second.
    ASSERT_EQ(run(300, audio, output), 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

    // 16-bit stereo samples at 44100 Hz.
    std::ifstream in(audio, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    // At least a second was played.
    ASSERT_GT(samples.size(), 44100u * 2) << output;
    // The music plays from the first scene on, so the run's last second is
    // music: heard in (nearly) every tenth of a second, not just a click.
    const std::size_t window = 4410 * 2;
    ASSERT_GT(samples.size(), window * 10);
    std::size_t heard = 0;
    for (std::size_t start = samples.size() - window * 10; start + window <= samples.size(); start += window) {
        std::vector<int16_t> part(samples.begin() + start, samples.begin() + start + window);
        if (loudestWindow(part, window) > 300.0)
            ++heard;
    }
    EXPECT_GE(heard, 8u) << heard << " of the last 10 tenths of a second are heard";
    EXPECT_GT(loudestWindow(samples, window), 1000.0);
}
