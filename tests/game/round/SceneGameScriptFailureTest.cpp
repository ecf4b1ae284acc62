// A round whose scripts fail where the round waits for their answer: it
// plays on as it does when the scripts are not there at all.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "engine/scene/Lua.h"
#include "tests/game/round/SceneGameTestSupport.h"

namespace {

class SceneGameScriptFailureTest : public SceneGameTest::Fixture {
protected:
    void SetUp() override
    {
        SceneGameTest::Fixture::SetUp();
        Kb2::Lua* lua = Kb2::Lua::createInstance();
        ASSERT_NE(nullptr, lua->getState());
        const char* script = "function animateFoundItem(item, bubble, isBlitz) error('item broken') end\n"
                             "function animateStar(bubble, count) error('star broken') end\n"
                             "function animatePictureFrame(picture, black) error('frame broken') end\n"
                             "function animateFoundHint(item) error('hint broken') end\n";
        ASSERT_EQ(0, luaL_dostring(lua->getState(), script));
    }
    void TearDown() override
    {
        Kb2::Lua::releaseInstance();
        SceneGameTest::Fixture::TearDown();
    }

    // Serves customers until none is left or the round is decided.
    void serveAll()
    {
        for (int guard = 0; guard < 40 && !scene->m_roundComplete; ++guard) {
            int slot = -1;
            for (int s = 0; s < SceneGame::CUSTOMERS && slot < 0; ++s)
                if (scene->customer(s))
                    slot = s;
            if (slot < 0)
                return;
            serve(slot);
        }
    }
};

} // namespace

TEST_F(SceneGameScriptFailureTest, AStoryRoundHandsItemsOverAndBurstsItsStarsWhenTheirScriptsFail)
{
    describeLocation("LEM", SceneGameTest::plainGroups(20, 1));
    ASSERT_NE(nullptr, startRound("LEM", SceneGameBase::MODE_STORY, 1));
    serveAll();
    // Every item was handed over at once, and the bursts of requests 10 to
    // 15 came without their script.
    EXPECT_EQ(15, scene->m_found);
    EXPECT_TRUE(scene->m_roundComplete);
    EXPECT_EQ(15, count("SFX_item_cash"));
    EXPECT_EQ(6, count("SFX_plain_burst") + count("SFX_silver_burst") + count("SFX_gold_burst"));
    EXPECT_EQ(15, player->m_RoundScore[0][0]);
}

TEST_F(SceneGameScriptFailureTest, ABlitzRoundEndsWhenItsItemScriptFails)
{
    describeLocation("LEM", SceneGameTest::plainGroups(20, 1));
    ASSERT_NE(nullptr, startRound("LEM", SceneGameBase::MODE_BLITZ, 1));
    serveAll();
    EXPECT_GT(scene->m_required, 0);
    EXPECT_EQ(scene->m_required, scene->m_found);
    EXPECT_TRUE(scene->m_roundComplete);
    EXPECT_TRUE(scene->m_clockStopped) << "the clock that counts up stops";
}

TEST_F(SceneGameScriptFailureTest, APictureFrameOrAHintWhoseScriptFailsLeavesClicksOn)
{
    describeLocation("LEM", SceneGameTest::plainGroups(20, 1), {"collectable", "hint_1"});
    ASSERT_NE(nullptr, startRound("LEM", SceneGameBase::MODE_STORY, 2));
    const int32_t hints = player->m_NumHints;
    click({named("collectable")});
    EXPECT_TRUE(player->m_CollectableFound[0]);
    EXPECT_TRUE(scene->m_acceptClicks) << "clicks are not left off for the rest of the round";
    click({named("hint_1")});
    EXPECT_EQ(hints + 1, player->m_NumHints) << "the hint is counted at once";
    // The round still takes its items.
    serve(0);
    EXPECT_GE(scene->m_found, 1);
}
