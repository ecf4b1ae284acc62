// A new player's way into the story, played on the real game headless with
// an input file: the main menu's Play, the three opening vignettes, the
// attic's key tutorial, the first box opened with the key, the keepsake
// tutorial, Play and the title card, then a click into the round.
//
// Frames count 40 ms of game time each (KB2_FRAME_MS). The menu is up by
// frame 300 (see GameStartEndToEndTest). The run is on a copy of the data;
// while the game has no round scenes yet, the copy gets a plain scene as
// the first round ("LEM"), so the way up to the round is the game's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/GameProgram.h"
#include "tests/game/Screenshot.h"
#include "tests/game/ReferencePicture.h"

using ReferencePicture::expectLooksLike;

namespace {

const std::chrono::minutes GUARD(10);

// The input of the whole way, by frame.
const char* const NEW_PLAYER_WAY =
    "300 text Tamsin\n"
    "310 click left 290 392\n" // the name dialog's OK
    "360 click left 160 164\n" // Play
    "460 click left 740 538\n" // the vignettes' continue button, three times
    "540 click left 740 538\n"
    "620 click left 740 538\n"
    "720 click left 400 455\n" // the key tutorial's OK
    "760 move 300 200\n"       // the key follows the pointer ...
    "770 move 100 60\n"
    "780 click left 100 60\n"  // ... onto the first box, which opens
    "880 click left 400 455\n" // the keepsake tutorial's OK
    "960 click left 688 461\n" // Play
    "1080 click left 400 300\n"; // the title card, once its prompt shows

const int ATTIC_FRAME = 955;
const int CARD_FRAME = 1070;
const int ROUND_FRAME = 1200;

class AtticEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        const std::string copy = program.folder() + "/data";
        ASSERT_TRUE(program.runOnCopyOf(std::string(KB2_SOURCE_DIR) + "/data", copy));
        if (!std::filesystem::exists(copy + "/scenes/rounds.xml"))
            addStandInRound(copy);
    }

    // A plain scene as the first round, listed after the game's scenes.
    static void addStandInRound(const std::string& data)
    {
        std::ofstream(data + "/scenes/standin_rounds.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Node id=\"scenes\">"
               "<SceneVellumore5 id=\"LEM\"><String id=\"background\">menu_backdrop</String>"
               "<String id=\"section\">sceneselection</String></SceneVellumore5></Node></root>\n";
        const std::string manifest = data + "/properties/application.xml";
        std::string text = GameProgram::readFile(manifest);
        const std::string anchor = "<entry file=\"scenes/attic.xml\" />";
        const size_t at = text.find(anchor);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + anchor.size(), "<entry file=\"scenes/standin_rounds.xml\" />");
        std::ofstream(manifest, std::ios::trunc) << text;
    }

    GameProgram::Run play(const std::string& name, int frames)
    {
        const std::string input = program.folder() + "/" + name + ".txt";
        std::ofstream(input) << NEW_PLAYER_WAY;
        const std::string log = program.folder() + "/" + name + ".log";
        GameProgram::Run result;
        result.status = GameProgram::wait(
            program.start({"KB2_INPUT_FILE=" + input, "KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(frames),
                           "KB2_SCREENSHOT=" + shot(name)},
                          log),
            GUARD);
        result.output = GameProgram::readFile(log);
        return result;
    }
    std::string shot(const std::string& name) const { return program.folder() + "/" + name + ".bmp"; }

    GameProgram program;
};

} // namespace

TEST_F(AtticEndToEndTest, ANewPlayerGoesThroughTheVignettesAndTheAtticTutorialIntoTheFirstRound)
{
    // The attic after the first box was opened: the box open, its four
    // keepsakes on the console, the first selected, the titles of
    // "Lemonade Stand", round 1, and Play ready.
    GameProgram::Run attic = play("attic", ATTIC_FRAME);
    EXPECT_EQ(attic.status, 0) << attic.output;
    EXPECT_EQ(attic.output.find("not in the game yet"), std::string::npos) << attic.output;
    EXPECT_EQ(attic.output.find("Script Error"), std::string::npos) << attic.output;
    expectLooksLike(shot("attic"), "attic.png");
    Screenshot atticShot(shot("attic"));
    ASSERT_EQ(atticShot.width(), 800);
    // The opened box (its red front) in the top-left shelf.
    const Screenshot::Rgb box = atticShot.at(60, 70);
    EXPECT_GT(box.r, 100) << "the first box is shown";

    // The title card: the keepsake, the round's titles and the prompt.
    std::filesystem::remove_all(program.saveFolder());
    GameProgram::Run card = play("card", CARD_FRAME);
    EXPECT_EQ(card.status, 0) << card.output;
    expectLooksLike(shot("card"), "title_card.png");

    // A click ends the card; the round's scene is shown.
    std::filesystem::remove_all(program.saveFolder());
    GameProgram::Run round = play("round", ROUND_FRAME);
    EXPECT_EQ(round.status, 0) << round.output;
    Screenshot roundShot(shot("round"));
    ASSERT_EQ(roundShot.width(), 800);
    const Screenshot::Rgb middle = roundShot.at(400, 300);
    EXPECT_GT(middle.r + middle.g + middle.b, 60) << "no longer the black card";
}
