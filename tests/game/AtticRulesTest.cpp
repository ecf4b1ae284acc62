// The attic's progress rules: who counts as a new player, how keepsake codes
// read, the attic stage, the container states, the choice of the next
// keepsake, the medal stars and the counting over all containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/AtticTestSupport.h"

namespace {

using Kb2::UTF8String;

// Each test starts from the shared fixture's player named Tamsin, whose scores the tests set
// through scoreContainer. In that layout container r, slot k holds location (r-1)*4+k-1 modulo 12
// at round ((r-1)*4+k-1)/12+1.
class AtticRulesTest : public AtticTest::Fixture {};

// Only row 0 of m_RoundScore decides freshness. A result counts even when it is below a pass, as
// the case with score 3 at round 5 shows.
TEST_F(AtticRulesTest, OnlyAPlayerWithoutAnyResultAtTheFirstLocationStartsAfresh)
{
    struct Case {
        int round;
        int score;
        bool fresh;
    };
    // The row is zeroed on every pass so that the previous case's score cannot make the player
    // look experienced.
    for (const Case& c : {Case{0, 0, true}, Case{1, 12, false}, Case{5, 3, false}}) {
        for (auto& rounds : player->m_RoundScore)
            for (int32_t& score : rounds)
                score = 0;
        if (c.round > 0)
            player->m_RoundScore[0][c.round - 1] = c.score;
        g_CurrentContainerCode = UTF8String("BIK");
        g_RoundToPlay = 4;
        g_VignetteStage = 7;
        player->m_HubEntryState = 2;
        Kb2::SmartPtr<SceneAttic> attic(new SceneAttic(nullptr));
        // A fresh player has the globals reset by the constructor: code "UNK", round 0, vignette 0
        // and entry state 1. Any other player keeps the preset values BIK, 4, 7 and 2.
        EXPECT_EQ(c.fresh ? "UNK" : "BIK", g_CurrentContainerCode.bytes()) << c.round;
        EXPECT_EQ(c.fresh ? 0 : 4, g_RoundToPlay) << c.round;
        EXPECT_EQ(c.fresh ? 0 : 7, g_VignetteStage) << c.round;
        EXPECT_EQ(c.fresh ? 1 : 2, player->m_HubEntryState) << c.round;
    }
}

TEST_F(AtticRulesTest, KeepsakeCodesReadAsLocationAndRoundAndOnlyStoryLocationsPass)
{
    struct Case {
        const char* code;
        const char* location;
        int round;
        int number;
    };
    // Codes are upper case and split at the underscore, and malformed codes give ("", 0). Only
    // story locations have a number, so lowercase "lem" and the bonus location COR give 0.
    const Case cases[] = {
        {"LEM_3", "LEM", 3, 1}, {"CUB_5", "CUB", 5, 12}, {"lem_3", "lem", 3, 0}, {"COR_1", "COR", 1, 0},
        {"LEM", "", 0, 0},      {"", "", 0, 0},          {"LEM_x", "", 0, 0},
    };
    Kb2::SmartPtr<SceneAttic> attic = looseAttic();
    // LEM_3 is location 1, round 3, which gives index [0][2]; CUB_5 is location 12, round 5, which
    // gives [11][4].
    player->m_RoundScore[0][2] = 10;  // LEM round 3
    player->m_RoundScore[11][4] = 15; // CUB round 5
    for (const Case& c : cases) {
        const auto split = SceneAttic::splitKeepsakeCode(UTF8String(c.code));
        EXPECT_EQ(c.location, split.first) << c.code;
        EXPECT_EQ(c.round, split.second) << c.code;
        EXPECT_EQ(c.number, SceneAttic::locationNumber(split.first)) << c.code;
        EXPECT_EQ(c.number != 0, attic->isKeepsakePassed(UTF8String(c.code))) << c.code;
    }
    player->m_RoundScore[0][2] = 9;
    EXPECT_FALSE(attic->isKeepsakePassed(UTF8String("LEM_3")));
}

TEST_F(AtticRulesTest, TheAtticStageFollowsTheCurrentContainersKeepsakesAndFlags)
{
    struct Case {
        const char* what;
        int container;
        int stageBefore;
        std::vector<int> scores;
        bool opened;
        bool bonusDone;
        int stageAfter;
        int containerAfter;
    };
    // Stages as traced: 2 means opened and unfinished, 4 means closed or the bonus is done, 5
    // means every container is done, and 7 means a bonus is due. A finished bonus also moves the
    // current container from 3 to 4, whether the stage before was 8 or 1.
    const Case cases[] = {
        {"every container done", 16, 1, {}, false, false, 5, 16},
        {"nothing passed, opened", 3, 1, {0, 0, 0, 0}, true, false, 2, 3},
        {"nothing passed, closed", 3, 1, {0, 0, 0, 0}, false, false, 4, 3},
        {"some passed", 3, 1, {12, 0, 9, 0}, true, false, 2, 3},
        {"all passed, bonus due", 3, 1, {12, 10, 15, 11}, true, false, 7, 3},
        {"bonus played after the animation", 3, 8, {12, 10, 15, 11}, true, true, 4, 4},
        {"bonus played, a new run", 3, 1, {12, 10, 15, 11}, true, true, 4, 4},
    };
    for (const Case& c : cases) {
        *player = Vellumore5Player(UTF8String("Tamsin"));
        // Every container ahead of the current one is made fully done. The loop stops at 15
        // because container 16 has no texts.
        for (int done = 1; done < c.container && done < 16; ++done) {
            scoreContainer(done, {10, 10, 10, 10});
            player->m_OpenedContainer[done - 1] = true;
            player->setBonusRoundCompleted(done, true);
        }
        if (c.container < 16) {
            scoreContainer(c.container, c.scores);
            player->m_OpenedContainer[c.container - 1] = c.opened;
            player->setBonusRoundCompleted(c.container, c.bonusDone);
        }
        player->m_CurrentContainer = c.container;
        player->m_HubEntryState = c.stageBefore;
        Kb2::SmartPtr<SceneAttic> attic = looseAttic();
        attic->updateAtticStage();
        EXPECT_EQ(c.stageAfter, player->m_HubEntryState) << c.what;
        EXPECT_EQ(c.containerAfter, player->m_CurrentContainer) << c.what;
    }
}

TEST_F(AtticRulesTest, ContainerStatesMarkFinishedCurrentAndAheadContainers)
{
    struct Case {
        const char* what;
        int container;
        int stage;
        bool opened;
        bool keyPending;
        int vignette;
        int current;
        bool playAllowed;
    };
    // The current container's state is 1 when it is closed or a key is pending, and 2 while it is
    // in progress. It is 3 when a bonus is due or the vignette stage is 9. A brand-new game also
    // withdraws the permission to play that was granted before.
    const Case cases[] = {
        {"in progress", 3, 2, true, false, 0, 2, true},
        {"bonus due", 3, 7, true, false, 0, 3, true},
        {"closed, to be opened", 3, 4, false, false, 0, 1, true},
        {"key pending", 3, 2, true, true, 0, 1, true},
        {"story completed", 3, 2, true, false, 9, 3, true},
        {"brand-new game", 1, 1, false, false, 0, 1, false},
    };
    for (const Case& c : cases) {
        *player = Vellumore5Player(UTF8String("Tamsin"));
        // A player without results is reset when the attic is made: the
        // stage and the vignette are set afterwards.
        Kb2::SmartPtr<SceneAttic> attic = looseAttic();
        player->m_CurrentContainer = c.container;
        player->m_HubEntryState = c.stage;
        player->m_OpenedContainer[c.container - 1] = c.opened;
        g_VignetteStage = c.vignette;
        attic->setPlayAllowed(true);
        attic->setKeyPending(c.keyPending);
        attic->computeContainerStates();
        for (int i = 0; i < 16; ++i) {
            // Containers before the current one expect state 3, containers after it expect 0, and
            // only the current one varies. For container 3 this gives 3, 3, current, then thirteen
            // 0s.
            const int expected = i < c.container - 1 ? 3 : (i == c.container - 1 ? c.current : 0);
            EXPECT_EQ(expected, attic->containerState(i)) << c.what << " container " << i + 1;
        }
        EXPECT_EQ(c.playAllowed, attic->playAllowed()) << c.what;
    }
}

// Container 4 holds n = 12..15, so its slots are locations 0-3 at round 12/12+1 = 2.
TEST_F(AtticRulesTest, TheNextKeepsakeIsTheFirstUnearnedSlotAndTheRoundChangeIsRecorded)
{
    struct Case {
        std::vector<int> scores;
        int roundBefore;
        int slot;
        const char* code;
        int round;
    };
    // Container 4 holds round 2 of LEM, BIK, ICE and REC.
    const Case cases[] = {
        {{12, 15, 3, 0}, 1, 3, "ICE", 2},
        {{0, 0, 0, 0}, 2, 1, "LEM", 2},
        {{10, 11, 12, 15}, 0, 1, "LEM", 2},
    };
    // Slot 3 (ICE) is the first score below 10 in {12,15,3,0}. With no slot unearned, as in
    // {10,11,12,15}, selection falls back to slot 1.
    for (const Case& c : cases) {
        *player = Vellumore5Player(UTF8String("Tamsin"));
        player->m_CurrentContainer = 4;
        player->m_OpenedContainer[3] = true;
        player->m_HubEntryState = 2;
        player->m_CurrentRound = 2;
        scoreContainer(4, c.scores);
        Kb2::SmartPtr<SceneAttic> attic = looseAttic();
        g_RoundToPlay = c.roundBefore;
        attic->buildKeepsakeSlots();
        attic->computeSlotScores();
        attic->selectNextKeepsake();
        EXPECT_EQ(c.slot, player->m_CurrentRound);
        EXPECT_EQ(2, player->m_PreviousRound);
        EXPECT_EQ(c.code, g_CurrentContainerCode.bytes());
        EXPECT_EQ(c.round, g_RoundToPlay);
        // The round chosen is always 2, so a round before it of 2 gives -1 ("same"), 1 gives 1
        // ("later"), and 0 gives 0.
        EXPECT_EQ(c.roundBefore == 2 ? -1 : (c.roundBefore == 1 ? 1 : 0), attic->roundChange());
    }
    // The change of round as a table of its own: same, later, first, earlier.
    Kb2::SmartPtr<SceneAttic> attic = looseAttic();
    // Each row is previous round, new round and expected change. A previous round of 0 or a move
    // back to an earlier round both give 0.
    const int changes[][3] = {{3, 3, -1}, {2, 3, 1}, {0, 3, 0}, {4, 3, 0}};
    for (const auto& change : changes) {
        attic->setRoundChange(change[0], change[1]);
        EXPECT_EQ(change[2], attic->roundChange()) << change[0] << " -> " << change[1];
    }
}

TEST_F(AtticRulesTest, StarsAreBronzeFromTenSilverFromThirteenAndGoldFromFifteen)
{
    const int scores[] = {9, 10, 12, 13, 14, 15, 16};
    const int frames[] = {-1, 0, 0, 1, 1, 2, 2};
    for (size_t i = 0; i < sizeof(scores) / sizeof(scores[0]); ++i) {
        *player = Vellumore5Player(UTF8String("Tamsin"));
        player->m_CurrentContainer = 1;
        player->m_OpenedContainer[0] = true;
        scoreContainer(1, {scores[i], 0, 0, 0});
        Kb2::SmartPtr<SceneAttic> attic = looseAttic();
        attic->buildKeepsakeSlots();
        attic->computeSlotScores();
        attic->keepsakeStar(0)->setFrame(-1);
        attic->setStarFrame(0);
        EXPECT_EQ(frames[i], attic->keepsakeStar(0)->currentFrame()) << scores[i];
    }
}

TEST_F(AtticRulesTest, CountsOverContainersAndTheSearchForTheCurrentOne)
{
    Kb2::SmartPtr<SceneAttic> attic = looseAttic();
    // With no results at all, the search lands on container 16.
    attic->findCurrentContainer();
    EXPECT_EQ(16, player->m_CurrentContainer) << "nothing passed";
    EXPECT_EQ(0, attic->countAllPassedKeepsakes());

    scoreContainer(1, {10, 10, 10, 10});
    scoreContainer(2, {10, 10, 10, 10});
    scoreContainer(3, {10, 0, 10, 10});
    // Containers 1 and 2 are fully passed, but container 3 has an unpassed slot. The search then
    // reports 2.
    attic->findCurrentContainer();
    EXPECT_EQ(2, player->m_CurrentContainer);
    player->m_CurrentContainer = 3;
    EXPECT_EQ(3, attic->countPassedKeepsakes());
    g_CurrentContainerCode = UTF8String("LOC");
    EXPECT_EQ(1, attic->countLeadingPassedKeepsakes());
    EXPECT_EQ(2, attic->consoleStateFor());
    // Container 3 is unfinished, so the skip leaves it current.
    attic->skipCompletedContainers();
    EXPECT_EQ(3, player->m_CurrentContainer);

    for (int c = 1; c <= 15; ++c)
        scoreContainer(c, {15, 15, 15, 15});
    // The bonus records of the fifth column never count.
    EXPECT_EQ(60, attic->countAllPassedKeepsakes());
    player->m_CurrentContainer = 16;
    EXPECT_EQ(0, attic->countPassedKeepsakes());
    EXPECT_EQ(5, attic->consoleStateFor());
}

TEST_F(AtticRulesTest, ABonusDueContainerOffersTheBonusGameOnEntryOtherStagesLeaveTheConsoleAlone)
{
    scoreContainer(1, {10, 12, 14, 15});
    player->m_OpenedContainer[0] = true;
    player->m_CurrentContainer = 1;
    player->m_HubEntryState = 2;
    g_CurrentContainerCode = UTF8String("REC");
    Kb2::SmartPtr<SceneAttic> attic = looseAttic();
    attic->setAtticStep(3);
    attic->setKeyPending(true);
    // Container 1 is all passed and opened, but its bonus has not been played. Evaluation
    // therefore moves step 3 to 5, offers the bonus and drops the pending key.
    EXPECT_TRUE(attic->evaluateProgress());
    EXPECT_EQ(5, attic->atticStep());
    EXPECT_TRUE(attic->bonusOffered());
    EXPECT_FALSE(attic->keyPending());

    // Two keepsakes passed at container 2: stage 2, nothing of the console
    // changes.
    player->setBonusRoundCompleted(1, true);
    player->m_OpenedContainer[1] = true;
    player->m_CurrentContainer = 2;
    scoreContainer(2, {10, 10, 0, 0});
    Kb2::SmartPtr<SceneAttic> second = looseAttic();
    second->setAtticStep(3);
    second->setKeyPending(true);
    // Container 2 has only two of four slots passed, so evaluation still returns true. The stage
    // stays 2, the step stays 3 and the key stays pending.
    EXPECT_TRUE(second->evaluateProgress());
    EXPECT_EQ(2, player->m_HubEntryState);
    EXPECT_EQ(3, second->atticStep());
    EXPECT_TRUE(second->keyPending());
}

} // namespace
