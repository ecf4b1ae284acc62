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
// take about nine seconds, and the menu is up by frame 300. Under that clock
// the splash and the loading scene wait for their sections within a frame,
// so the menu comes at the same frame on any machine (214), and its
// animations stand in the same place at each frame after.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/Screenshot.h"

using ReferencePicture::expectLooksLike;

namespace {

class GameStartEndToEndTest : public ::testing::Test {
protected:
    static constexpr int MENU_FRAME = 300;
    static constexpr std::chrono::minutes GUARD{10};

    void SetUp() override { ASSERT_TRUE(program.ready()) << program.program() << " is not built"; }

    GameProgram::Run play(const std::string& name, const std::string& input, std::vector<std::string> settings)
    {
        settings.push_back("KB2_FRAME_MS=40");
        return program.play(name, input, settings, GUARD);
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
    EXPECT_EQ(first.output.find("the game's data has no"), std::string::npos) << first.output;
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

// A message box shows whole from the first frame it is drawn in: the quit
// question, asked for by the main menu's Quit, one frame after the click
// looks as it does once it has long been up (only the menu's animations
// behind its darkening, which go on between the two moments, may differ). The box takes no click meanwhile, so
// the second click of a double click takes no step (the game dialogs'
// tests click through the input handler).
TEST_F(GameStartEndToEndTest, TheQuitQuestionShowsWholeAtOnce)
{
    const int m = MENU_FRAME;
    auto at = [m](int offset, const std::string& event) { return std::to_string(m + offset) + " " + event + "\n"; };
    // A new player's name first (its dialog gone), then Quit.
    const std::string quit = at(0, "text Anna") + at(10, "click left 290 392") + at(60, "click left 160 464");
    const struct {
        const char* name;
        int frame;
    } shots[] = {{"asked", m + 61}, {"up", m + 90}};
    for (const auto& s : shots) {
        std::filesystem::remove_all(program.saveFolder());
        GameProgram::Run run =
            play(s.name, quit, {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(s.frame), "KB2_SCREENSHOT=" + shot(s.name)});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    }
    Screenshot asked(shot("asked"));
    Screenshot up(shot("up"));
    ASSERT_EQ(asked.width(), ReferencePicture::WIDTH);
    ASSERT_EQ(up.width(), ReferencePicture::WIDTH);
    const Screenshot::Rgb middle = up.at(400, 300);
    EXPECT_GT(middle.r, 200) << "the question's parchment";
    const ReferencePicture::Difference difference = ReferencePicture::compare(
        ReferencePicture::pixelsOf(asked), ReferencePicture::pixelsOf(up), ReferencePicture::mainMenuAnimations(80));
    EXPECT_TRUE(difference.same()) << ReferencePicture::describe(difference);
}
