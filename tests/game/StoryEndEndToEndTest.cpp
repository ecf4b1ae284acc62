// The end of the story, played on the real game headless with an input
// file. The player is prepared by storyprofile (the game's own player
// classes write it): every story round won but the last keepsake round of
// container 15, the bonus rounds of containers 1 to 14 won. From the main
// menu the player goes to the attic and wins that last round (Cupboard,
// round 5) by clicking its items; back in the attic, which offers the box's
// bonus game, the program is closed. Started again on that saved player:
// the main menu, the attic, container 15's bonus round won by its pairs,
// then the story's own way: closing vignette 1, the last bonus round won,
// closing vignettes 2 to 4 and the question at the end, answered with "back
// to the attic" or with "Main Menu". Started once more, the game keeps the
// finished story and the attic shows it; there the scrapbook closes, opens
// again with its button and replays a round, and the attic comes back.
//
// storyprofile's points are where the game itself leaves the player: each
// is checked once against what the game saves on the way there.
//
// Nothing is set by hand during a run: only the input file and the saved
// player. Each screenshot is the last frame of a run that plays the same
// way up to the frame wanted (KB2_SCREENSHOT is written when the program
// ends); the runs that stop on the way are played side by side, each on a
// copy of the saved player.
//
// Every frame counts 100 ms of the game's clock (KB2_FRAME_MS).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/FileArchive.h"
#include "game/Vellumore5Player.h"
#include "tests/game/BonusPairs.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/RoundItemPoints.h"
#include "tests/game/SavedPlayer.h"
#include "tests/game/Screenshot.h"

using BonusPairs::event;
using ReferencePicture::expectLooksLike;

namespace {

const std::chrono::minutes STORY_GUARD(30);
const int STORY_FRAME_MS = 100;
const char* const PLAYER = "Ending";

// Screen points: the main menu's Play, the attic's Play (also its bonus
// game button), a point on the title card, the dialogs' middle button (the
// round's trophies, "To the Attic", the bonus win's "Attic"), the
// instructions' Play, the vignettes' continue button and the end
// question's buttons ("Main Menu" on the left, "Attic" on the right).
const BonusPairs::Point MENU_PLAY{160, 164};
const BonusPairs::Point ATTIC_PLAY{688, 461};
const BonusPairs::Point TITLE_CARD{400, 300};
const BonusPairs::Point MIDDLE_BUTTON{400, 434};
const BonusPairs::Point CONTINUE{740, 538};
const BonusPairs::Point QUESTION_MAIN_MENU{290, 434};
const BonusPairs::Point QUESTION_ATTIC{510, 434};
// The attic's third keepsake (its small button), the scrapbook's close
// button, the attic's Scrapbook and Main Menu buttons, and the first
// keepsake of the book's first page (Lemonade Stand, round 1).
const BonusPairs::Point ATTIC_THIRD_KEEPSAKE{415, 540};
const BonusPairs::Point BOOK_CLOSE{688, 22};
const BonusPairs::Point ATTIC_SCRAPBOOK{88, 505};
const BonusPairs::Point ATTIC_MAIN_MENU{688, 560};
const BonusPairs::Point BOOK_FIRST_KEEPSAKE{172, 124};
// The dialogs' middle button with a margin (left, top, right, bottom):
// the round's clicks keep out of it.
const RoundItemPoints::Area DIALOG_BUTTON_AREA{304, 398, 497, 472};

// The way, in game time (milliseconds from the start of the program), with
// ample time between the clicks: the main menu's Play, the attic's Play and
// the title card (clicked three times, 3 s apart: the clicks after the card
// has gone are wrong clicks in the round, too far apart to lock the player
// out).
const int MENU = 30000;
const int ATTIC = MENU + 15000;
const int FIRST_CARD_CLICK = ATTIC + 8000;
const int CARD_CLICKS = 3;
const int CARD_STEP = 3000;
// The story round: passes over every requested item of the location, a
// click every 700 ms (never four wrong clicks within two seconds).
const int ROUND_START = FIRST_CARD_CLICK + CARD_CLICKS * CARD_STEP + 4000;
const int ROUND_PASSES = 6;
const int ROUND_STEP = 700;
// After the round: the trophies' OK and "To the Attic", one every 3 s, and
// the attic's end of the box.
const int RESULT_CLICKS = 4;
const int RESULT_STEP = 3000;
const int BOX_END = 8000;
// A bonus round from its launch: the title card, the instructions' Play
// (clicked every 3 s, with room to spare), the first pair and
// the time between pairs, the win's show and its dialog's button.
const int BONUS_CARD = 3000;
const int BONUS_PLAY = 8000;
const int BONUS_PLAY_CLICKS = 5;
const int BONUS_PLAY_STEP = 3000;
const int BONUS_FIRST_PAIR = 26000;
const int BONUS_PAIR_STEP = 2500;
const int BONUS_WIN_SHOW = 6000;
// A vignette's picture and button fade in within a second; the next click
// comes well after.
const int VIGNETTE = 4000;

class Way {
public:
    void at(int ms, const std::string& what, const BonusPairs::Point& p)
    {
        m_text << event(ms / STORY_FRAME_MS, what, p);
    }
    void add(const std::string& events) { m_text << events; }
    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
};

// Passes over every requested item of the location's round from `start`,
// a click every 700 ms (never four wrong clicks within two seconds), then
// the trophies' OK and "To the Attic"; returns the time after the last
// click (no dialog shows during these rounds: the player has seen every
// tutorial).
int winRound(Way& way, const char* code, int start)
{
    // The passes keep off the dialogs' button; the items that lie wholly
    // under it are clicked once each after the passes, when what is left of
    // the round can only want them (a request may want every item of its
    // group).
    const std::vector<RoundItemPoints::Point> points = RoundItemPoints::requestedItemPoints(code, DIALOG_BUTTON_AREA);
    std::vector<RoundItemPoints::Point> under;
    std::set<int> all, kept;
    for (const RoundItemPoints::Point& p : points)
        kept.insert(p.item);
    for (const RoundItemPoints::Point& p : RoundItemPoints::requestedItemPoints(code)) {
        all.insert(p.item);
        if (kept.insert(p.item).second)
            under.push_back(p);
    }
    EXPECT_EQ(all, kept) << "every requested item of " << code << " can be clicked";
    int t = start;
    for (int pass = 0; pass < ROUND_PASSES; ++pass)
        for (const RoundItemPoints::Point& p : points) {
            way.at(t, "click left", BonusPairs::Point{p.x, p.y});
            t += ROUND_STEP;
        }
    for (const RoundItemPoints::Point& p : under) {
        way.at(t, "click left", BonusPairs::Point{p.x, p.y});
        t += ROUND_STEP;
    }
    for (int k = 0; k < RESULT_CLICKS; ++k, t += RESULT_STEP)
        way.at(t, "click left", MIDDLE_BUTTON);
    return t;
}

// A keepsake round of container 15 from the main menu, won, and back to
// the attic; returns the frame at which the attic has settled. The next
// one (Cupboard, round 5) is what the attic offers; the third keepsake
// (Barber Shop, round 5, won before) is chosen first when `third` is set.
// After the last one the attic offers the box's bonus game.
int storyRound(Way& way, bool third = false)
{
    way.at(MENU, "click left", MENU_PLAY);
    if (third)
        way.at(ATTIC - CARD_STEP, "click left", ATTIC_THIRD_KEEPSAKE);
    way.at(ATTIC, "click left", ATTIC_PLAY);
    for (int k = 0; k < CARD_CLICKS; ++k)
        way.at(FIRST_CARD_CLICK + k * CARD_STEP, "click left", TITLE_CARD);
    return (winRound(way, third ? "BAR" : "CUB", ROUND_START) + BOX_END) / STORY_FRAME_MS;
}

// A bonus round launched at `start`: its title card, instructions and
// pairs; returns the time its win dialog's button is clicked.
int playBonus(Way& way, int start, const std::string& code, int location, const char* word, BonusPairs::Moves moves)
{
    way.at(start + BONUS_CARD, "click left", TITLE_CARD);
    for (int k = 0; k < BONUS_PLAY_CLICKS; ++k)
        way.at(start + BONUS_PLAY + k * BONUS_PLAY_STEP, "click left", BonusPairs::PLAY_BUTTON);
    const BonusPairs::Round round = BonusPairs::roundOf(code, location, word);
    EXPECT_FALSE(round.pairs.empty()) << code;
    EXPECT_FALSE(round.playButtonOverPiece) << code;
    way.add(BonusPairs::pairInput(round.pairs, round.pairs.size(), moves, (start + BONUS_FIRST_PAIR) / STORY_FRAME_MS,
                                  BONUS_PAIR_STEP / STORY_FRAME_MS));
    const int won = start + BONUS_FIRST_PAIR + static_cast<int>(round.pairs.size()) * BONUS_PAIR_STEP + BONUS_WIN_SHOW;
    way.at(won, "click left", MIDDLE_BUTTON);
    return won;
}

// The frames at which the way reaches each sight.
struct Sights {
    int closing[4] = {0, 0, 0, 0};
    int question = 0;
    int answered = 0;
};

// From the main menu, with the last keepsake round won: the attic's bonus
// game (Junk Shop, combine), closing vignette 1, the last bonus round
// (Bookshop, move), closing vignettes 2 to 4 and the question, answered
// with the button at `answer`.
std::string closing(Sights& sights, const BonusPairs::Point& answer = QUESTION_ATTIC)
{
    Way way;
    way.at(MENU, "click left", MENU_PLAY);
    int t = ATTIC + BOX_END;
    way.at(t, "click left", ATTIC_PLAY);
    t = playBonus(way, t, "JUN", 15, "COMBINE", BonusPairs::CLICKS);
    t += VIGNETTE;
    sights.closing[0] = t / STORY_FRAME_MS;
    way.at(t, "click left", CONTINUE);
    t = playBonus(way, t, "BOO", 16, "MOVE", BonusPairs::DRAG);
    for (int k = 1; k < 4; ++k) {
        t += VIGNETTE;
        sights.closing[k] = t / STORY_FRAME_MS;
        way.at(t, "click left", CONTINUE);
    }
    t += VIGNETTE;
    sights.question = t / STORY_FRAME_MS;
    way.at(t, "click left", answer);
    t += VIGNETTE;
    sights.answered = t / STORY_FRAME_MS;
    return way.text();
}

// How far the caption of a dialog button stands from the middle of the
// button's face in a screenshot: the face is the box of the dark outline
// found within `area`, the caption the dark ink inside that outline.
struct Offset {
    double x = 1e9;
    double y = 1e9;
};
Offset captionOffset(const Screenshot& shot, const RoundItemPoints::Area& area)
{
    auto dark = [&](int x, int y) {
        const uint32_t c = shot.rgb(x, y);
        return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 250;
    };
    auto box = [&](int left, int top, int right, int bottom, int out[4]) {
        out[0] = right, out[1] = bottom, out[2] = left, out[3] = top;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (dark(x, y)) {
                    out[0] = std::min(out[0], x), out[1] = std::min(out[1], y);
                    out[2] = std::max(out[2], x), out[3] = std::max(out[3], y);
                }
        return out[0] <= out[2];
    };
    int face[4], ink[4];
    Offset offset;
    // The outline is a few pixels thick with rounded corners; the ink keeps
    // clear of it.
    if (box(area.left, area.top, area.right, area.bottom, face) &&
        box(face[0] + 8, face[1] + 7, face[2] - 8, face[3] - 7, ink)) {
        offset.x = (ink[0] + ink[2]) / 2.0 - (face[0] + face[2]) / 2.0;
        offset.y = (ink[1] + ink[3]) / 2.0 - (face[1] + face[3]) / 2.0;
    }
    return offset;
}

class StoryEndEndToEndTest : public ::testing::Test {
protected:
    // A program with its own user, whose player stands before the end, or
    // at a later point of it (storyprofile's points).
    static std::unique_ptr<GameProgram> preparedProgram(const char* point = "round")
    {
        std::unique_ptr<GameProgram> program(new GameProgram());
        if (!program->ready())
            return nullptr;
        const std::string tool = std::string(KB2_BINARY_DIR) + "/bin/storyprofile";
        pid_t child = ::fork();
        if (child == 0) {
            program->prepareEnvironment();
            if (!std::freopen("/dev/null", "w", stdout))
                ::_exit(126);
            const std::string data = std::string(KB2_SOURCE_DIR) + "/data";
            ::execl(tool.c_str(), tool.c_str(), PLAYER, data.c_str(), point, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return GameProgram::wait(child) == 0 ? std::move(program) : nullptr;
    }
    static std::string shot(const GameProgram& program, const std::string& name)
    {
        return program.folder() + "/" + name + ".bmp";
    }
    static std::vector<std::string> settings(const GameProgram& program, const std::string& name, int frames)
    {
        return {"KB2_FRAME_MS=" + std::to_string(STORY_FRAME_MS), "KB2_QUIT_AFTER_FRAMES=" + std::to_string(frames),
                "KB2_SCREENSHOT=" + shot(program, name)};
    }
    static void expectCleanRun(const GameProgram::Run& run)
    {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("Script Error"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    }

    // A run of the program on its own player that plays the way up to the
    // frame, started and not waited for (see finish).
    struct Started {
        GameProgram* program;
        std::string name;
        pid_t child;
    };
    static Started start(GameProgram& program, const std::string& name, const std::string& way, int frame)
    {
        const std::string input = program.folder() + "/" + name + ".txt";
        std::ofstream(input) << way;
        std::vector<std::string> run = settings(program, name, frame);
        run.push_back("KB2_INPUT_FILE=" + input);
        return Started{&program, name, program.start(run, program.folder() + "/" + name + ".log")};
    }
    static void finish(const Started& started)
    {
        GameProgram::Run run;
        run.status = GameProgram::wait(started.child, STORY_GUARD);
        run.output = GameProgram::readFile(started.program->folder() + "/" + started.name + ".log");
        expectCleanRun(run);
    }
    // A program on a copy of that program's saved players.
    static std::unique_ptr<GameProgram> copyOf(const GameProgram& from)
    {
        std::unique_ptr<GameProgram> program(new GameProgram());
        std::error_code error;
        const auto options =
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy(from.dataHome(), program->dataHome(), options, error);
        EXPECT_FALSE(error) << error.message();
        return program;
    }

    // Where the record says the player stands in the story: the attic's
    // box and slots, the opened boxes, the bonus rounds and the finished
    // story, every round's score and keepsake, the tutorials seen.
    static std::vector<std::string> storyProgress(const Vellumore5Player& p)
    {
        std::vector<std::string> fields = {"CURRENT_CONTAINER " + std::to_string(p.m_CurrentContainer),
                                           "CURRENT_ROUND " + std::to_string(p.m_CurrentRound),
                                           "PREVIOUS_ROUND " + std::to_string(p.m_PreviousRound)};
        for (int c = 1; c <= Vellumore5Player::CONTAINERS; ++c)
            fields.push_back("OpenedContainer " + std::to_string(c) + " " + std::to_string(p.isContainerOpened(c)));
        for (int c = 1; c <= Vellumore5Player::BONUS_ROUNDS; ++c)
            fields.push_back("brc_" + std::to_string(c) + " " + std::to_string(p.bonusRoundCompleted(c)));
        for (int l = 1; l <= Vellumore5Player::LOCATIONS; ++l)
            for (int r = 1; r <= Vellumore5Player::ROUNDS; ++r)
                fields.push_back("Location_" + std::to_string(l) + "_Round_" + std::to_string(r) + " score " +
                                 std::to_string(p.roundScore(l, r)) + " keepsake sent " +
                                 std::to_string(p.m_StarShown[l - 1][r - 1]));
        for (int t = 0; t < Vellumore5Player::TUTORIALS; ++t)
            fields.push_back("seentutorial_" + std::to_string(t + 1) + " " + std::to_string(p.seenTutorial(t)));
        return fields;
    }
    // The player the program saved stands where storyprofile's point puts
    // it.
    static void expectStoryprofilePoint(const GameProgram& program, const char* point)
    {
        SCOPED_TRACE(std::string("storyprofile's point ") + point);
        std::unique_ptr<GameProgram> prepared = preparedProgram(point);
        ASSERT_NE(nullptr, prepared);
        Kb2::SmartPtr<Vellumore5Player> written, saved;
        ASSERT_TRUE(readSavedPlayer(*prepared, PLAYER, written));
        ASSERT_TRUE(readSavedPlayer(program, PLAYER, saved));
        const std::vector<std::string> expected = storyProgress(*written);
        const std::vector<std::string> actual = storyProgress(*saved);
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(expected[i], actual[i]) << "storyprofile writes the first, the game saves the second";
    }
};

} // namespace

TEST_F(StoryEndEndToEndTest, TheLastRoundsLeadThroughTheClosingVignettesAndTheStoryStaysFinished)
{
    // The last keepsake round, won; the program is closed in the attic,
    // which offers the box's bonus game. Beside it, the third keepsake
    // round replayed and won: back in the attic the player stands where
    // storyprofile's first point puts it.
    std::unique_ptr<GameProgram> first = preparedProgram();
    std::unique_ptr<GameProgram> replay = preparedProgram();
    ASSERT_NE(nullptr, first) << "no prepared player";
    ASSERT_NE(nullptr, replay) << "no prepared player";
    Way round, third;
    const int boxEnded = storyRound(round);
    const int thirdEnded = storyRound(third, true);
    const Started rounds[] = {start(*first, "round", round.text(), boxEnded),
                              start(*replay, "third", third.text(), thirdEnded)};
    for (const Started& run : rounds)
        finish(run);
    Kb2::SmartPtr<Vellumore5Player> ending;
    ASSERT_TRUE(readSavedPlayer(*first, PLAYER, ending));
    ASSERT_GE(ending->roundScore(12, 5), 10) << "the last keepsake round won";
    EXPECT_FALSE(ending->bonusRoundCompleted(15));
    expectLooksLike(shot(*first, "round"), "story_bonus_due.png");
    Kb2::SmartPtr<Vellumore5Player> replayed;
    ASSERT_TRUE(readSavedPlayer(*replay, PLAYER, replayed));
    EXPECT_NE(Vellumore5Player::NO_GROUP, replayed->m_GroupIdByRequest[10][4][0]) << "Barber Shop, round 5, played";
    expectStoryprofilePoint(*replay, "round");

    // From there, the sights on the way to the end, each the end of a run
    // of its own on a copy of that player, side by side; the last two runs
    // answer the question, with "Attic" and with "Main Menu".
    Sights sights, toMenu;
    const std::string way = closing(sights);
    const std::string menuWay = closing(toMenu, QUESTION_MAIN_MENU);
    struct Stop {
        const char* name;
        int frame;
        const char* reference;
        const std::string* way;
    };
    const Stop stops[] = {
        {"closing1", sights.closing[0], "story_closing_1.png", &way},
        {"closing2", sights.closing[1], "story_closing_2.png", &way},
        {"closing3", sights.closing[2], "story_closing_3.png", &way},
        {"closing4", sights.closing[3], "story_closing_4.png", &way},
        {"question", sights.question, "story_question.png", &way},
        {"answered", sights.answered, "story_finished_attic.png", &way},
        {"menu", toMenu.answered, "story_answered_main_menu.png", &menuWay},
    };
    std::vector<std::unique_ptr<GameProgram>> programs;
    std::vector<Started> started;
    for (const Stop& stop : stops) {
        programs.push_back(copyOf(*first));
        started.push_back(start(*programs.back(), stop.name, *stop.way, stop.frame));
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(stops[i].name);
        finish(started[i]);
        expectLooksLike(shot(*programs[i], stops[i].name), stops[i].reference);
    }
    // The question's captions stand in the middle of their buttons.
    {
        const Screenshot question(shot(*programs[4], "question"));
        for (const RoundItemPoints::Area& button : {RoundItemPoints::Area{190, 395, 410, 455},
                                                    RoundItemPoints::Area{410, 395, 630, 455}}) {
            const Offset offset = captionOffset(question, button);
            EXPECT_LE(std::abs(offset.x), 4.0) << "caption of the button at x " << button.left;
            EXPECT_LE(std::abs(offset.y), 4.0) << "caption of the button at x " << button.left;
        }
    }
    // Before the question the story is not finished yet: the last two
    // bonus rounds are won and saved. At closing picture 1 and at the last
    // closing picture the player stands where storyprofile's points put it.
    ASSERT_TRUE(readSavedPlayer(*programs[3], PLAYER, ending));
    EXPECT_TRUE(ending->bonusRoundCompleted(15));
    EXPECT_TRUE(ending->bonusRoundCompleted(16));
    EXPECT_FALSE(ending->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED));
    expectStoryprofilePoint(*programs[0], "closing");
    expectStoryprofilePoint(*programs[3], "last");

    // The question answered either way and the program closed: every flag
    // up to the finished story's is saved, as storyprofile's last point
    // has it.
    for (size_t answered : {programs.size() - 2, programs.size() - 1}) {
        SCOPED_TRACE(stops[answered].name);
        ASSERT_TRUE(readSavedPlayer(*programs[answered], PLAYER, ending));
        for (int c = 1; c <= Vellumore5Player::STORY_COMPLETED; ++c)
            EXPECT_TRUE(ending->bonusRoundCompleted(c)) << c;
        EXPECT_EQ(16, ending->m_CurrentContainer);
        expectStoryprofilePoint(*programs[answered], "finished");
    }

    // Started again: the main menu's Play leads to the attic, which shows
    // the finished story again (the scrapbook open, on its first page).
    GameProgram& program = *programs[programs.size() - 2];
    Way again;
    again.at(MENU, "click left", MENU_PLAY);
    const int shown = (ATTIC + VIGNETTE) / STORY_FRAME_MS;
    expectCleanRun(program.play("again", again.text(), settings(program, "again", shown), STORY_GUARD));
    expectLooksLike(shot(program, "again"), "story_finished_attic_again.png");
    ASSERT_TRUE(readSavedPlayer(program, PLAYER, ending));
    EXPECT_TRUE(ending->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED));
}

// The finished story's attic opens with the scrapbook over it. The book
// closes with its own button; the attic behind it shows the sixteen opened
// boxes, says on its console that the scrapbook replays any round, and its
// Scrapbook button opens the book again. A keepsake clicked twice there
// replays its round (Lemonade Stand, round 1); won, the way leads back to
// the attic and its book, which closes again as before, and the attic's
// Main Menu button leads to the main menu.
TEST_F(StoryEndEndToEndTest, TheFinishedAtticsScrapbookClosesOpensAgainAndReplaysARound)
{
    const int closeAt = ATTIC + VIGNETTE;
    const int reopenAt = closeAt + VIGNETTE;
    const int keepsakeAt = reopenAt + VIGNETTE;
    const int cardAt = keepsakeAt + CARD_STEP + 8000;
    Way way;
    way.at(MENU, "click left", MENU_PLAY);
    way.at(closeAt, "click left", BOOK_CLOSE);
    way.at(reopenAt, "click left", ATTIC_SCRAPBOOK);
    // The keepsake: the first click chooses it, the second plays it.
    way.at(keepsakeAt, "click left", BOOK_FIRST_KEEPSAKE);
    way.at(keepsakeAt + CARD_STEP, "click left", BOOK_FIRST_KEEPSAKE);
    for (int k = 0; k < CARD_CLICKS; ++k)
        way.at(cardAt + k * CARD_STEP, "click left", TITLE_CARD);
    const int backAt = winRound(way, "LEM", cardAt + CARD_CLICKS * CARD_STEP + 4000) + BOX_END;
    way.at(backAt, "click left", BOOK_CLOSE);
    const int menuAt = backAt + VIGNETTE;
    way.at(menuAt, "click left", ATTIC_MAIN_MENU);
    const struct {
        const char* name;
        int frame;
        const char* reference;
    } stops[] = {
        {"closed", (reopenAt - 1000) / STORY_FRAME_MS, "story_finished_attic_closed.png"},
        {"reopened", (keepsakeAt - 1000) / STORY_FRAME_MS, "story_finished_attic_reopened.png"},
        {"back", (backAt - 1000) / STORY_FRAME_MS, "story_finished_attic_again.png"},
        {"closedagain", (menuAt - 1000) / STORY_FRAME_MS, "story_finished_attic_closed.png"},
        {"menu", (menuAt + ATTIC - MENU) / STORY_FRAME_MS, "story_finished_main_menu.png"},
    };
    std::vector<std::unique_ptr<GameProgram>> programs;
    std::vector<Started> started;
    for (const auto& stop : stops) {
        programs.push_back(preparedProgram("finished"));
        ASSERT_NE(nullptr, programs.back()) << "no prepared player";
        started.push_back(start(*programs.back(), stop.name, way.text(), stop.frame));
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(stops[i].name);
        finish(started[i]);
        expectLooksLike(shot(*programs[i], stops[i].name), stops[i].reference);
    }
    // The round was played again and the story stays finished.
    Kb2::SmartPtr<Vellumore5Player> player;
    ASSERT_TRUE(readSavedPlayer(*programs.back(), PLAYER, player));
    EXPECT_TRUE(player->bonusRoundCompleted(Vellumore5Player::STORY_COMPLETED));
    EXPECT_EQ(16, player->m_CurrentContainer);
    EXPECT_GE(player->roundScore(1, 1), 10);
    EXPECT_NE(-1, player->m_GroupIdByRequest[0][0][0]) << "the replayed round's requests are kept";
}

// A player who closes the game during the story's closing comes back to it:
// the main menu's Play leads on to the closing pictures where they stood,
// and on from there to the end. Closed after container 15's bonus round,
// the last bonus round is offered (closing picture 1, then the round);
// closed after the last bonus round, the closing pictures 2 to 4 and the
// question follow.
TEST_F(StoryEndEndToEndTest, ThePlayerLeftDuringTheClosingGoesOnWhereTheStoryStood)
{
    struct Case {
        const char* point;
        bool lastBonusAhead;
    };
    for (const Case& c : {Case{"closing", true}, Case{"last", false}}) {
        SCOPED_TRACE(c.point);
        std::unique_ptr<GameProgram> program = preparedProgram(c.point);
        ASSERT_NE(nullptr, program) << "no prepared player";
        Way way;
        way.at(MENU, "click left", MENU_PLAY);
        int t = ATTIC;
        const int firstPicture = (t - 1000) / STORY_FRAME_MS;
        if (c.lastBonusAhead) {
            way.at(t, "click left", CONTINUE);
            t = playBonus(way, t, "BOO", 16, "MOVE", BonusPairs::DRAG);
            t += VIGNETTE;
        }
        for (int k = 1; k < 4; ++k) {
            way.at(t, "click left", CONTINUE);
            t += VIGNETTE;
        }
        way.at(t, "click left", QUESTION_ATTIC);
        t += VIGNETTE;
        // The first picture on the way back, then the whole way.
        const std::string name = std::string(c.point) + "-picture";
        expectCleanRun(program->play(name, way.text(), settings(*program, name, firstPicture), STORY_GUARD));
        expectLooksLike(shot(*program, name), c.lastBonusAhead ? "story_closing_1.png" : "story_closing_2.png");
        const std::string whole = std::string(c.point) + "-way";
        expectCleanRun(program->play(whole, way.text(), settings(*program, whole, t / STORY_FRAME_MS), STORY_GUARD));
        Kb2::SmartPtr<Vellumore5Player> ending;
        ASSERT_TRUE(readSavedPlayer(*program, PLAYER, ending));
        for (int k = 1; k <= Vellumore5Player::STORY_COMPLETED; ++k)
            EXPECT_TRUE(ending->bonusRoundCompleted(k)) << k;
        EXPECT_EQ(16, ending->m_CurrentContainer);
        // The finished attic's book opens on the page of the last round
        // played: the appendix after the last bonus round, else page 1.
        expectLooksLike(shot(*program, whole),
                        c.lastBonusAhead ? "story_finished_attic.png" : "story_finished_attic_again.png");
    }
}
