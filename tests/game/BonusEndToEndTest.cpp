// Plays the four bonus rounds in the real game, headless. Each test makes a
// player through the main menu, who stands where the game leaves a player
// whose container 13 offers its bonus game (the story rounds of containers
// 1 to 13 won, the bonus rounds of 1 to 12); each run then starts a bonus
// location the way the attic's bonus button does (KB2_START_ROUND with the
// bonus location's code: the launcher, its title card, round 0 and the kind
// the data plays there), clicks the title card and the instructions' Play
// button and makes pairs with clicks and drags worked out from the data:
// the pairs' pieces and targets are the scene description's items, paired
// by their name texts, clicked at a point well inside their pictures.
//   - the move round left alone with a piece in hand until the clock runs
//     out: the lose dialog (bonus_lost.png), the piece back in its place,
//     nothing recorded;
//   - the build round half made (bonus_play.png);
//   - each kind won (build and combine by clicks, match by clicks with each
//     first half clicked twice, move by dragging),
//     the player's progress read back after each: the bonus rounds of
//     containers 13, 14 and 15 flagged in turn (each container's story
//     rounds won before its bonus round is played), and the last round,
//     with 15 done, flagging 16 and moving the player on to it; the won
//     build round's dialog against bonus_won.png; after the match round
//     the way on through the attic: container 15 opened with its key,
//     then the book opened with the Scrapbook button;
//   - a bonus round won that no container offers now: a match round while
//     container 7 (whose bonus game is the build round) holds one keepsake
//     of four, the combine round before the Cupboard's fifth round (the
//     last story round of container 15, whose bonus game it is) and again
//     once container 15's bonus round is won (storyprofile's players):
//     nothing of the player's progress changes.
//
// Every frame counts 100 ms of the game's clock (KB2_FRAME_MS; the engine
// hands its tasks at most 100 ms a frame, so this is as fast as the clock
// goes): the three minutes of a round are 1800 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/core/FileArchive.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "game/Vellumore5Player.h"
#include "game/hub/ContainerCodes.h"
#include "tests/game/BonusPairs.h"
#include "tests/game/GameProgram.h"
#include "tests/game/ReferencePicture.h"
#include "tests/game/Screenshot.h"
#include "tests/support/PngPictures.h"

using BonusPairs::event;

namespace {

const int BONUS_FRAME_MS = 100;

// The times of a run (game time, in milliseconds): the title card's
// click (kept until the card may go), the instructions' Play button, the
// first move and the time between pairs (more than a match's glide and
// fade of 1.5 s). The card waits for the round's pictures and sounds, and
// Play is clicked every 3 s over 15 s with room to spare: the clicks after
// the instructions have closed land on no piece (checked against the data)
// and are too far apart to lock the player out.
const int CARD_CLICK = 3000;
const int FIRST_PLAY_CLICK = 10000;
const int PLAY_CLICKS = 6;
const int PLAY_CLICK_STEP = 3000;
const int FIRST_MOVE = 28000;
const int PAIR_STEP = 2500;
// The win's closing show (at most 3 s) and the dialog's fade-in.
const int WIN_SHOW = 6000;
const int ROUND_TIME = 180000;
// A point on the title card.
const BonusPairs::Point CARD{400, 300};
// The middles of the win dialog's header and of its one button.
const BonusPairs::Point WIN_HEADER{400, 96};
const BonusPairs::Point WIN_BUTTON{400, 432};
// The attic after a won bonus round: the frames until it is up, a point on
// container 15 (its picture at (420, 306)), the frames until the opened
// box's keepsakes have reached their buttons and the console is ready (the
// scripts' last answer comes 1.3 s after the opening), the attic's
// Scrapbook button and the frames until the book is open.
const int ATTIC_WAIT = 40;
const BonusPairs::Point BOX_15{480, 340};
const int OPENING_WAIT = 30;
const BonusPairs::Point SCRAPBOOK_BUTTON{87, 503};
const int BOOK_WAIT = 25;

// The location (1 to 12) and round of the keepsake code "<container>_<slot>"
// of the attic's texts (e.g. "LEM_3": 1 and 3); 0 and 0 when there is none.
std::pair<int, int> keepsakeRound(int container, int slot)
{
    static Kb2::SmartPtr<Kb2::PropertyStore> texts;
    if (!texts) {
        texts = new Kb2::PropertyStore();
        texts->loadFile(std::string(KB2_SOURCE_DIR) + "/data/properties/attic_texts.xml");
    }
    const std::string code =
        Kb2::asString(texts->getValue(std::to_string(container) + "_" + std::to_string(slot)));
    const int index = code.size() >= 5 ? containerCodeIndex(code.substr(0, 3)) : -1;
    if (index < 0 || index >= Vellumore5Player::LOCATIONS || code[4] < '1' || code[4] > '5')
        return {0, 0};
    return {index + 1, code[4] - '0'};
}

// The title card and the instructions.
std::string startInput()
{
    std::string input = event(CARD_CLICK / BONUS_FRAME_MS, "click left", CARD);
    for (int k = 0; k < PLAY_CLICKS; ++k)
        input += event((FIRST_PLAY_CLICK + k * PLAY_CLICK_STEP) / BONUS_FRAME_MS, "click left",
                       BonusPairs::PLAY_BUTTON);
    return input;
}

// The last Play click's frame.
int lastPlayFrame()
{
    return (FIRST_PLAY_CLICK + (PLAY_CLICKS - 1) * PLAY_CLICK_STEP) / BONUS_FRAME_MS;
}

// The start, then the first `count` pairs made by the moves.
std::string makePairs(const std::vector<BonusPairs::Pair>& pairs, size_t count, BonusPairs::Moves moves)
{
    return startInput() +
           BonusPairs::pairInput(pairs, count, moves, FIRST_MOVE / BONUS_FRAME_MS, PAIR_STEP / BONUS_FRAME_MS);
}

// The frame after the moves of `count` pairs.
int endOf(size_t count)
{
    return (FIRST_MOVE + static_cast<int>(count) * PAIR_STEP) / BONUS_FRAME_MS;
}

class BonusEndToEndTest : public ::testing::Test {
protected:
    static constexpr std::chrono::minutes GUARD{10};
    static constexpr int MENU_FRAME = 300;
    static constexpr const char* PLAYER = "Bea";

    // The player, made through the main menu, plays the bonus round of
    // container 13 next.
    void SetUp() override
    {
        ASSERT_TRUE(program.ready()) << program.program() << " is not built";
        GameProgram::Run made =
            play("player",
                 std::to_string(MENU_FRAME) + " text " + PLAYER + "\n" + std::to_string(MENU_FRAME + 10) +
                     " click left 290 392\n",
                 {"KB2_FRAME_MS=40", "KB2_QUIT_AFTER_FRAMES=" + std::to_string(MENU_FRAME + 60)});
        ASSERT_EQ(made.status, 0) << made.output;
        moveTo(13);
    }

    GameProgram::Run play(const std::string& name, const std::string& input, const std::vector<std::string>& settings)
    {
        return program.play(name, input, settings, GUARD);
    }
    std::string shot(const std::string& name) const { return program.folder() + "/" + name + ".bmp"; }
    std::string playerFile(const std::string& name = PLAYER) const
    {
        return program.saveFolder() + "/players/" + name + ".plr";
    }

    // The player's record read from the player's file, changed and written
    // back when `change` is given.
    bool player(Kb2::SmartPtr<Vellumore5Player>& record,
                const std::function<void(Vellumore5Player&)>& change = nullptr, const std::string& name = PLAYER)
    {
        Kb2::SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
        store->sourceFlags = Kb2::LOAD_SCRAMBLED;
        if (!store->loadFile(playerFile(name)))
            return false;
        Kb2::PropertyNode* node = store->getNode("player");
        if (!node)
            return false;
        record = new Vellumore5Player(node);
        if (!change)
            return true;
        change(*record);
        Kb2::SmartPtr<Kb2::PropertyNode> data(new Kb2::PropertyNode("player", "Player"));
        record->saveData(data.get());
        store->setProperty(data.get());
        return store->save();
    }
    // The player stands in the container with the first `won` of its four
    // story rounds won (with gold), as the game leaves a player there: the
    // containers before it done (their story rounds and bonus rounds won),
    // it and they open. With all four won its bonus round is next.
    void moveTo(int container, int won = 4)
    {
        Kb2::SmartPtr<Vellumore5Player> record;
        ASSERT_TRUE(player(record, [container, won](Vellumore5Player& p) {
            for (int c = 1; c <= Vellumore5Player::CLOSING_CONTAINER; ++c) {
                for (int slot = 1; slot <= 4; ++slot) {
                    const std::pair<int, int> round = keepsakeRound(c, slot);
                    ASSERT_GT(round.first, 0) << "keepsake " << c << "_" << slot;
                    const bool gold = c < container || (c == container && slot <= won);
                    p.m_RoundScore[round.first - 1][round.second - 1] = gold ? 15 : 0;
                    p.m_StarShown[round.first - 1][round.second - 1] = gold;
                }
            }
            for (int c = 1; c <= Vellumore5Player::CONTAINERS; ++c)
                p.m_OpenedContainer[c - 1] = c <= container;
            for (int c = 1; c <= Vellumore5Player::BONUS_ROUNDS; ++c)
                p.setBonusRoundCompleted(c, c < container);
            p.m_CurrentContainer = container;
            p.m_CurrentRound = won < 4 ? won + 1 : 4;
            p.m_PreviousRound = p.m_CurrentRound > 1 ? p.m_CurrentRound - 1 : 1;
        })) << playerFile();
    }
    // storyprofile's player NAME at its POINT of the ending, made the
    // current player.
    bool storyProfile(const std::string& name, const std::string& point)
    {
        const std::string tool = std::string(KB2_BINARY_DIR) + "/bin/storyprofile";
        pid_t child = ::fork();
        if (child == 0) {
            program.prepareEnvironment();
            if (!std::freopen("/dev/null", "w", stdout))
                ::_exit(126);
            const std::string data = std::string(KB2_SOURCE_DIR) + "/data";
            ::execl(tool.c_str(), tool.c_str(), name.c_str(), data.c_str(), point.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return GameProgram::wait(child) == 0;
    }

    static void expectCleanRun(const GameProgram::Run& run)
    {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Bonus round"), std::string::npos) << run.output;
    }

    GameProgram program;
};

struct Kind {
    const char* code;
    int location;
    const char* word;
    size_t pairs;
    BonusPairs::Moves moves;
};
// The four bonus locations in the order the story brings them: the bonus
// rounds of containers 13 to 15 and the last round.
const Kind KINDS[] = {
    {"COR", 13, "BUILD", 10, BonusPairs::CLICKS},
    {"TOO", 14, "MATCH", 5, BonusPairs::CLICKS_TWICE},
    {"JUN", 15, "COMBINE", 5, BonusPairs::CLICKS},
    {"BOO", 16, "MOVE", 10, BonusPairs::DRAG},
};

BonusPairs::Round checkedRound(const Kind& kind)
{
    BonusPairs::Round round = BonusPairs::roundOf(kind.code, kind.location, kind.word);
    EXPECT_EQ(kind.pairs, round.pairs.size()) << kind.code;
    EXPECT_FALSE(round.playButtonOverPiece) << kind.code << ": a piece lies under the Play button";
    return round;
}

// The mean difference of the screenshot's square of half-size 20 around
// the point against the same square of the reference picture.
double differenceAround(const std::string& shotPath, const std::string& reference, const BonusPairs::Point& p)
{
    Screenshot shot(shotPath);
    std::vector<uint32_t> expected;
    int width = 0, height = 0;
    if (!PngTest::readPng(std::string(KB2_SOURCE_DIR) + "/tests/fixtures/game/" + reference, expected, width, height) ||
        shot.width() != width || shot.height() != height)
        return 255.0;
    long long total = 0, count = 0;
    for (int y = std::max(0, p.y - 20); y < std::min(height, p.y + 20); ++y)
        for (int x = std::max(0, p.x - 20); x < std::min(width, p.x + 20); ++x, ++count)
            for (int shift = 0; shift < 24; shift += 8)
                total += std::abs(static_cast<int>((shot.rgb(x, y) >> shift) & 0xFF) -
                                  static_cast<int>((expected[static_cast<size_t>(y) * width + x] >> shift) & 0xFF));
    return count ? static_cast<double>(total) / (3.0 * count) : 255.0;
}

} // namespace

TEST_F(BonusEndToEndTest, TheClockRunsOutWithAPieceInHand)
{
    // The move round's piece whose place on the side lies furthest right
    // (beside the lose dialog), picked up and carried away.
    const BonusPairs::Round boo = checkedRound(KINDS[3]);
    ASSERT_FALSE(boo.pairs.empty());
    BonusPairs::Pair held = boo.pairs.front();
    for (const BonusPairs::Pair& p : boo.pairs)
        if (p.a.x > held.a.x)
            held = p;
    ASSERT_GT(held.a.x, 730) << "no piece beside the dialog";
    const int pickUp = FIRST_MOVE / BONUS_FRAME_MS;
    const std::string input =
        startInput() + event(pickUp, "click left", held.a) + event(pickUp + 5, "move", BonusPairs::Point{400, 300});
    // The clock starts with the first Play click that finds the
    // instructions, at the latest with the last.
    const int quit = lastPlayFrame() + (ROUND_TIME + WIN_SHOW) / BONUS_FRAME_MS;
    GameProgram::Run lost = play("lost", input,
                                 {"KB2_FRAME_MS=" + std::to_string(BONUS_FRAME_MS), "KB2_START_ROUND=BOO",
                                  "KB2_QUIT_AFTER_FRAMES=" + std::to_string(quit), "KB2_SCREENSHOT=" + shot("lost")});
    expectCleanRun(lost);
    // The lose dialog, the piece back in its place.
    ReferencePicture::expectLooksLike(shot("lost"), "bonus_lost.png");
    EXPECT_LE(differenceAround(shot("lost"), "bonus_lost.png", held.a), 12.0) << "the piece's place";
    Kb2::SmartPtr<Vellumore5Player> bea;
    ASSERT_TRUE(player(bea)) << playerFile();
    EXPECT_EQ(13, bea->m_CurrentContainer);
    for (int c = 1; c <= Vellumore5Player::CONTAINERS; ++c)
        EXPECT_EQ(c < 13, bea->bonusRoundCompleted(c)) << "container " << c;
}

TEST_F(BonusEndToEndTest, TheBuildRoundInPlay)
{
    // Half the pieces on the picture, five stars filled.
    const BonusPairs::Round cor = checkedRound(KINDS[0]);
    GameProgram::Run half = play("half", makePairs(cor.pairs, 5, BonusPairs::CLICKS),
                                 {"KB2_FRAME_MS=" + std::to_string(BONUS_FRAME_MS), "KB2_START_ROUND=COR",
                                  "KB2_QUIT_AFTER_FRAMES=" + std::to_string(endOf(5)), "KB2_SCREENSHOT=" + shot("half")});
    expectCleanRun(half);
    ReferencePicture::expectLooksLike(shot("half"), "bonus_play.png");
}

TEST_F(BonusEndToEndTest, EachKindIsWonByItsOwnMovesAndRecorded)
{
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.code);
        const BonusPairs::Round round = checkedRound(kind);
        const std::string name = std::string("won-") + kind.code;
        std::string input = makePairs(round.pairs, round.pairs.size(), kind.moves);
        int quit = endOf(round.pairs.size()) + WIN_SHOW / BONUS_FRAME_MS;
        // Won, the match round (container 14's bonus game) goes on the
        // game's own way: the win's one button leads to the attic, where
        // container 15 waits for its key; the key is carried onto the box,
        // which opens, and then the Scrapbook button opens the book.
        const bool onToTheBook = kind.location == 14;
        if (onToTheBook) {
            input += event(quit, "click left", WIN_BUTTON) + event(quit + ATTIC_WAIT, "move", BOX_15) +
                     event(quit + ATTIC_WAIT + 2, "click left", BOX_15) +
                     event(quit + ATTIC_WAIT + 2 + OPENING_WAIT, "click left", SCRAPBOOK_BUTTON);
            quit += ATTIC_WAIT + 2 + OPENING_WAIT + BOOK_WAIT;
        }
        GameProgram::Run won = play(name, input,
                                    {"KB2_FRAME_MS=" + std::to_string(BONUS_FRAME_MS),
                                     std::string("KB2_START_ROUND=") + kind.code,
                                     "KB2_QUIT_AFTER_FRAMES=" + std::to_string(quit), "KB2_SCREENSHOT=" + shot(name)});
        expectCleanRun(won);
        // The win dialog with the prize.
        if (kind.location == 13)
            ReferencePicture::expectLooksLike(shot(name), "bonus_won.png");
        Kb2::SmartPtr<Vellumore5Player> bea;
        ASSERT_TRUE(player(bea)) << playerFile();
        for (int c = 1; c <= Vellumore5Player::BONUS_ROUNDS; ++c)
            EXPECT_EQ(c <= kind.location, bea->bonusRoundCompleted(c)) << "container " << c;
        if (onToTheBook) {
            // The attic made container 15 current, and it was opened.
            EXPECT_EQ(15, bea->m_CurrentContainer);
            EXPECT_TRUE(bea->m_OpenedContainer[14]) << "container 15 opened with its key";
            // The book is open on its appendix: its frame, its right-hand
            // page and its close button as the reference; the left-hand
            // page's tabs and keys follow the progress, and so does the
            // attic dimmed beside the book.
            ReferencePicture::expectLooksLike(shot(name), "scrapbook_appendix.png",
                                              {{0, 90, 112, 520, 255}, {112, 95, 365, 335, 255}, {712, 0, 799, 599, 255}});
        }
        if (kind.location < 16) {
            if (!onToTheBook) {
                EXPECT_EQ(kind.location, bea->m_CurrentContainer);
            }
            // The attic opens the next container, whose story rounds are
            // won next; after container 15 the story's last round follows.
            if (kind.location < 15)
                moveTo(kind.location + 1);
        } else {
            EXPECT_EQ(16, bea->m_CurrentContainer) << "the last round moves the player on";
        }
    }
}

TEST_F(BonusEndToEndTest, ARoundNoContainerOffersIsPlayedForPracticeAndRecordsNothing)
{
    // A bonus round the game does not offer the player now, started by
    // KB2_START_ROUND and won: nothing of the player's progress changes.
    struct Case {
        const char* what;
        const char* player;   // Bea, or storyprofile's player ...
        const char* point;    // ... at this point of the ending
        int container;        // Bea's container ...
        int won;              // ... and how many of its story rounds are won
        const Kind& kind;
    };
    const Case cases[] = {
        // Container 7's bonus game is the build round, and it is not due.
        {"a match round in container 7 with one keepsake of four", PLAYER, "", 7, 1, KINDS[1]},
        // Container 15's bonus game, before its last story round.
        {"the combine round before the Cupboard's fifth round", "Ending", "round", 0, 0, KINDS[2]},
        // Container 15's bonus game again, once won: the last round is next.
        {"the combine round once it is won", "Ending", "closing", 0, 0, KINDS[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.point[0])
            ASSERT_TRUE(storyProfile(c.player, c.point));
        else
            moveTo(c.container, c.won);
        Kb2::SmartPtr<Vellumore5Player> before;
        ASSERT_TRUE(player(before, nullptr, c.player)) << playerFile(c.player);
        const BonusPairs::Round round = checkedRound(c.kind);
        const std::string name = std::string("practice-") + c.kind.code + "-" + c.point;
        GameProgram::Run won =
            play(name, makePairs(round.pairs, round.pairs.size(), c.kind.moves),
                 {"KB2_FRAME_MS=" + std::to_string(BONUS_FRAME_MS), std::string("KB2_START_ROUND=") + c.kind.code,
                  "KB2_QUIT_AFTER_FRAMES=" + std::to_string(endOf(round.pairs.size()) + WIN_SHOW / BONUS_FRAME_MS),
                  "KB2_SCREENSHOT=" + shot(name)});
        expectCleanRun(won);
        // Won: the win dialog's header and its one button, the way to the
        // attic, as every kind's win shows them.
        for (const BonusPairs::Point& p : {WIN_HEADER, WIN_BUTTON})
            EXPECT_LE(differenceAround(shot(name), "bonus_won.png", p), 12.0) << "the win dialog at " << p.x;
        Kb2::SmartPtr<Vellumore5Player> after;
        ASSERT_TRUE(player(after, nullptr, c.player)) << playerFile(c.player);
        EXPECT_EQ(before->m_CurrentContainer, after->m_CurrentContainer);
        for (int n = 1; n <= Vellumore5Player::BONUS_ROUNDS; ++n)
            EXPECT_EQ(before->bonusRoundCompleted(n), after->bonusRoundCompleted(n)) << "container " << n;
        for (int location = 1; location <= Vellumore5Player::LOCATIONS; ++location)
            for (int r = 1; r <= Vellumore5Player::ROUNDS; ++r)
                EXPECT_EQ(before->roundScore(location, r), after->roundScore(location, r))
                    << "location " << location << ", round " << r;
    }
}
