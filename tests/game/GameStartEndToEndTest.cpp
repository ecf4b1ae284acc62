// Starts the real game headless and plays its start as a person would: the
// splash, the loading scene and the main menu; a new player typed in; the
// settings opened and the music turned down; the help opened and closed;
// quitting declined and then confirmed. A second start shows the player and
// keeps the setting. Screenshots of the splash, the main menu and the
// settings dialog are compared with reference pictures in
// tests/fixtures/game/ (KB2_WRITE_FIXTURES=1 writes them anew).
//
// Input is played at frame numbers, and every frame counts 40 ms of the
// game's clock (KB2_FRAME_MS), so a run sees the same times on any machine:
// the splash, the loading scene (at least three seconds) and the cross-fade
// take about nine seconds, and the menu is up by frame 300.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"
#include "tests/game/Screenshot.h"
#include "tests/support/PngPictures.h"

namespace {

const int MENU_FRAME = 300;
const std::chrono::minutes GUARD(10);

// A screenshot's pixels as A8R8G8B8, alpha opaque.
std::vector<uint32_t> pixelsOf(const Screenshot& shot)
{
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < shot.height(); ++y)
        for (int32_t x = 0; x < shot.width(); ++x)
            pixels.push_back(0xFF000000u | shot.rgb(x, y));
    return pixels;
}

// The screenshot against the reference picture, allowing for what moves
// (the reels, the flicker, the throbbing play button): few pixels far off
// and a small average difference.
void expectLooksLike(const std::string& shotPath, const std::string& reference)
{
    Screenshot shot(shotPath);
    ASSERT_EQ(shot.width(), 800) << shotPath;
    ASSERT_EQ(shot.height(), 600) << shotPath;
    const std::vector<uint32_t> pixels = pixelsOf(shot);
    const std::string path = std::string(KB2_SOURCE_DIR) + "/tests/fixtures/game/" + reference;
    const char* write = std::getenv("KB2_WRITE_FIXTURES");
    if (write && std::string(write) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(PngTest::writePng(path, pixels, 800, 600));
        return;
    }
    std::vector<uint32_t> expected;
    int width = 0, height = 0;
    ASSERT_TRUE(PngTest::readPng(path, expected, width, height)) << path;
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 600);
    long long total = 0;
    int far = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        int difference = 0;
        for (int shift = 0; shift < 24; shift += 8)
            difference = std::max(difference, std::abs(static_cast<int>((pixels[i] >> shift) & 0xFF) -
                                                       static_cast<int>((expected[i] >> shift) & 0xFF)));
        total += difference;
        if (difference > 48)
            ++far;
    }
    const double mean = static_cast<double>(total) / static_cast<double>(pixels.size());
    const bool same = far <= static_cast<int>(pixels.size() / 25) && mean <= 10.0;
    if (!same)
        PngTest::writePng(std::string(KB2_BINARY_DIR) + "/drawn-" + reference, pixels, 800, 600);
    EXPECT_LE(far, static_cast<int>(pixels.size() / 25)) << "pixels far off against " << reference;
    EXPECT_LE(mean, 10.0) << "mean difference against " << reference;
}

class GameStartEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.ready()) << program.program() << " is not built"; }

    GameProgram::Run play(const std::string& name, const std::string& input, std::vector<std::string> settings)
    {
        const std::string file = program.folder() + "/" + name + ".txt";
        std::ofstream(file) << input;
        settings.push_back("KB2_INPUT_FILE=" + file);
        settings.push_back("KB2_FRAME_MS=40");
        const std::string log = program.folder() + "/" + name + ".log";
        GameProgram::Run result;
        result.status = GameProgram::wait(program.start(settings, log), GUARD);
        result.output = GameProgram::readFile(log);
        return result;
    }
    std::string shot(const std::string& name) const { return program.folder() + "/" + name + ".bmp"; }

    GameProgram program;
};

} // namespace

TEST_F(GameStartEndToEndTest, APlayerIsMadeSettingsKeptAndQuittingAskedFirst)
{
    // The splash: the maker's card.
    GameProgram::Run splash = play("splash", "", {"KB2_QUIT_AFTER_FRAMES=25", "KB2_SCREENSHOT=" + shot("splash")});
    EXPECT_EQ(splash.status, 0) << splash.output;
    expectLooksLike(shot("splash"), "splash.png");

    const int m = MENU_FRAME;
    auto at = [m](int offset, const std::string& event) { return std::to_string(m + offset) + " " + event + "\n"; };
    // With no player the menu asks for a name; the settings' music slider
    // is dragged from the middle to the left; help opens and closes; quit
    // is declined, then confirmed (the program ends there).
    const std::string flow = at(0, "text Anna") + at(10, "click left 290 392") + at(60, "click left 160 404") +
                             at(100, "down left 500 313") + at(103, "move 460 313") + at(106, "move 410 313") +
                             at(109, "up left 410 313") + at(130, "click left 290 470") +
                             at(180, "click left 160 344") + at(230, "click left 400 478") +
                             at(280, "click left 160 464") + at(320, "click left 510 394") +
                             at(370, "click left 160 464") + at(410, "click left 290 394");
    GameProgram::Run first =
        play("first", flow, {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(m + 500), "KB2_SCREENSHOT=" + shot("first")});
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.find("ERROR"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("not in the game yet"), std::string::npos) << first.output;
    // It ended on the question's yes, not at the frame limit: the question
    // is the last thing drawn (its parchment in the middle of the screen).
    Screenshot last(shot("first"));
    ASSERT_EQ(last.width(), 800);
    const Screenshot::Rgb middle = last.at(400, 300);
    EXPECT_GT(middle.r, 200) << "the quit question is shown last";
    EXPECT_GT(middle.g, 180) << "the quit question is shown last";

    // The player's file and the players list (stored scrambled, "<name>.!").
    bool playerFile = false;
    bool list = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(program.saveFolder())) {
        const std::string name = entry.path().filename().string();
        playerFile = playerFile || name.rfind("Anna.plr", 0) == 0;
        list = list || name.rfind("players.plrs", 0) == 0;
    }
    EXPECT_TRUE(playerFile) << program.saveFolder();
    EXPECT_TRUE(list) << program.saveFolder();
    const std::string registry = program.registryText();
    const size_t music = registry.find("musicvolume=sz:");
    ASSERT_NE(music, std::string::npos) << registry;
    const double volume = std::atof(registry.c_str() + music + 15);
    EXPECT_LT(volume, 0.4) << registry;
    EXPECT_GE(volume, 0.0) << registry;

    // A second start: the menu greets Anna (no name asked for) ...
    GameProgram::Run menu = play("menu", "", {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(m + 60),
                                              "KB2_SCREENSHOT=" + shot("menu")});
    EXPECT_EQ(menu.status, 0) << menu.output;
    expectLooksLike(shot("menu"), "main_menu.png");
    // ... and the settings show the music as it was left.
    GameProgram::Run settings = play("settings", at(0, "click left 160 404"),
                                     {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(m + 60),
                                      "KB2_SCREENSHOT=" + shot("settings")});
    EXPECT_EQ(settings.status, 0) << settings.output;
    expectLooksLike(shot("settings"), "settings.png");
    EXPECT_NE(program.registryText().find(registry.substr(music, registry.find('\n', music) - music)),
              std::string::npos)
        << program.registryText();
}
