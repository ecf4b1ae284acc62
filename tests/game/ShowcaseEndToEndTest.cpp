// Runs the real program headless on the showcase's data folder (examples/showcase/data), drags the
// showcase's panel across the first scene with the mouse and checks the last
// frame: the scene shown at the end and where the panel ended up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/game/GameProgram.h"
#include "tests/game/Screenshot.h"

namespace {

// The meadow's sky is blue over green hills; the night's sky is dark.
bool isDaySky(const Screenshot::Rgb& c)
{
    return c.b > 200 && c.r < 140 && c.g > 120;
}

// The panel's cream body.
bool isPanel(const Screenshot::Rgb& c)
{
    return c.r > 230 && c.g > 220 && c.b > 180 && c.b < 225;
}

TEST(ShowcaseEndToEndTest, TheFirstSceneShowsAndItsPanelFollowsTheMouse)
{
    GameProgram program{GameProgram::SHOWCASE};
    ASSERT_TRUE(program.ready()) << program.program() << " is not built";
    const std::string input = program.folder() + "/drag.txt";
    const std::string shot = program.folder() + "/last-frame.bmp";
    // The panel lies at (80, 80) with its 320 x 200 picture: pressed on its
    // body, moved in steps and released 200 pixels right and 150 down.
    std::ofstream(input) << "5 move 200 200\n"
                            "10 down left 200 200\n"
                            "12 move 210 205\n"
                            "14 move 300 280\n"
                            "16 move 400 350\n"
                            "18 up left 400 350\n"
                            "22 click left 900 700\n"
                            "40 close\n";
    GameProgram::Run result = program.run({"KB2_INPUT_FILE=" + input, "KB2_SCREENSHOT=" + shot});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Type not found"), std::string::npos) << result.output;

    Screenshot frame(shot);
    ASSERT_EQ(frame.width(), 1024) << result.output;
    ASSERT_EQ(frame.height(), 768);
    EXPECT_GT(frame.colourCount(), 20u) << "the last frame is not blank";

    // The meadow is the scene shown at the end: day sky above, hills below.
    EXPECT_TRUE(isDaySky(frame.at(20, 20)));
    Screenshot::Rgb hill = frame.at(20, 740);
    EXPECT_TRUE(hill.g > 120 && hill.r < 90 && hill.b < 90) << hill.r << "," << hill.g << "," << hill.b;

    // The panel moved from (80, 80) to (280, 230): sky where it was, its body
    // where it went.
    EXPECT_TRUE(isDaySky(frame.at(150, 200)));
    EXPECT_TRUE(isPanel(frame.at(440, 350)));
    EXPECT_TRUE(isPanel(frame.at(300, 400)));
    EXPECT_FALSE(isPanel(frame.at(610, 350)));
}

} // namespace
