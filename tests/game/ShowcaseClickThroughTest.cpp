// Runs the real program headless on the showcase's data folder (examples/showcase/data) and clicks
// through the showcase as a person would: the about dialog opened, its
// script button clicked and the dialog closed; the widgets dialog opened, a
// switch of its radio group checked, the slider dragged and stepped, text
// typed into the field (markup characters among it) and the dialog closed;
// then the switch to the night scene through the cross-fade, and the
// pointer resting on a button until its tooltip shows. The program's debug
// lines tell what its scenes and dialogs did, the last frame what was shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/game/GameProgram.h"
#include "tests/game/Screenshot.h"

namespace {

// The text of the last line that starts with the prefix, without it.
std::string lastLine(const std::string& output, const std::string& prefix)
{
    std::string found;
    size_t at = 0;
    while ((at = output.find(prefix, at)) != std::string::npos) {
        if (at == 0 || output[at - 1] == '\n') {
            size_t end = output.find('\n', at);
            found = output.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
        }
        at += prefix.size();
    }
    return found;
}

TEST(ShowcaseClickThroughTest, DialogsWidgetsAndTheSceneSwitchWorkWithMouseAndKeyboard)
{
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    const std::string input = program.folder() + "/click-through.txt";
    const std::string shot = program.folder() + "/last-frame.bmp";
    // The panel lies at (80, 80): About at (88, 130), Widgets at (242, 130),
    // Night at (242, 226), each 150 x 40. The about dialog is centred at
    // (352, 284): Bounce at (360, 430), Close at (514, 430). The widgets
    // dialog is centred at (252, 154): the green switch at (495, 210), the
    // slider's track at (432, 282) with its knob at the left end and its
    // plus button right of it, the field at (392, 326), Close at (437, 556).
    // In the night the Meadow button lies at (357, 660). The cross-fade takes
    // 0.8 s and the tooltip shows after 0.5 s: frames come at most 60 a
    // second, so the waits below leave room to spare.
    std::ofstream(input) << "5 move 600 300\n"
                            "10 click left 160 150\n"
                            "20 click left 432 450\n"
                            "40 click left 588 450\n"
                            "50 click left 316 150\n"
                            "60 click left 511 226\n"
                            "70 down left 442 290\n"
                            "72 move 520 290\n"
                            "74 move 600 290\n"
                            "76 up left 600 290\n"
                            "80 click left 726 290\n"
                            "85 click left 450 344\n"
                            "90 text Hello [b]\n"
                            "95 key Left\n"
                            "96 text x\n"
                            "100 click left 512 576\n"
                            "110 click left 316 246\n"
                            "330 move 430 680\n"
                            "420 close\n";
    GameProgram::Run result = program.run({"KB2_INPUT_FILE=" + input, "KB2_SCREENSHOT=" + shot});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    for (const char* bad : {"ERROR", "Type not found", "Script Error", "could not be done"})
        EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\n" << out;

    // What the scene and the dialogs were told, in order.
    size_t at = 0;
    for (const char* step : {"Showcase: scene SCENE_MEADOW shown", "Showcase: dialog DIALOG_ABOUT",
                             "Showcase: call showcase.bounce", "Showcase: close", "Showcase: dialog DIALOG_WIDGETS",
                             "Showcase: close", "Showcase: scene SCENE_NIGHT"}) {
        size_t found = out.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " after offset " << at << "\n" << out;
        at = found + 1;
    }
    // The widgets' last echo: the green switch, the slider moved by the drag
    // and a step, the typed text with its bracket escaped.
    const std::string echo = lastLine(out, "Showcase: echo ");
    EXPECT_NE(echo.find("[color=ff30a030]Green[/color]"), std::string::npos) << echo;
    const size_t slider = echo.find("Slider: [color=ffe05020]");
    ASSERT_NE(slider, std::string::npos) << echo;
    const int value = std::atoi(echo.c_str() + slider + 24);
    EXPECT_GT(value, 50) << echo;
    EXPECT_LE(value, 100) << echo;
    EXPECT_NE(echo.find("Name: [color=ff3070e0]Hello \\[bx][/color]"), std::string::npos) << echo;
    // The scene current at the end.
    EXPECT_EQ(lastLine(out, "Showcase: scene "), "SCENE_NIGHT shown") << out;

    Screenshot frame(shot);
    ASSERT_EQ(frame.width(), 1024) << out;
    ASSERT_EQ(frame.height(), 768);
    EXPECT_GT(frame.colourCount(), 20u) << "the last frame is not blank";
    // The night's dark sky, not the meadow's blue one.
    const Screenshot::Rgb sky = frame.at(20, 20);
    EXPECT_LT(sky.r, 60) << sky.r << "," << sky.g << "," << sky.b;
    EXPECT_LT(sky.b, 90) << sky.r << "," << sky.g << "," << sky.b;
    // The tooltip of the Meadow button, on its light box below the pointer.
    EXPECT_GT(frame.count(420, 690, 820, 768, 0xFFF6D8), 500) << "the tooltip's box";
}

} // namespace
