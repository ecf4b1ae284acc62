// The round's rules that need no scene: the story quotas, the results, the
// blitz best time, the trophy rules and the thermometer reading.
#include <gtest/gtest.h>

#include <string>

#include "game/Vellumore5Player.h"
#include "game/round/SceneGame.h"

namespace {

// Each row gives a round's five per-class quotas, indexed by quota class 0 to 4. Round 1's classes
// 0 and 4 are zero, so the output array must be written in full, not only where a class is used.
TEST(SceneGameRules, StoryQuotasByRound)
{
    const struct {
        int round;
        int32_t quota[5];
    } cases[] = {
        {1, {0, 9, 7, 4, 0}}, {2, {0, 7, 9, 6, 3}}, {3, {3, 5, 8, 8, 6}},
        {4, {4, 4, 5, 8, 7}}, {5, {4, 4, 5, 7, 8}},
    };
    for (const auto& c : cases) {
        // Every slot starts at -1. A quota that quotaFor fails to write then shows as a mismatch,
        // even where the expected value is 0, instead of passing on a zeroed array.
        int32_t quota[5] = {-1, -1, -1, -1, -1};
        EXPECT_TRUE(SceneGame::quotaFor(c.round, quota)) << c.round;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(c.quota[k], quota[k]) << "round " << c.round << " class " << k;
    }
    // Rounds outside 1..5, including 0 and negative values, return false. The slots are pre-filled
    // with 1..5 so each can be checked against k + 1, proving the caller's array is left as it
    // was.
    for (int round : {0, 6, -1}) {
        int32_t quota[5] = {1, 2, 3, 4, 5};
        EXPECT_FALSE(SceneGame::quotaFor(round, quota)) << round;
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(k + 1, quota[k]) << "round " << round << " leaves the quotas";
    }
}

// In story mode (5) the found count is tested before the clock. A full set wins gold even at
// 120000, and a short set with time 1 is still undecided. With 15 required and time at or below
// zero, 13 or 14 gives silver, 10 to 12 gives bronze, and 9 or fewer is a loss. In blitz mode (0),
// only a full set ends the round, whatever the time. Time 0 there decides nothing, because the
// blitz clock counts up.
TEST(SceneGameRules, ResultsByFoundAndClock)
{
    const struct {
        int mode, found, required;
        int32_t time;
        SceneGame::Result result;
    } cases[] = {
        // Story: the found test comes first, then the clock must be out.
        {5, 15, 15, 0, SceneGame::RESULT_GOLD},
        {5, 15, 15, 120000, SceneGame::RESULT_GOLD},
        {5, 14, 15, 1, SceneGame::RESULT_NONE},
        {5, 14, 15, 0, SceneGame::RESULT_SILVER},
        {5, 13, 15, 0, SceneGame::RESULT_SILVER},
        {5, 12, 15, 0, SceneGame::RESULT_BRONZE},
        {5, 10, 15, -40, SceneGame::RESULT_BRONZE},
        {5, 9, 15, 0, SceneGame::RESULT_LOST},
        {5, 0, 15, 0, SceneGame::RESULT_LOST},
        // Blitz: done only when every group is served; the clock counts up.
        {0, 16, 16, 95000, SceneGame::RESULT_BLITZ},
        {0, 15, 16, 0, SceneGame::RESULT_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, SceneGame::resultOf(c.mode, c.found, c.required, c.time))
            << "mode " << c.mode << " found " << c.found << " time " << c.time;
}

// NO_TIME as the stored best accepts any finished time, even 600000. Otherwise the new time must
// be strictly lower: 89999 beats 90000, but an equal 90000 does not.
TEST(SceneGameRules, BlitzBestOnlyWhenStrictlyFaster)
{
    EXPECT_TRUE(SceneGame::isNewBest(Vellumore5Player::NO_TIME, 600000));
    EXPECT_TRUE(SceneGame::isNewBest(90000, 89999));
    EXPECT_FALSE(SceneGame::isNewBest(90000, 90000));
    EXPECT_FALSE(SceneGame::isNewBest(90000, 90001));
}

// Progress set up for one trophy rule.
void setAll(Vellumore5Player& p, int kind)
{
    // The same progress is given to every location, because the collection and every-round rules
    // look at all of them. Kinds 0 to 4 fill one collection each, 11 sets every round score to 15,
    // and 10 sets a blitz time of 100000. Any other kind sets nothing.
    for (int l = 0; l < Vellumore5Player::LOCATIONS; ++l) {
        switch (kind) {
        case 0:
            for (bool& f : p.m_HintFound[l])
                f = true;
            break;
        case 1:
            p.m_CollectableFound[l] = true;
            break;
        case 2:
            for (bool& f : p.m_ExplodableFound[l])
                f = true;
            break;
        case 3:
            for (bool& f : p.m_ThermometerFound[l])
                f = true;
            break;
        case 4:
            for (bool& f : p.m_CameraFound[l])
                f = true;
            break;
        case 11:
            for (int32_t& s : p.m_RoundScore[l])
                s = 15;
            break;
        case 10:
            p.m_BlitzTimes[l] = 100000;
            break;
        }
    }
}

// Worked limits from the cases: the fast trophy 6 needs more than 180000 left on the clock, and
// only after 5 is earned. Five hinted finds earn 7, six do not. A blitz trophy 9 needs a time
// under 300000. With kind 10 every location has a blitz time, so even a slow 400000 earns 10. Once
// 10 is earned, a fast 1000 gives 9. In blitz, story counts and collected hint pickups earn
// nothing.
TEST(SceneGameRules, TrophyRules)
{
    struct Case {
        const char* what;
        int progress;      // setAll kind, or -1
        int earnedBefore;  // trophy already earned, or -1
        int mode, location, found, required;
        int32_t time;
        int hinted, therm;
        int trophy;
    };
    const Case cases[] = {
        {"nothing earned by a lost round", -1, -1, 5, 1, 9, 15, 0, 0, 0, SceneGame::TROPHY_NONE},
        {"full round", -1, -1, 5, 1, 15, 15, 100000, 0, 0, 5},
        {"full and fast, after the full-round trophy", -1, 5, 5, 1, 15, 15, 180001, 0, 0, 6},
        {"full but not fast enough", -1, 5, 5, 1, 15, 15, 180000, 0, 0, SceneGame::TROPHY_NONE},
        {"five hinted finds", -1, -1, 5, 1, 12, 15, 0, 5, 0, 7},
        {"six hinted finds earn nothing", -1, -1, 5, 1, 12, 15, 0, 6, 0, SceneGame::TROPHY_NONE},
        {"five thermometer finds", -1, -1, 5, 1, 12, 15, 0, 0, 5, 8},
        {"every round complete", 11, 5, 5, 1, 15, 15, 0, 0, 0, 11},
        {"every round complete needs a full round", 11, -1, 5, 1, 14, 15, 0, 0, 0, SceneGame::TROPHY_NONE},
        {"all hint pickups", 0, -1, 5, 1, 3, 15, 0, 0, 0, 0},
        {"all collectables", 1, -1, 5, 1, 3, 15, 0, 0, 0, 1},
        {"all cans", 2, -1, 5, 1, 3, 15, 0, 0, 0, 2},
        {"all thermometers", 3, -1, 5, 1, 3, 15, 0, 0, 0, 3},
        {"all cameras", 4, -1, 5, 1, 3, 15, 0, 0, 0, 4},
        {"collections count in bonus modes too", 0, -1, 2, 13, 0, 1, 0, 0, 0, 0},
        {"collections earned before", 0, 0, 5, 1, 3, 15, 0, 0, 0, SceneGame::TROPHY_NONE},
        {"blitz under five minutes", -1, -1, 0, 1, 16, 16, 299999, 0, 0, 9},
        {"blitz of five minutes", -1, -1, 0, 1, 16, 16, 300000, 0, 0, SceneGame::TROPHY_NONE},
        {"blitz not finished", -1, -1, 0, 1, 15, 16, 1000, 0, 0, SceneGame::TROPHY_NONE},
        {"blitz with every other location timed", 10, -1, 0, 3, 16, 16, 400000, 0, 0, 10},
        {"blitz timed everywhere, trophy 10 earned", 10, 10, 0, 3, 16, 16, 1000, 0, 0, 9},
        {"blitz ignores the story rules", 0, -1, 0, 3, 16, 16, 400000, 5, 5, SceneGame::TROPHY_NONE},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh player, so trophies marked earned by one case never reach the
        // next.
        Vellumore5Player player(Kb2::UTF8String("Tess"));
        if (c.progress >= 0)
            setAll(player, c.progress);
        if (c.earnedBefore >= 0)
            player.m_TrophyEarned[c.earnedBefore] = true;
        EXPECT_EQ(c.trophy,
                  SceneGame::nextTrophy(player, c.mode, c.location, c.found, c.required, c.time, c.hinted, c.therm))
            << c.what;
    }
}

// Each trophy returned is marked earned, as a caller would after showing it. Without the mark,
// nextTrophy keeps returning the same one and the 12-step guard ends the loop. With time 200000
// and five hinted finds, the order is 5, 6, 7, then the hint-pickup collection 0 and the
// thermometer collection 3. Trophy 8 never comes, because therm is 0.
TEST(SceneGameRules, TrophiesComeInRuleOrderOneAtATime)
{
    Vellumore5Player player(Kb2::UTF8String("Tess"));
    setAll(player, 0);
    setAll(player, 3);
    std::string order;
    for (int guard = 0; guard < 12; ++guard) {
        int t = SceneGame::nextTrophy(player, 5, 1, 15, 15, 200000, 5, 0);
        if (t == SceneGame::TROPHY_NONE)
            break;
        order += std::to_string(t) + " ";
        player.m_TrophyEarned[t] = true;
    }
    EXPECT_EQ("5 6 7 0 3 ", order);
}

// Readings drop by one per band: 7 up to and including 25, then down to 1 at exactly 250, and 0
// just beyond. When the second flag is true, the reading is 8 even at 300. When the first flag is
// false, the reading is 0 even at distance 0 with the second flag set.
TEST(SceneGameRules, ThermometerReadingByDistance)
{
    const struct {
        float distance;
        int reading;
    } cases[] = {
        {0.0f, 7},    {25.0f, 7},  {25.01f, 6}, {50.0f, 6},   {75.0f, 5},  {100.0f, 4},
        {150.0f, 3},  {200.0f, 2}, {250.0f, 1}, {250.01f, 0}, {900.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.reading, SceneGame::thermometerReading(true, false, c.distance)) << c.distance;
    EXPECT_EQ(8, SceneGame::thermometerReading(true, true, 300.0f));
    EXPECT_EQ(0, SceneGame::thermometerReading(false, true, 0.0f));
}

} // namespace
