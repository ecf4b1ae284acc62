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
// and clicks the middle of the sparkle as drawn: the item is found. A
// fourth has a new player click a camera, read its tutorial box and close
// it: the flash that follows shows each wanted item only where it was seen.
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
#include <map>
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
// The Play button of a tutorial box.
const int TUTORIAL_PLAY_X = 400, TUTORIAL_PLAY_Y = 432;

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

TEST_F(RoundEndToEndTest, TheFlashAfterTheCameraBoxShowsEachWantedItemOnlyWhereItWasSeen)
{
    // Nina is new: the round opens with its How to Play box, and her first
    // camera brings up the camera's box, whose Play button starts the
    // flash. She is written afresh before each run, as the runs save her.
    const auto saveNina = [&]() {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        players->addPlayer(new Vellumore5Player(Kb2::UTF8String("Nina")));
        const bool saved = players->save();
        Kb2::PlayerManager::releaseInstance();
        return saved;
    };
    // The middle of the Lemonade Stand's first camera, and its box on the
    // screen.
    std::map<std::string, RoundItemPoints::Picture> pictures;
    const std::vector<RoundItemPoints::Placed> items = RoundItemPoints::placedItems("LEM", pictures);
    const auto camera = std::find_if(items.begin(), items.end(),
                                     [](const RoundItemPoints::Placed& item) { return item.name == "camera_1"; });
    ASSERT_NE(items.end(), camera);
    ASSERT_NE(nullptr, camera->picture);
    double cx = 0, cy = 0;
    camera->toScreen(camera->picture->width / 2.0, camera->picture->height / 2.0, cx, cy);
    double left = 800, top = 600, right = 0, bottom = 0;
    for (const double x : {0.0, static_cast<double>(camera->picture->width)})
        for (const double y : {0.0, static_cast<double>(camera->picture->height)}) {
            double sx = 0, sy = 0;
            camera->toScreen(x, y, sx, sy);
            left = std::min(left, sx);
            top = std::min(top, sy);
            right = std::max(right, sx);
            bottom = std::max(bottom, sy);
        }
    const int cameraFrame = 45, playFrame = 55, flashFrame = playFrame + 3;
    const std::string howToPlay = std::to_string(FIRST_CLICK) + " click left " + std::to_string(TUTORIAL_PLAY_X) + " " +
                                  std::to_string(TUTORIAL_PLAY_Y) + "\n";
    const auto run = [&](const std::string& name, const std::string& input, int frames) {
        EXPECT_TRUE(saveNina()) << program.saveFolder();
        GameProgram::Run done =
            play(name, input,
                 {"KB2_FRAME_MS=" + std::to_string(FRAME_MS), "KB2_START_ROUND=LEM,1,5",
                  "KB2_QUIT_AFTER_FRAMES=" + std::to_string(frames), "KB2_SCREENSHOT=" + shot(name)});
        EXPECT_EQ(done.status, 0) << done.output;
        return Screenshot(shot(name));
    };
    // The round in play just before the camera is clicked, and the flash's
    // first frame after the camera's box.
    const Screenshot before = run("beforecamera", howToPlay, cameraFrame - 1);
    const Screenshot flash =
        run("cameraflash",
            howToPlay + std::to_string(cameraFrame) + " click left " + std::to_string(std::lround(cx)) + " " +
                std::to_string(std::lround(cy)) + "\n" + std::to_string(playFrame) + " click left " +
                std::to_string(TUTORIAL_PLAY_X) + " " + std::to_string(TUTORIAL_PLAY_Y) + "\n",
            flashFrame);
    ASSERT_EQ(800, before.width());
    ASSERT_EQ(800, flash.width());
    Kb2::SmartPtr<Vellumore5Player> nina;
    ASSERT_TRUE(readSavedPlayer(program, "Nina", nina)) << program.saveFolder();
    EXPECT_TRUE(nina->m_CameraFound[0][0]) << "the camera was found";
    EXPECT_TRUE(nina->seenTutorial(4)) << "the camera's box was shown";

    // Between the bars the flash whitens the picture (white over it, its
    // opacity read from the dark pixels), and shows each wanted item's copy
    // (nearly opaque) over that where the item was seen: every pixel lies
    // between the whitened picture and the picture itself, seen through
    // the copy. The camera, gone since, is left out.
    const auto channel = [](uint32_t rgb, int c) { return static_cast<double>((rgb >> (8 * c)) & 0xFF); };
    std::vector<double> ratios;
    for (int y = 40; y < 520; y += 3)
        for (int x = 0; x < 800; x += 3) {
            const uint32_t p = before.rgb(x, y), f = flash.rgb(x, y);
            double lift = 0, room = 0;
            for (int c = 0; c < 3; ++c) {
                lift += channel(f, c) - channel(p, c);
                room += 255.0 - channel(p, c);
            }
            if (room > 465.0)
                ratios.push_back(lift / room);
        }
    ASSERT_FALSE(ratios.empty());
    std::sort(ratios.begin(), ratios.end());
    const double white = ratios[ratios.size() * 3 / 4];
    ASSERT_GT(white, 0.8) << "the flash is on";
    const double COPY_ALPHA = 0.9, CLOSE = 30.0;
    int off = 0;
    std::ostringstream where;
    for (int y = 31; y < 529; ++y)
        for (int x = 0; x < 800; ++x) {
            if (x >= left - 1 && x <= right + 1 && y >= top - 1 && y <= bottom + 1)
                continue;
            const uint32_t p = before.rgb(x, y), f = flash.rgb(x, y);
            double whitened[3], seen[3], step = 0, length = 0;
            for (int c = 0; c < 3; ++c) {
                whitened[c] = white * 255.0 + (1.0 - white) * channel(p, c);
                seen[c] = COPY_ALPHA * channel(p, c) + (1.0 - COPY_ALPHA) * whitened[c];
                step += (channel(f, c) - whitened[c]) * (seen[c] - whitened[c]);
                length += (seen[c] - whitened[c]) * (seen[c] - whitened[c]);
            }
            const double t = length > 0.0 ? std::min(1.0, std::max(0.0, step / length)) : 0.0;
            double farthest = 0;
            for (int c = 0; c < 3; ++c)
                farthest =
                    std::max(farthest, std::fabs(channel(f, c) - (whitened[c] + t * (seen[c] - whitened[c]))));
            if (farthest > CLOSE && ++off <= 10)
                where << " (" << x << "," << y << ")";
        }
    EXPECT_LE(off, 20) << "pixels where the flash shows what was not seen there before, e.g." << where.str();
}
