// Plays a blitz round in the real game, headless, from the main menu: the
// blitz menu, the Bicycle Shop's window, the round won by clicking its items
// (the click points worked out from the round's scene description and its
// item pictures), the round's end message, and the best-times scene that
// follows with the Bicycle Shop's table, the new time on top. The player's
// file and the score file then hold the new best time.
//
// Input is played at frame numbers, every frame counting 40 ms of the
// game's clock (KB2_FRAME_MS); the menu is up by frame 300.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/SceneBlitzTimes.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/RoundItemPoints.h"
#include "tests/game/SaveFolderOf.h"
#include "tests/game/SavedPlayer.h"

namespace {

// The Bicycle Shop's button in the blitz menu's second window.
const int BIKE_SHOP_X = 312, BIKE_SHOP_Y = 185;
// Passes over the items, more than the round needs to be won.
const int PASSES = 3;
// The end message's button (312-488 x 408-457, with a margin): item clicks
// that land on the message once the round is won must miss it, and clicks
// on it must miss every button of the best-times scene that follows.
const int OK_X = 400, OK_Y = 434;
const RoundItemPoints::Area OK_BUTTON{306, 402, 495, 464};
const int SLOW_TIME = 599000;

class BlitzEndToEndTest : public ::testing::Test {
protected:
    static constexpr std::chrono::minutes GUARD{10};
    static constexpr int MENU_FRAME = 300;
    // The round is on and its first customers in by then.
    static constexpr int FIRST_CLICK = MENU_FRAME + 300;
    // Frames between clicks: never four wrong clicks within two seconds.
    static constexpr int CLICK_STEP = 18;

    void SetUp() override
    {
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        prepareProfile();
    }

    // Anna has played every story round of the Lemonade Stand and the
    // Bicycle Shop and once played a slow blitz round at the Bicycle Shop;
    // Grandpa Joe's time is in the Bicycle Shop's table too.
    void prepareProfile()
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        Vellumore5Player* anna = new Vellumore5Player(Kb2::UTF8String("Anna"));
        for (int r = 0; r < 5; ++r) {
            anna->m_RoundScore[0][r] = 15;
            anna->m_RoundScore[1][r] = 13;
            anna->m_StarShown[0][r] = anna->m_StarShown[1][r] = true;
        }
        anna->m_BlitzTimes[1] = SLOW_TIME;
        anna->m_OpenedContainer[0] = anna->m_OpenedContainer[1] = true;
        for (int flag = 0; flag < Vellumore5Player::TUTORIALS; ++flag)
            anna->setSeenTutorial(flag, true);
        anna->m_CurrentContainer = 3;
        players->addPlayer(anna);
        ASSERT_TRUE(players->save());
        Kb2::PlayerManager::releaseInstance();

        Kb2::HighScoreManager* scores = Kb2::HighScoreManager::create("1");
        Kb2::HighScoreTable* bike = SceneBlitzTimes::tableFor(2);
        ASSERT_NE(nullptr, bike);
        bike->addEntry(new Vellumore5ScoreEntry("Grandpa Joe", 420000));
        bike->addEntry(new Vellumore5ScoreEntry("Anna", SLOW_TIME));
        ASSERT_TRUE(scores->save());
        Kb2::HighScoreManager::releaseInstance();
    }

    std::string shot(const std::string& name) const { return program.folder() + "/" + name + ".bmp"; }

    GameProgram program;
};

} // namespace

TEST_F(BlitzEndToEndTest, ABlitzRoundFromTheMenuEndsInItsBestTimes)
{
    const std::vector<RoundItemPoints::Point> points = RoundItemPoints::requestedItemPoints("BIK", OK_BUTTON);
    ASSERT_GE(points.size(), 18u);
    std::ostringstream input;
    input << MENU_FRAME << " click left 160 224\n";
    input << MENU_FRAME + 60 << " click left " << BIKE_SHOP_X << " " << BIKE_SHOP_Y << "\n";
    int frame = FIRST_CLICK;
    for (int pass = 0; pass < PASSES; ++pass)
        for (const RoundItemPoints::Point& p : points) {
            input << frame << " click left " << p.x << " " << p.y << "\n";
            frame += CLICK_STEP;
        }
    for (int k = 1; k <= 3; ++k)
        input << frame + 50 * k << " click left " << OK_X << " " << OK_Y << "\n";
    const int end = frame + 300;
    GameProgram::Run run = program.play(
        "blitzround", input.str(),
        {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(end), "KB2_SCREENSHOT=" + shot("times")}, GUARD);
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("ERROR")) << run.output;
    ReferencePicture::expectLooksLike(shot("times"), "blitz_round_times.png");

    // The new best time is in the player's record and on top of the
    // Bicycle Shop's table.
    Kb2::SmartPtr<Vellumore5Player> anna;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", anna)) << program.saveFolder();
    const int32_t best = anna->m_BlitzTimes[1];
    EXPECT_GT(best, 0);
    EXPECT_LT(best, SLOW_TIME);
    EXPECT_EQ(Vellumore5Player::NO_TIME, anna->m_BlitzTimes[0]) << "only the Bicycle Shop was played";

    SaveFolderOf folder(program);
    Kb2::ObjectFactory::get()->registerType(Vellumore5ScoreEntry::TYPE_NAME, &Vellumore5ScoreEntry::create);
    Kb2::HighScoreManager* scores = Kb2::HighScoreManager::create("1");
    ASSERT_NE(nullptr, scores);
    Kb2::HighScoreTable* bike = SceneBlitzTimes::tableFor(2);
    ASSERT_NE(nullptr, bike);
    ASSERT_EQ(3, bike->getEntries().size()) << run.output;
    const Vellumore5ScoreEntry* top = dynamic_cast<const Vellumore5ScoreEntry*>(bike->getEntries()[0].get());
    ASSERT_NE(nullptr, top);
    EXPECT_EQ("Anna", top->getName());
    EXPECT_EQ(best, top->getTime());
    Kb2::HighScoreManager::releaseInstance();
}
