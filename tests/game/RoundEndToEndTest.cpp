// Plays story rounds in the real game, headless. A player is made through
// the main menu first; then each run starts a round of the Lemonade Stand
// ("LEM") the way the hub's launcher does, named by KB2_START_ROUND:
//   - a round in play (screenshot against round_play.png);
//   - the same round played again (it asks for the fifteen groups kept in
//     the player's record) and won by clicking every item of those groups in
//     turn, pass after pass, with the click points worked out from the
//     round's scene description and its item pictures (an opaque pixel near
//     each picture's middle) - customers take what they want, the rest are
//     wrong clicks spaced so that they never lock the player out;
//   - a round left alone until the clock runs out (screenshot of the result
//     dialog against round_lost.png).
// The player's file then holds the round scores, the requests chosen and
// the trophy; the score file is written at the end. A second test starts
// the first round of every story location (screenshots against
// round_first_<code>.png, each unlike the others). A third asks for a hint
// and clicks the middle of the sparkle as drawn: the item is found.
//
// Every frame counts 100 ms of the game's clock (KB2_FRAME_MS), so a
// five-minute round is 3000 frames on any machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/PlayerManager.h"
#include "engine/core/FileArchive.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "game/Vellumore5Player.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/RoundItemPoints.h"
#include "tests/game/SaveFolderOf.h"
#include "tests/game/SavedPlayer.h"
#include "tests/support/PngPictures.h"

using ReferencePicture::expectLooksLike;
using RoundItemPoints::Point;
using RoundItemPoints::requestedItemPoints;

namespace {

const std::chrono::minutes GUARD(10);
const int MENU_FRAME = 300;
const int FRAME_MS = 100;
const int STORY_FRAMES = 300000 / FRAME_MS;
// Bubbles have slid in by then.
const int FIRST_CLICK = 20;
// Frames between clicks: never four wrong clicks within two seconds.
const int CLICK_STEP = 7;
// The round's Hint button.
const int HINT_X = 128, HINT_Y = 14;

class RoundEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.ready()) << program.program() << " is not built"; }

    GameProgram::Run play(const std::string& name, const std::string& input, const std::vector<std::string>& settings)
    {
        return program.play(name, input, settings, GUARD);
    }
    std::string shot(const std::string& name) const { return program.folder() + "/" + name + ".bmp"; }

    GameProgram program;
};

} // namespace

TEST_F(RoundEndToEndTest, AStoryRoundIsWonByClickingTheItemsAndAnotherRunsOutOfTime)
{
    // A player, made through the main menu.
    GameProgram::Run made = play("player",
                                 std::to_string(MENU_FRAME) + " text Anna\n" + std::to_string(MENU_FRAME + 10) +
                                     " click left 290 392\n",
                                 {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 60)});
    ASSERT_EQ(made.status, 0) << made.output;

    // A round in play: the customers in, the clock running.
    GameProgram::Run inPlay = play("inplay", "", {"KB2_FRAME_MS=" + std::to_string(FRAME_MS), "KB2_START_ROUND=LEM,2,5",
                                                  "KB2_QUIT_AFTER_FRAMES=40", "KB2_SCREENSHOT=" + shot("inplay")});
    EXPECT_EQ(inPlay.status, 0) << inPlay.output;
    ReferencePicture::expectLooksLike(shot("inplay"), "round_play.png");

    // The round's fifteen requests were chosen and kept in the player's
    // record; playing the round again asks for the same groups.
    Kb2::SmartPtr<Vellumore5Player> anna;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", anna)) << program.saveFolder();
    std::set<int> asked(anna->m_GroupIdByRequest[0][1], anna->m_GroupIdByRequest[0][1] + 15);
    EXPECT_EQ(15u, asked.size());
    // The win: pass after pass over every item of those groups.
    std::vector<Point> points;
    for (const Point& p : requestedItemPoints("LEM"))
        if (asked.count(p.group))
            points.push_back(p);
    ASSERT_GE(points.size(), 15u);
    std::ostringstream clicks;
    int frame = FIRST_CLICK;
    while (frame < STORY_FRAMES - 200)
        for (const Point& p : points) {
            clicks << frame << " click left " << p.x << " " << p.y << "\n";
            frame += CLICK_STEP;
        }
    GameProgram::Run won =
        play("won", clicks.str(),
             {"KB2_FRAME_MS=" + std::to_string(FRAME_MS), "KB2_START_ROUND=LEM,2,5",
              "KB2_QUIT_AFTER_FRAMES=" + std::to_string(STORY_FRAMES), "KB2_SCREENSHOT=" + shot("won")});
    EXPECT_EQ(won.status, 0) << won.output;
    ASSERT_TRUE(readSavedPlayer(program, "Anna", anna)) << program.saveFolder();
    EXPECT_EQ(15, anna->m_RoundScore[0][1]) << "every request of round 2 served";
    EXPECT_TRUE(anna->m_TrophyEarned[5]) << "the full round's trophy";
    EXPECT_NE(-1, anna->m_GroupIdByRequest[0][1][14]) << "the requests chosen are kept";

    // Out of time: nothing served, the lost round's dialog.
    GameProgram::Run lost = play("lost", "", {"KB2_FRAME_MS=" + std::to_string(FRAME_MS), "KB2_START_ROUND=LEM,3,5",
                                              "KB2_QUIT_AFTER_FRAMES=" + std::to_string(STORY_FRAMES + 60),
                                              "KB2_SCREENSHOT=" + shot("lost")});
    EXPECT_EQ(lost.status, 0) << lost.output;
    ReferencePicture::expectLooksLike(shot("lost"), "round_lost.png");
    ASSERT_TRUE(readSavedPlayer(program, "Anna", anna));
    EXPECT_EQ(0, anna->m_RoundScore[0][2]);
    EXPECT_NE(-1, anna->m_GroupIdByRequest[0][2][0]) << "the lost round's requests were saved at its end";
    EXPECT_EQ(15, anna->m_RoundScore[0][1]);
    bool scores = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(program.saveFolder()))
        scores = scores || entry.path().filename().string().rfind("scores.xml", 0) == 0;
    EXPECT_TRUE(scores) << program.saveFolder();
}

TEST_F(RoundEndToEndTest, EveryLocationsFirstRoundShowsAPictureOfItsOwn)
{
    // The first round of each story location, its customers in: against
    // its reference picture, and unlike every other location's picture.
    const char* const codes[] = {"LEM", "BIK", "ICE", "REC", "LOC", "NEW", "DRI", "DOR", "SUM", "CUR", "BAR", "CUB"};
    std::vector<std::vector<uint32_t>> pictures;
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        const std::string name = std::string("first_") + code;
        GameProgram::Run first =
            play(name, "", {"KB2_FRAME_MS=" + std::to_string(FRAME_MS), std::string("KB2_START_ROUND=") + code + ",1,5",
                            "KB2_QUIT_AFTER_FRAMES=40", "KB2_SCREENSHOT=" + shot(name)});
        ASSERT_EQ(first.status, 0) << first.output;
        ReferencePicture::expectLooksLike(shot(name), "round_first_" + std::string(code) + ".png");
        pictures.push_back(ReferencePicture::pixelsOf(Screenshot(shot(name))));
    }
    // The play area (between the bars) of two locations differs in most of
    // its pixels.
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b) {
            int different = 0, total = 0;
            for (size_t i = 800 * 40; i < 800 * 524; ++i, ++total) {
                const uint32_t p = pictures[a][i], q = pictures[b][i];
                int most = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    most = std::max(most, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
                different += most > 24 ? 1 : 0;
            }
            EXPECT_GT(different, total / 2) << codes[a] << " and " << codes[b] << " look alike";
        }
}

TEST_F(RoundEndToEndTest, AClickOnTheMiddleOfAHintsSparkleFindsTheItem)
{
    // Hana has seen every tutorial, so nothing stands between the hint and
    // the round.
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        Vellumore5Player* hana = new Vellumore5Player(Kb2::UTF8String("Hana"));
        for (int flag = 0; flag < Vellumore5Player::TUTORIALS; ++flag)
            hana->setSeenTutorial(flag, true);
        players->addPlayer(hana);
        ASSERT_TRUE(players->save());
        Kb2::PlayerManager::releaseInstance();
    }
    const int hint = FIRST_CLICK, click = FIRST_CLICK + 8, end = FIRST_CLICK + 30;
    const std::string hintClick = std::to_string(hint) + " click left " + std::to_string(HINT_X) + " " +
                                  std::to_string(HINT_Y) + "\n";
    // Where the pixels of two screenshots differ by more than a little,
    // within the rows given.
    const auto changed = [](const Screenshot& a, const Screenshot& b, int top, int bottom) {
        std::vector<std::pair<int, int>> pixels;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < a.width(); ++x) {
                const uint32_t p = a.rgb(x, y), q = b.rgb(x, y);
                int sum = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
                if (sum > 6)
                    pixels.emplace_back(x, y);
            }
        return pixels;
    };
    // The rounds of the two places where a hint once stood on what covers
    // its item.
    for (const char* round : {"LEM,1,5", "BIK,2,5"}) {
        SCOPED_TRACE(round);
        const std::string start = std::string("KB2_START_ROUND=") + round;
        const auto run = [&](const std::string& name, const std::string& input, int frames) {
            GameProgram::Run done =
                play(name, input,
                     {"KB2_FRAME_MS=" + std::to_string(FRAME_MS), start,
                      "KB2_QUIT_AFTER_FRAMES=" + std::to_string(frames), "KB2_SCREENSHOT=" + shot(name)});
            EXPECT_EQ(done.status, 0) << done.output;
            return Screenshot(shot(name));
        };
        // The sparkle: what the hint changes in the picture between the
        // bars; its middle is the middle of those pixels.
        const Screenshot without = run("nohint", "", click);
        const Screenshot with = run("hint", hintClick, click);
        ASSERT_EQ(800, with.width());
        ASSERT_EQ(800, without.width());
        const std::vector<std::pair<int, int>> sparkle = changed(with, without, 31, 529);
        ASSERT_FALSE(sparkle.empty()) << "no sparkle drawn";
        int left = 800, top = 600, right = -1, bottom = -1;
        for (const auto& pixel : sparkle) {
            left = std::min(left, pixel.first);
            right = std::max(right, pixel.first);
            top = std::min(top, pixel.second);
            bottom = std::max(bottom, pixel.second);
        }
        EXPECT_LT(right - left, 100) << "one sparkle";
        const int x = (left + right + 1) / 2, y = (top + bottom + 1) / 2;
        // A click there finds the item: a customer takes it, and the
        // bubbles are not what they are without the click.
        const Screenshot clicked =
            run("click", hintClick + std::to_string(click) + " click left " + std::to_string(x) + " " +
                             std::to_string(y) + "\n",
                end);
        const Screenshot waited = run("wait", hintClick, end);
        EXPECT_FALSE(changed(clicked, waited, 529, 600).empty())
            << "a click at (" << x << "," << y << ") found nothing";
    }
}
