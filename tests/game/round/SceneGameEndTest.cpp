// The end of a round: the end sequence, trophies before the result, the
// story results by the number of requests served, and blitz times in the
// player's record and the best-time table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/app/HighScoreManager.h"
#include "engine/app/HighScoreTable.h"
#include "engine/media/FontBitmap.h"
#include "engine/scene/Label.h"
#include "engine/app/SettingsManager.h"
#include "engine/core/PropertyValue.h"
#include "game/DialogMedium.h"
#include "game/Vellumore5GameSettings.h"
#include "game/Vellumore5ScoreEntry.h"
#include "tests/engine/scene/LabelTestSupport.h"
#include "tests/game/round/SceneGameTestSupport.h"

namespace {

// Helpers over SceneGameTest::Fixture that read the message dialog on screen, skipping dialogs
// that are closing, and serve customers until the round completes.
class SceneGameEndTest : public SceneGameTest::Fixture {
protected:
    // The header of the message dialog on top of the scene, or "".
    std::string topHeader() const
    {
        // Takes the last non-closing message dialog in the scene's list as the one on top.
        DialogMedium* top = nullptr;
        for (const Kb2::SmartPtr<Kb2::Dialog>& dialog : scene->dialogs())
            if (DialogMedium* medium = dynamic_cast<DialogMedium*>(dialog.get()))
                if (!medium->isClosing())
                    top = medium;
        return top && top->header() ? top->header()->text().bytes() : std::string();
    }
    // The captions of the top message dialog's buttons in use.
    std::string topCaptions() const
    {
        for (const Kb2::SmartPtr<Kb2::Dialog>& dialog : scene->dialogs())
            if (DialogMedium* medium = dynamic_cast<DialogMedium*>(dialog.get()))
                if (!medium->isClosing())
                    return GameDialogTest::buttonCaptions(medium);
        // none, not an empty string, so that no dialog stays distinguishable from a dialog with no
        // captions.
        return "none";
    }
    std::string topMessage() const
    {
        for (const Kb2::SmartPtr<Kb2::Dialog>& dialog : scene->dialogs())
            if (DialogMedium* medium = dynamic_cast<DialogMedium*>(dialog.get()))
                if (!medium->isClosing() && medium->message())
                    return medium->message()->text().bytes();
        return std::string();
    }
    // Serves every customer until the round is complete.
    void serveAll()
    {
        // Repeats passes over the customer slots, since serving can bring further customers. The
        // 40-pass guard ends the loop even if the round never completes.
        for (int guard = 0; guard < 40 && !scene->m_roundComplete; ++guard)
            for (int s = 0; s < SceneGame::CUSTOMERS; ++s)
                if (scene->customer(s))
                    serve(s);
    }
};

TEST_F(SceneGameEndTest, TheBlitzCountEndsOnItsPlaceWhateverItsDigits)
{
    // The found count stands right-aligned on x 230 before the count box's
    // slash, the number asked for starts on 277 after it. The test font
    // measures 10 a character less 2.
    describeLocation("LEM", SceneGameTest::plainGroups(12, 1));
    // LEM with 12 plain groups, started with mode and round both 0.
    ASSERT_NE(nullptr, startRound("LEM", 0, 0));
    Kb2::Label* found = scene->foundCountLabel();
    ASSERT_NE(nullptr, found);
    Kb2::SmartPtr<Kb2::FontBitmap> font = LabelTest::monoFont();
    found->setFont(font.get());
    // Where the drawn text ends: a label's text starts at its left edge.
    const auto end = [found] {
        found->updateLayout();
        return found->left() + found->textRect().width;
    };
    // Serves one customer at a time until the count leaves 0, so the first check sees a one-digit
    // count.
    for (int s = 0; s < SceneGame::CUSTOMERS && found->text().bytes() == "0"; ++s)
        if (scene->customer(s))
            serve(s);
    ASSERT_EQ("1", found->text().bytes());
    // The mono font makes "1" 8 wide and "12" 18 wide, so the label's left edge moves from 222 to
    // 212 while the text still ends at 230.
    EXPECT_FLOAT_EQ(230.0f, end());
    serveAll();
    ASSERT_EQ("12", found->text().bytes());
    EXPECT_FLOAT_EQ(230.0f, end());
    EXPECT_FLOAT_EQ(277.0f, scene->requiredCountLabel()->x());
}

TEST_F(SceneGameEndTest, StoryResultsWhenTheClockRunsOut)
{
    const struct {
        int found;
        const char* header;
        const char* sound;
        bool won;
    } cases[] = {
        {13, "ROUND_WIN_SILVER", "SFX_level_complete_10", true},
        {12, "ROUND_WIN_BRONZE", "SFX_level_complete_10", true},
        {10, "ROUND_WIN_BRONZE", "SFX_level_complete_10", true},
        {9, "ROUND_LOSE", "SFX_level_fail", false},
    };
    // Each case uses a fresh location, from containerCode(1) on. A win sets g_LastWonLocation to
    // that location, while a loss leaves the 7 put there beforehand.
    int location = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        const std::string code = SceneGameBase::containerCode(location);
        describeLocation(code, SceneGameTest::plainGroups(20, 1));
        SceneGame::g_LastWonLocation = 7;
        sounds.played.clear();
        ASSERT_NE(nullptr, startRound(code, 5, 1));
        scene->m_found = c.found;
        // 40 ms runs out within the first three of the five 16 ms frames, so the clock has stopped
        // at 0 and clicks are refused.
        scene->m_time = 40;
        frames(5, 16);
        EXPECT_EQ(0, scene->m_time);
        EXPECT_FALSE(scene->m_acceptClicks);
        EXPECT_EQ("", topHeader()) << "the result waits for the end delay";
        frames(80, 16);
        EXPECT_EQ(c.header, topHeader());
        EXPECT_EQ(std::string(c.header) + " with " + std::to_string(c.found) + " served", topMessage());
        // "Replay" and "Attic" are the buttons' pictures' own words.
        EXPECT_EQ("|", topCaptions());
        EXPECT_EQ(1, count(c.sound));
        EXPECT_EQ(c.won ? location : 7, SceneGame::g_LastWonLocation);
        EXPECT_TRUE(scene->m_paused);
        // Removed so the next case's startRound does not meet this scene in the manager.
        Kb2::SceneManager::getInstance()->removeScene(scene);
        ++location;
    }
}

TEST_F(SceneGameEndTest, AServedRoundIsGoldEvenWhenTheClockRunsOutDuringTheLastFlight)
{
    describeLocation("LEM", SceneGameTest::plainGroups(16, 1));
    ASSERT_NE(nullptr, startRound("LEM", 5, 3));
    serveAll();
    ASSERT_EQ(15, scene->m_found);
    // The clock stood still once the last request was served.
    const int32_t left = scene->m_time;
    frames(100, 16);
    EXPECT_EQ(left, scene->m_time);
    // Trophy 5 (full round) and 6 (more than three minutes left) come
    // first, one dialog each, in rule order.
    EXPECT_EQ("New trophy", topHeader());
    EXPECT_EQ("Trophy 5\n\n", topMessage());
    // Closing one trophy dialog brings up the next; the result appears only after both are closed.
    scene->onCommand("NEW_TROPHY_CLOSE", nullptr);
    EXPECT_EQ("Trophy 6\n\n", topMessage());
    scene->onCommand("NEW_TROPHY_CLOSE", nullptr);
    EXPECT_EQ("ROUND_WIN_GOLD", topHeader());
    EXPECT_TRUE(player->m_TrophyEarned[5]);
    EXPECT_TRUE(player->m_TrophyEarned[6]);
    EXPECT_EQ(2, count("SFX_get_trophy"));
    EXPECT_EQ(1, count("SFX_level_complete_15"));
    EXPECT_EQ(1, SceneGame::g_LastWonLocation);
    // The round's progress is on disk.
    Kb2::PlayerManager::releaseInstance();
    Kb2::PlayerManager* reloaded = Kb2::PlayerManager::create("1");
    ASSERT_TRUE(reloaded->load());
    Vellumore5Player* saved = dynamic_cast<Vellumore5Player*>(reloaded->getCurrentPlayer());
    ASSERT_NE(nullptr, saved);
    // LEM is location 1 (see g_LastWonLocation above) and this was round 3, which places the score
    // at [0][2].
    EXPECT_EQ(15, saved->m_RoundScore[0][2]);
    EXPECT_TRUE(saved->m_TrophyEarned[6]);
    // The fixture's player pointer now refers to the reloaded object, since the old one belonged
    // to the released manager.
    player = saved;
}

TEST_F(SceneGameEndTest, TheEndSequenceRunsOnce)
{
    describeLocation("BIK", SceneGameTest::plainGroups(20, 1));
    ASSERT_NE(nullptr, startRound("BIK", 5, 1));
    scene->m_found = 4;
    scene->m_time = 0;
    // Two calls with no frame between them must still start the end sequence only once.
    scene->onTimeUp();
    scene->onTimeUp();
    frames(100, 16);
    EXPECT_EQ(1, count("SFX_level_fail"));
    EXPECT_EQ("ROUND_LOSE", topHeader());
}

TEST_F(SceneGameEndTest, BlitzBestTimesGoToTheRecordAndTheBestTimeTable)
{
    // The best-times scene the round leaves for.
    describe(data->scenes(), "Scene", "SCENE_BLITZ_TIMES");
    describe(data->scenes(), "AlphaTransition", "TRANSITION_DEFAULT");
    Kb2::ObjectFactory::get()->registerType(Vellumore5ScoreEntry::TYPE_NAME, &Vellumore5ScoreEntry::create);
    Kb2::HighScoreManager* scores = Kb2::HighScoreManager::create("1");
    ASSERT_NE(nullptr, scores);
    const struct {
        const char* what;
        int32_t best;      // stored before the round
        int32_t time;      // the round's time
        const char* header;
        const char* sound;
        int32_t bestAfter;
    } cases[] = {
        {"first time at the location", Vellumore5Player::NO_TIME, 95000, "ROUND_WIN_BLITZ_BEST", "SFX_level_complete_15", 95000},
        {"faster", 96000, 95000, "ROUND_WIN_BLITZ_BEST", "SFX_level_complete_15", 95000},
        {"as fast is no best", 95000, 95000, "ROUND_WIN_BLITZ", "SFX_level_complete_10", 95000},
    };
    // Marked earned beforehand, and the result header is then expected to be on top once the
    // frames have run.
    player->m_TrophyEarned[9] = true;
    player->m_TrophyEarned[10] = true;
    // One more kept time per case, so the table grows to 1, 2 and 3 entries.
    int entries = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        describeLocation("LEM", SceneGameTest::plainGroups(6, 2));
        player->m_BlitzTimes[0] = c.best;
        sounds.played.clear();
        ASSERT_NE(nullptr, startRound("LEM", 0, 0));
        EXPECT_EQ(6, scene->m_required);
        serveAll();
        EXPECT_EQ("6", scene->foundCountLabel()->text().bytes());
        // 95000 ms is 1:35. A best needs a strictly shorter time, so equalling the stored 95000
        // keeps the plain header.
        scene->m_time = c.time;
        frames(80, 16);
        EXPECT_EQ(c.header, topHeader());
        EXPECT_EQ(std::string(c.header) + " with 1:35 served", topMessage()) << "the message tells the time";
        EXPECT_EQ(1, count(c.sound));
        EXPECT_EQ(c.bestAfter, player->m_BlitzTimes[0]);
        // Online scores are off: the time goes to the local table of the
        // location, which is saved.
        scene->onCommand("END_ROUND_BLITZ", nullptr);
        ++entries;
        Kb2::HighScoreTable* table = SceneGame::blitzTableFor(1);
        ASSERT_NE(nullptr, table);
        ASSERT_EQ(entries, table->getEntries().size());
        EXPECT_TRUE(player->seenTutorial(0));
        // The round leaves for the best times.
        for (int i = 0; i < 100; ++i) {
            Kb2::SceneManager::getInstance()->tick(16);
            frames(1, 16);
        }
        ASSERT_NE(nullptr, Kb2::SceneManager::getInstance()->currentScene());
        EXPECT_EQ("SCENE_BLITZ_TIMES", Kb2::SceneManager::getInstance()->currentScene()->name());
    }
    EXPECT_EQ(scores->getTable("BIK").get(), SceneGame::blitzTableFor(1)) << "the table keeps the score file's names";
    // The times are on disk, best first.
    Kb2::HighScoreManager::releaseInstance();
    scores = Kb2::HighScoreManager::create("1");
    ASSERT_TRUE(scores->getTables().count("BIK"));
    const Kb2::HighScoreTable& table = *scores->getTables().at("BIK");
    // Three entries, one per case, sorted so that the 95000 time comes first.
    ASSERT_EQ(3, table.getEntries().size());
    const Vellumore5ScoreEntry* best = dynamic_cast<const Vellumore5ScoreEntry*>(table.getEntries()[0].get());
    ASSERT_NE(nullptr, best);
    EXPECT_EQ(95000, best->getTime());
    EXPECT_EQ("Tess", best->getName());
}

TEST_F(SceneGameEndTest, WithOnlineScoresButNoSharingTheQuestionComesOnceAndADeclinedTimeStaysLocal)
{
    describe(data->scenes(), "Scene", "SCENE_BLITZ_TIMES");
    describe(data->scenes(), "AlphaTransition", "TRANSITION_DEFAULT");
    addDialogs(GameDialogTest::kShareQuestionDialog);
    Kb2::ObjectFactory::get()->registerType(Vellumore5ScoreEntry::TYPE_NAME, &Vellumore5ScoreEntry::create);
    Kb2::HighScoreManager* scores = Kb2::HighScoreManager::create("1");
    ASSERT_NE(nullptr, scores);
    Vellumore5GameSettings* settings = new Vellumore5GameSettings();
    Kb2::SettingsManager::create(settings);
    Kb2::SmartPtr<Kb2::PropertyNode> online(new Kb2::PropertyNode("settings", "Node"));
    // Online scores are on while sharing is off and tutorial 0 is unseen; together these make the
    // first blitz end ask the question.
    online->setProperty(new Kb2::PropertyValue("onlinescores", "Boolean", "true"));
    settings->load(online.get());
    settings->setShareOnline(false);
    player->setSeenTutorial(0, false);

    // Two blitz rounds: the first asks, the second does not.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        describeLocation("LEM", SceneGameTest::plainGroups(6, 2));
        ASSERT_NE(nullptr, startRound("LEM", 0, 0));
        serveAll();
        // Times of 90001 and then 90002 ms, one per round.
        scene->m_time = 90000 + round;
        frames(80, 16);
        scene->onCommand("END_ROUND_BLITZ", nullptr);
        Kb2::Dialog* question = scene->findDialog("DIALOG_MEDIUM_BLITZTIMES");
        Kb2::HighScoreTable* table = SceneGame::blitzTableFor(1);
        if (round == 1) {
            ASSERT_NE(nullptr, question) << "asked before the time is kept";
            EXPECT_TRUE(scene->m_paused);
            EXPECT_TRUE(table == nullptr || table->getEntries().size() == 0);
            // Declined: the switch stays off.
            question->onCommand("BUTTON_CENTER", nullptr);
            table = SceneGame::blitzTableFor(1);
        } else {
            EXPECT_EQ(nullptr, question) << "asked once per player";
        }
        ASSERT_NE(nullptr, table);
        EXPECT_EQ(round, table->getEntries().size());
        EXPECT_FALSE(settings->getShareOnline());
        EXPECT_TRUE(player->seenTutorial(0));
        // The pending list stays empty even though online scores are on.
        EXPECT_TRUE(scores->getPending().empty()) << "nothing went online";
    }
    // Released so the settings made here do not reach later tests.
    Kb2::SettingsManager::releaseInstance();
}

} // namespace
