// A new player's way into the story, played on the real game headless with
// an input file: the main menu's Play, the three opening vignettes, the
// attic's key tutorial, the first box opened with the key, the keepsake
// tutorial, Play and the title card, then a click into the round; the round
// won by clicking its items, and the way back into the attic with the
// keepsake's star. A player whose first box is complete (a prepared
// profile) plays its bonus round and comes back to the attic; the attic's
// "Bonus Game" button swells and shrinks again while it waits, and stays
// inside the window.
//
// Frames count 40 ms of game time each (KB2_FRAME_MS). The menu is up by
// frame 300 (see GameStartEndToEndTest). The run is on a copy of the data;
// while the game has no round scenes yet, the copy gets a plain scene as
// the first round ("LEM"), so the way up to the round is the game's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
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
#include "tests/game/Screenshot.h"
#include "tests/support/PngPictures.h"

using ReferencePicture::expectLooksLike;

namespace {

// The input of the whole way, by frame.
const char* const NEW_PLAYER_WAY =
    "300 text Tamsin\n"
    "310 click left 290 392\n" // the name dialog's OK
    "360 click left 160 164\n" // Play
    "460 click left 740 538\n" // the vignettes' continue button, three times
    "540 click left 740 538\n"
    "620 click left 740 538\n"
    "720 click left 400 434\n" // the key tutorial's OK
    "760 move 300 200\n"       // the key follows the pointer ...
    "770 move 100 60\n"
    "780 click left 100 60\n"  // ... onto the first box, which opens
    "880 click left 400 434\n" // the keepsake tutorial's OK
    "960 click left 688 461\n" // Play
    "1080 click left 400 300\n"; // the title card, once its prompt shows

// The round: its how-to-play dialog's Play, then passes over the points of
// every requested item of the Lemonade Stand (the customers' wishes are
// chosen at random), a click every 18 frames (720 ms: never four wrong
// clicks within the two seconds that would make the shop dizzy).
const int ROUND_TUTORIAL_FRAME = 1150;
const int FIRST_ITEM_FRAME = 1190;
const int ITEM_STEP = 18;
const int ITEM_PASSES = 5;
// The dialogs' middle button (the how-to-play's Play, a trophy's OK, the
// won round's "To the Attic", the attic's tutorials' OK): its picture with a
// margin. While a dialog is up, a click there would go on, so the passes
// never click there.
const int DIALOG_BUTTON[4] = {304, 398, 496, 470}; // left, top, right, bottom
const int DIALOG_X = 400;
const int DIALOG_Y = 434;

// After the passes: a wait for the first trophy's dialog, then a click
// every 60 frames on the two trophies' OK and the won round's "To the
// Attic"; the attic's scrapbook tutorial is closed 150 frames after that,
// and the attic shown 100 frames later.
const int TROPHY_WAIT = 100;
const int DIALOG_STEP = 60;
const int SCRAPBOOK_TUTORIAL_WAIT = 150;
const int ATTIC_AFTER_TUTORIAL = 100;

const int ATTIC_FRAME = 955;
// 110 frames after Play (960).
const int CARD_FRAME = 1070;
const int ROUND_FRAME = 1200;

class AtticEndToEndTest : public ::testing::Test {
protected:
    static constexpr std::chrono::minutes GUARD{10};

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

    GameProgram::Run play(const std::string& name, int frames, const std::string& way = NEW_PLAYER_WAY)
    {
        const std::string input = program.folder() + "/" + name + ".txt";
        std::ofstream(input) << way;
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

    // Writes the player's file (and the player list) where the game reads
    // them, through the game's own player classes.
    void saveProfile(Vellumore5Player* player)
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        players->addPlayer(player);
        ASSERT_TRUE(players->save());
        Kb2::PlayerManager::releaseInstance();
    }

    // Tamsin has found the four keepsakes of the first box (the trunk) and
    // seen their stars and every tutorial; its bonus game is still to play.
    void saveBonusDuePlayer()
    {
        Vellumore5Player* tamsin = new Vellumore5Player(Kb2::UTF8String("Tamsin"));
        const int scores[4] = {15, 13, 12, 10}; // LEM_1, BIK_1, ICE_1, REC_1
        for (int location = 0; location < 4; ++location) {
            tamsin->m_RoundScore[location][0] = scores[location];
            tamsin->m_StarShown[location][0] = true;
        }
        tamsin->m_OpenedContainer[0] = true;
        tamsin->m_CurrentContainer = 1;
        for (int flag = 0; flag < Vellumore5Player::TUTORIALS; ++flag)
            tamsin->setSeenTutorial(flag, true);
        saveProfile(tamsin);
    }

    GameProgram program;
};

// The click points of the location's requested items, none on the dialogs'
// middle button or within two pixels below it.
std::vector<RoundItemPoints::Point> itemPointsBesideTheDialogButton(const std::string& code)
{
    return RoundItemPoints::requestedItemPoints(
        code, RoundItemPoints::Area{DIALOG_BUTTON[0], DIALOG_BUTTON[1], DIALOG_BUTTON[2] + 1, DIALOG_BUTTON[3] + 2});
}

} // namespace

TEST_F(AtticEndToEndTest, ANewPlayerGoesThroughTheVignettesAndTheAtticTutorialIntoTheFirstRound)
{
    // The attic after the first box was opened: the box open, its four
    // keepsakes on the console, the first selected, the titles of
    // "Lemonade Stand", round 1, and Play ready.
    GameProgram::Run attic = play("attic", ATTIC_FRAME);
    EXPECT_EQ(attic.status, 0) << attic.output;
    EXPECT_EQ(attic.output.find("the game's data has no"), std::string::npos) << attic.output;
    EXPECT_EQ(attic.output.find("Script Error"), std::string::npos) << attic.output;
    expectLooksLike(shot("attic"), "attic.png");
    Screenshot atticShot(shot("attic"));
    ASSERT_EQ(atticShot.width(), 800);
    // The opened box (its red front) in the top-left shelf.
    const Screenshot::Rgb box = atticShot.at(60, 70);
    EXPECT_GT(box.r, 100) << "the first box is shown";
    // The pointer that brought the key rested on the box, and the keepsake
    // tutorial then took its moves: the box's dashed highlight went with
    // the opening all the same. Around the box, where the dashes run, no
    // pixel has their cream.
    int dashPixels = 0;
    for (int y = 4; y < 104; ++y)
        for (int x = 16; x < 186; ++x) {
            if (x >= 30 && x <= 170 && y >= 15 && y <= 92)
                continue; // the box itself
            const Screenshot::Rgb p = atticShot.at(x, y);
            dashPixels += p.r > 200 && p.g > 165 && p.b < 140 ? 1 : 0;
        }
    EXPECT_EQ(0, dashPixels) << "the opened box is not highlighted";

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

// A double click on the story's arrow shows the next picture, never the one
// after it: two clicks 80 ms apart on the first picture bring the second;
// once it is in, a double click within one frame brings the third (and not
// the attic). The screen then is the picture itself, but for the arrow.
TEST_F(AtticEndToEndTest, ADoubleClickOnTheStoryArrowShowsTheNextPictureOnly)
{
    const std::string toFirstPicture = "300 text Tamsin\n"
                                       "310 click left 290 392\n" // the name dialog's OK
                                       "360 click left 160 164\n" // Play
                                       "460 click left 740 538\n" // the arrow, twice, 80 ms apart
                                       "462 click left 740 538\n";
    const ReferencePicture::Loose arrow{692, 502, 799, 599, 255};
    const struct {
        const char* name;
        std::string way;
        int frames;
        const char* picture;
    } runs[] = {
        {"double", toFirstPicture, 500, "OPENING_VIGNETTE_2.png"},
        {"again", toFirstPicture + "510 dblclick left 740 538\n", 560, "OPENING_VIGNETTE_3.png"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(program.saveFolder());
        GameProgram::Run run = play(r.name, r.frames, r.way);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("Script Error"), std::string::npos) << run.output;
        Screenshot screen(shot(r.name));
        ASSERT_EQ(screen.width(), ReferencePicture::WIDTH);
        std::vector<uint32_t> picture;
        int width = 0, height = 0;
        ASSERT_TRUE(PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/vignette/" + r.picture, picture, width,
                                     height));
        const ReferencePicture::Difference difference =
            ReferencePicture::compare(ReferencePicture::pixelsOf(screen), picture, {arrow});
        EXPECT_TRUE(difference.same()) << r.picture << ": " << ReferencePicture::describe(difference);
    }
}

// A double click on the attic's Play shows the title card and waits there:
// the second click comes while the card fades in and does nothing. Tamsin
// has opened the first box and seen every tutorial; the card is the one the
// new player's way shows, as long after its launch.
TEST_F(AtticEndToEndTest, ADoubleClickOnPlayShowsTheTitleCardAndWaits)
{
    Vellumore5Player* tamsin = new Vellumore5Player(Kb2::UTF8String("Tamsin"));
    tamsin->m_OpenedContainer[0] = true;
    tamsin->m_CurrentContainer = 1;
    for (int flag = 0; flag < Vellumore5Player::TUTORIALS; ++flag)
        tamsin->setSeenTutorial(flag, true);
    saveProfile(tamsin);
    const int launch = 450;
    std::ostringstream way;
    way << "300 click left 160 164\n"                  // the main menu's Play
        << launch << " click left 688 461\n"          // the attic's Play, twice, 80 ms apart
        << launch + 2 << " click left 688 461\n";
    GameProgram::Run run = play("doubleplay", launch + (CARD_FRAME - 960), way.str());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Script Error"), std::string::npos) << run.output;
    expectLooksLike(shot("doubleplay"), "title_card.png");
}

TEST_F(AtticEndToEndTest, TheFirstRoundIsWonAndItsKeepsakeComesHomeWithItsStar)
{
    using RoundItemPoints::Point;
    const std::vector<Point> points = itemPointsBesideTheDialogButton("LEM");
    // Every group the customers may ask for can be served without a click
    // on the button (an item hidden there leaves the others of its group).
    std::set<int> groups, reached;
    for (const Point& p : RoundItemPoints::requestedItemPoints("LEM"))
        groups.insert(p.group);
    for (const Point& p : points)
        reached.insert(p.group);
    ASSERT_EQ(groups, reached) << "every group can be served";
    std::ostringstream way;
    way << NEW_PLAYER_WAY << ROUND_TUTORIAL_FRAME << " click left " << DIALOG_X << " " << DIALOG_Y << "\n";
    int frame = FIRST_ITEM_FRAME;
    for (int pass = 0; pass < ITEM_PASSES; ++pass)
        for (const Point& p : points) {
            way << frame << " click left " << p.x << " " << p.y << "\n";
            frame += ITEM_STEP;
        }
    // Served well within two minutes: two trophies (every customer served,
    // and quickly), each with its OK, then the won round's "To the Attic".
    frame += TROPHY_WAIT;
    for (int k = 0; k < 3; ++k, frame += DIALOG_STEP)
        way << frame << " click left " << DIALOG_X << " " << DIALOG_Y << "\n";
    // In the attic the keepsake flies to the scrapbook and the scrapbook's
    // tutorial is shown.
    frame += SCRAPBOOK_TUTORIAL_WAIT;
    way << frame << " click left " << DIALOG_X << " " << DIALOG_Y << "\n";
    const int atticFrame = frame + ATTIC_AFTER_TUTORIAL;
    GameProgram::Run won = play("won", atticFrame, way.str());
    EXPECT_EQ(won.status, 0) << won.output;
    EXPECT_EQ(won.output.find("Script Error"), std::string::npos) << won.output;

    Kb2::SmartPtr<Vellumore5Player> tamsin;
    ASSERT_TRUE(readSavedPlayer(program, "Tamsin", tamsin)) << program.saveFolder();
    EXPECT_EQ(15, tamsin->m_RoundScore[0][0]) << "every customer of the first round served";
    EXPECT_TRUE(tamsin->m_TrophyEarned[5]);
    EXPECT_TRUE(tamsin->m_TrophyEarned[6]);
    EXPECT_TRUE(tamsin->m_StarShown[0][0]) << "the keepsake's star was shown in the attic";
    EXPECT_TRUE(tamsin->m_OpenedContainer[0]);

    // Back in the attic: the first keepsake's slot holds its gold star, the
    // next keepsake (the bicycle shop's) is selected.
    expectLooksLike(shot("won"), "attic_first_round_won.png");
}

TEST_F(AtticEndToEndTest, AFinishedBoxOffersItsBonusRoundWhichLeadsBackToTheAttic)
{
    saveBonusDuePlayer();

    // Play (160, 164) leads to the attic, where "Bonus Game" has taken
    // Play's place (688, 461); the title card names the bonus round and a
    // click (400, 300) shows the round: the carousel poster's pieces and its
    // how-to-play dialog.
    const std::string toRound = "300 click left 160 164\n"
                                "450 click left 688 461\n"
                                "560 click left 400 300\n";
    GameProgram::Run round = play("bonusround", 700, toRound);
    EXPECT_EQ(round.status, 0) << round.output;
    EXPECT_EQ(round.output.find("Script Error"), std::string::npos) << round.output;
    expectLooksLike(shot("bonusround"), "attic_bonus_round.png");

    // Leaving it: the dialog's Play, the round's Menu (48, 16), "Attic"
    // (400, 468) and "Yes" (290, 392) lead back to the attic, where the
    // bonus game is still offered.
    GameProgram::Run back = play("bonusback", 1020,
                                 toRound + "720 click left 400 434\n"
                                           "800 click left 48 16\n"
                                           "840 click left 400 468\n"
                                           "880 click left 290 392\n");
    EXPECT_EQ(back.status, 0) << back.output;
    EXPECT_EQ(back.output.find("Script Error"), std::string::npos) << back.output;
    expectLooksLike(shot("bonusback"), "attic_bonus_due.png");
    Kb2::SmartPtr<Vellumore5Player> saved;
    ASSERT_TRUE(readSavedPlayer(program, "Tamsin", saved));
    EXPECT_FALSE(saved->bonusRoundCompleted(1));
    EXPECT_EQ(1, saved->m_CurrentContainer);
}

// While the bonus game waits, "Bonus Game" swells to 1.08 times its size and
// back. Frames of the attic over one swell (after the main menu's Play at
// frame 300 the button rests at frame 390, swells from about frame 392, is
// at its largest about 403 and back about 415): in each the button's pixels
// (what differs from the console's own picture) stay clear of the window's
// last columns, and its middle is Main Menu's below it; at the top of the
// swell it is wider than at rest by nearly the swell's 16 pixels.
TEST_F(AtticEndToEndTest, TheSwellingBonusButtonStaysInsideTheWindow)
{
    saveBonusDuePlayer();
    std::vector<uint32_t> console;
    int consoleWidth = 0, consoleHeight = 0;
    ASSERT_TRUE(PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/data/attic/attic_console.png", console,
                                 consoleWidth, consoleHeight));
    const int consoleTop = 400; // where the scene puts it
    ASSERT_EQ(consoleWidth, ReferencePicture::WIDTH);
    const int lastColumns = 4;

    struct Span {
        int left = ReferencePicture::WIDTH, right = -1;
        double middle() const { return (left + right) / 2.0; }
        int width() const { return right - left + 1; }
    };
    // The columns of rows [y0, y1), right of the console's keepsake panel,
    // where the frame is not the console's picture.
    auto drawnOver = [&](const Screenshot& frame, int y0, int y1) {
        Span span;
        for (int y = y0; y < y1; ++y)
            for (int x = 560; x < ReferencePicture::WIDTH; ++x) {
                const uint32_t own = console[static_cast<size_t>(y - consoleTop) * consoleWidth + x];
                const uint32_t shown = frame.rgb(x, y);
                int channel = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    channel = std::max(channel, std::abs(static_cast<int>((own >> shift) & 0xFF) -
                                                         static_cast<int>((shown >> shift) & 0xFF)));
                if (channel > ReferencePicture::NEAR) {
                    span.left = std::min(span.left, x);
                    span.right = std::max(span.right, x);
                }
            }
        return span;
    };

    const struct {
        int frame;
        const char* when;
    } frames[] = {{390, "at rest"}, {398, "swelling"}, {403, "at its largest"}, {408, "shrinking"}};
    Span rest, largest;
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << "frame " << f.frame << ", " << f.when);
        const std::string name = "swell" + std::to_string(f.frame);
        GameProgram::Run run = play(name, f.frame, "300 click left 160 164\n"); // the main menu's Play
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("Script Error"), std::string::npos) << run.output;
        Screenshot frame(shot(name));
        ASSERT_EQ(frame.width(), ReferencePicture::WIDTH);
        ASSERT_EQ(frame.height(), ReferencePicture::HEIGHT);
        const Span bonus = drawnOver(frame, 426, 500);
        const Span mainMenu = drawnOver(frame, 530, 596);
        ASSERT_GE(bonus.right, 0) << "no button drawn";
        ASSERT_GE(mainMenu.right, 0) << "no Main Menu drawn";
        EXPECT_LT(bonus.right, ReferencePicture::WIDTH - lastColumns)
            << "the button reaches the window's last columns: " << bonus.left << " to " << bonus.right;
        EXPECT_NEAR(bonus.middle(), mainMenu.middle(), 1.0)
            << "button " << bonus.left << " to " << bonus.right << ", Main Menu " << mainMenu.left << " to "
            << mainMenu.right;
        if (f.frame == 390)
            rest = bonus;
        if (f.frame == 403)
            largest = bonus;
    }
    EXPECT_GE(largest.width(), rest.width() + 14) << "at rest " << rest.left << " to " << rest.right
                                                  << ", at its largest " << largest.left << " to " << largest.right;
}
