// Runs the real program headless on the showcase's data folder (examples/showcase/data) with
// SDL2's "disk" audio driver, which writes what the program plays to a file,
// and checks that the showcase's music is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"

namespace {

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

TEST(SoundEndToEndTest, TheShowcasesMusicIsHeard)
{
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    const std::string audio = program.folder() + "/audio.raw";
    // About five seconds at 60 frames a second.
    GameProgram::Run result = program.run(
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio, "KB2_QUIT_AFTER_FRAMES=300"});
    const std::string& output = result.output;
    ASSERT_EQ(result.status, 0) << output;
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
