// Starts the real game headless from a prepared profile and goes from the
// main menu to the blitz menu, its best times and back, to the trophy room,
// where two trophies earned since the last visit are revealed, a text shows
// for a trophy not yet earned and one earned is zoomed, and to the
// attic, where the scrapbook is opened, its pages turned and the trophy
// room reached from its appendix.
// Screenshots are compared with reference pictures in tests/fixtures/game/
// (KB2_WRITE_FIXTURES=1 writes them anew).
//
// Input is played at frame numbers, every frame counting 40 ms of the
// game's clock (KB2_FRAME_MS); the menu is up by frame 300.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/app/PlayerManager.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Paths.h"
#include "game/Vellumore5Player.h"
#include "game/Vellumore5ScoreEntry.h"
#include "game/hub/SceneBlitzTimes.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/SaveFolderOf.h"
#include "tests/game/Screenshot.h"

using ReferencePicture::expectLooksLike;

namespace {

class GameHubEndToEndTest : public ::testing::Test {
protected:
    static constexpr int MENU_FRAME = 300;
    static constexpr std::chrono::minutes GUARD{10};
    // The main menu comes in the frame after the click that leads back to
    // it. main_menu.png shows it this many frames after it came (the
    // start's shot: it comes at frame 214, and is shot at frame 360), its
    // animations begun as it came; a main menu shot as long after its
    // coming matches it whole.
    static constexpr int MENU_SHOWN = 146;

    void SetUp() override
    {
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        prepareProfile();
    }

    // Anna has played the first rounds of a few shops, has two blitz times
    // in the table of the bicycle shop, saw two trophies and earned two more
    // since.
    void prepareProfile()
    {
        SaveFolderOf folder(program);
        Kb2::ObjectFactory::get()->registerType(Vellumore5Player::TYPE_NAME, &Vellumore5Player::create);
        Kb2::PlayerManager* players = Kb2::PlayerManager::create("1");
        Vellumore5Player* anna = new Vellumore5Player(Kb2::UTF8String("Anna"));
        const int32_t bikeShop[5] = {15, 13, 11, 10, 14};
        for (int r = 0; r < 5; ++r) {
            anna->m_RoundScore[1][r] = bikeShop[r];
            anna->m_RoundScore[0][r] = 12 + r % 3;
        }
        anna->m_RoundScore[2][0] = 9;
        // Every medal already shown in the attic (no tutorial about them).
        for (int r = 0; r < 5; ++r)
            anna->m_StarShown[0][r] = anna->m_StarShown[1][r] = true;
        anna->m_RoundScore[10][1] = 13;
        anna->m_BlitzTimes[0] = 151000;
        anna->m_BlitzTimes[1] = 83000;
        anna->m_OpenedContainer[0] = anna->m_OpenedContainer[1] = true;
        for (int flag = 0; flag < Vellumore5Player::TUTORIALS; ++flag)
            anna->setSeenTutorial(flag, true);
        anna->m_CurrentContainer = 3;
        for (int n : {0, 4, 9, 2})
            anna->m_TrophyEarned[n] = true;
        anna->m_TrophySeen[0] = anna->m_TrophySeen[4] = true;
        players->addPlayer(anna);
        ASSERT_TRUE(players->save());
        Kb2::PlayerManager::releaseInstance();

        Kb2::HighScoreManager* scores = Kb2::HighScoreManager::create("1");
        Kb2::HighScoreTable* bike = SceneBlitzTimes::tableFor(2);
        ASSERT_NE(nullptr, bike);
        bike->setLastScore(bike->addEntry(new Vellumore5ScoreEntry("Anna", 83000)));
        bike->setLastScore(bike->addEntry(new Vellumore5ScoreEntry("Grandpa Joe", 97500)));
        ASSERT_TRUE(scores->save());
        Kb2::HighScoreManager::releaseInstance();
    }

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
    static std::string at(int offset, const std::string& event)
    {
        return std::to_string(MENU_FRAME + offset) + " " + event + "\n";
    }
    static void expectCleanRun(const GameProgram::Run& run)
    {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("the game's data has no"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("description lacks"), std::string::npos) << run.output;
    }

    GameProgram program;
};

} // namespace

TEST_F(GameHubEndToEndTest, TheBlitzMenuAndItsBestTimesOpenFromTheMainMenu)
{
    // Blitz (160, 224); a screenshot of the menu.
    GameProgram::Run menu = play("blitz", at(0, "click left 160 224"),
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 80),
                                  "KB2_SCREENSHOT=" + shot("blitz")});
    expectCleanRun(menu);
    expectLooksLike(shot("blitz"), "blitz_menu.png");

    // Best times (660, 565): the bicycle shop's table after a click on its
    // switch (the second switch, 224 + 78, 211 + 22).
    GameProgram::Run times =
        play("times", at(0, "click left 160 224") + at(60, "click left 660 565") + at(120, "click left 302 233"),
             {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 180), "KB2_SCREENSHOT=" + shot("times")});
    expectCleanRun(times);
    expectLooksLike(shot("times"), "blitz_times.png");

    // Back to the blitz menu (140, 565) and to the main menu (140, 565).
    GameProgram::Run back = play("back",
                                 at(0, "click left 160 224") + at(60, "click left 660 565") +
                                     at(120, "click left 140 565") + at(180, "click left 140 565"),
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 181 + MENU_SHOWN),
                                  "KB2_SCREENSHOT=" + shot("back")});
    expectCleanRun(back);
    expectLooksLike(shot("back"), "main_menu.png");
}

TEST_F(GameHubEndToEndTest, TheTrophyRoomRevealsNewTrophiesAndLeadsBack)
{
    // Trophy room (160, 284); the two new trophies show within two seconds
    // of the room, then trophy 4 is zoomed.
    GameProgram::Run room = play("trophy", at(0, "click left 160 284"),
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 150),
                                  "KB2_SCREENSHOT=" + shot("trophy")});
    expectCleanRun(room);
    expectLooksLike(shot("trophy"), "trophy_room.png");

    // Pointing at the place of trophy 5, not yet earned (323, 314), fades in
    // the text about it, centred over the place.
    GameProgram::Run hover = play("hover", at(0, "click left 160 284") + at(150, "move 323 300"),
                                  {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 170),
                                   "KB2_SCREENSHOT=" + shot("hover")});
    expectCleanRun(hover);
    expectLooksLike(shot("hover"), "trophy_hover.png");

    GameProgram::Run zoom = play("zoom", at(0, "click left 160 284") + at(150, "click left 170 302"),
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 180),
                                  "KB2_SCREENSHOT=" + shot("zoom")});
    expectCleanRun(zoom);
    expectLooksLike(shot("zoom"), "trophy_zoom.png");

    // The main menu button (400, 561) leads back.
    GameProgram::Run back = play("trophyback", at(0, "click left 160 284") + at(150, "click left 400 561"),
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 151 + MENU_SHOWN),
                                  "KB2_SCREENSHOT=" + shot("trophyback")});
    expectCleanRun(back);
    expectLooksLike(shot("trophyback"), "main_menu.png");
}

// A double click (two clicks 80 ms apart) takes one step: on a trophy it
// zooms the trophy as one click does; on the help's Next (600, 474) it turns
// one page, the help and the menu behind it as after one click.
TEST_F(GameHubEndToEndTest, ADoubleClickZoomsATrophyAndTurnsAHelpPageOnce)
{
    GameProgram::Run zoom = play("doublezoom",
                                 at(0, "click left 160 284") + at(150, "click left 170 302") +
                                     at(152, "click left 170 302"),
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 180),
                                  "KB2_SCREENSHOT=" + shot("doublezoom")});
    expectCleanRun(zoom);
    expectLooksLike(shot("doublezoom"), "trophy_zoom.png");

    const std::string help = at(0, "click left 160 344") + at(40, "click left 600 474");
    for (const auto& [name, way] : {std::make_pair("helpnext", help),
                                    std::make_pair("helpdouble", help + at(42, "click left 600 474"))}) {
        GameProgram::Run run = play(name, way,
                                    {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 80),
                                     "KB2_SCREENSHOT=" + shot(name)});
        expectCleanRun(run);
    }
    Screenshot once(shot("helpnext")), twice(shot("helpdouble"));
    ASSERT_EQ(once.width(), ReferencePicture::WIDTH);
    const ReferencePicture::Difference difference =
        ReferencePicture::compare(ReferencePicture::pixelsOf(twice), ReferencePicture::pixelsOf(once));
    EXPECT_TRUE(difference.same()) << ReferencePicture::describe(difference);
}

TEST_F(GameHubEndToEndTest, TheScrapbookOpensInTheAtticAndLeadsToTheTrophyRoom)
{
    // Play (160, 164) leads to the attic; the scrapbook button (87, 503)
    // opens the book on its first page, the Lemonade Stand.
    const std::string open = at(0, "click left 160 164") + at(90, "click left 87 503");
    GameProgram::Run page = play("scrapbook", open,
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 160),
                                  "KB2_SCREENSHOT=" + shot("scrapbook")});
    expectCleanRun(page);
    expectLooksLike(shot("scrapbook"), "scrapbook_page.png");

    // The bicycle shop's tab (719, 78), then the appendix's (719, 529).
    GameProgram::Run turned = play("turned", open + at(170, "click left 719 78") + at(230, "click left 719 529"),
                                   {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 290),
                                    "KB2_SCREENSHOT=" + shot("turned")});
    expectCleanRun(turned);
    expectLooksLike(shot("turned"), "scrapbook_appendix.png");

    // The appendix's trophy button (244, 460) leads to the trophy room, whose
    // back button (400, 561) leads to the attic.
    GameProgram::Run room = play("bookroom",
                                 open + at(170, "click left 719 529") + at(230, "click left 244 460") +
                                     at(380, "click left 400 561"),
                                 {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 470),
                                  "KB2_SCREENSHOT=" + shot("bookroom")});
    expectCleanRun(room);
    expectLooksLike(shot("bookroom"), "scrapbook_attic_again.png");
}

TEST_F(GameHubEndToEndTest, APageTurnedToByItsTabLooksAsWhenTheBookOpensOnIt)
{
    // The book opened on its first page, turned to the Barber Shop by its
    // tab (719, 450); then closed (689, 23) and opened again (87, 503), on
    // the page it was left at. The pointer ends at the same place both ways.
    const std::string turned =
        at(0, "click left 160 164") + at(90, "click left 87 503") + at(170, "click left 719 450");
    GameProgram::Run byTab = play("bytab", turned + at(200, "move 87 503"),
                                  {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 260),
                                   "KB2_SCREENSHOT=" + shot("bytab")});
    expectCleanRun(byTab);
    expectLooksLike(shot("bytab"), "scrapbook_page_by_tab.png");

    GameProgram::Run straight = play("straight", turned + at(260, "click left 689 23") + at(360, "click left 87 503"),
                                     {"KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 450),
                                      "KB2_SCREENSHOT=" + shot("straight")});
    expectCleanRun(straight);
    expectLooksLike(shot("straight"), "scrapbook_page_opened_on_it.png");
    // The two pictures alike, title and icon included; only the attic's
    // play button right of the book, which the closing sets anew, may differ.
    const ReferencePicture::Loose atticButton{713, 430, 799, 490, 255};
    const ReferencePicture::Difference difference =
        ReferencePicture::compare(ReferencePicture::pixelsOf(Screenshot(shot("bytab"))),
                                  ReferencePicture::pixelsOf(Screenshot(shot("straight"))), {atticButton});
    EXPECT_TRUE(difference.same()) << ReferencePicture::describe(difference);
}
