// Sound nodes: how many times and how soon their sound plays again, how
// stop counts its users, stopping by themselves when the sound has run out,
// panning by the parent's screen position, and their keys.
#include <gtest/gtest.h>

#include "engine/core/GameWindow.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyStore.h"
#include "engine/media/Sound.h"
#include "engine/scene/SoundNode.h"
#include "engine/scene/iSceneSoundPlayer.h"
#include "tests/engine/media/SoundTestSupport.h"

using Kb2::SmartPtr;
using Kb2::Sound;
using Kb2::SoundNode;

namespace {

// A window whose client area is 1000 pixels wide.
class WideWindow : public Kb2::GameWindow {
public:
    // Only the width is used: x 0 to 1000 maps onto pan 0 to 1.
    Rect getClientRect() override { return Rect{0, 0, 1000, 750}; }
};

class SoundNodeTest : public SoundEngineTest::SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // A one-second tone and a stream of the same file.
        writeWav("sounds/tone.wav", constant(44100, 8000));
        // Two sections are defined: 'sounds' with the Sound 'tone', and 'music' with the Stream
        // 'theme' on the same file.
        makeSections("<Section name=\"sounds\"><Sound id=\"tone\" file=\"sounds/tone.wav\" /></Section>"
                     "<Section name=\"music\"><Stream id=\"theme\" file=\"sounds/tone.wav\" /></Section>");
        // The length of 1000 ms checked here is the basis of every timing check below.
        sound = dynamic_cast<Sound*>(Kb2::ResourceManager::getInstance()->getResource("tone", "sounds")->payload());
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(sound->lengthMs(), 1000u);
    }

    // maxUsers is how many plays stop must see before it really stops; forcedStop makes one stop
    // end everything.
    SmartPtr<SoundNode> node(int32_t maxUsers, bool forcedStop = false)
    {
        SmartPtr<SoundNode> made(new SoundNode(sound));
        made->setMaxUsers(maxUsers);
        made->setForcedStop(forcedStop);
        return made;
    }

    Sound* sound = nullptr;
};

} // namespace

TEST_F(SoundNodeTest, ANonLoopingSoundStartsAgainOnlyAfterTheMinimumInterval)
{
    struct Case {
        int32_t after;      // milliseconds between the two plays
        bool forced;        // forced restart
        bool playsAgain;
    } cases[] = {{100, false, false}, {199, false, false}, {200, false, true}, {300, false, true}, {100, true, true}};
    // The default minimum interval is 200 ms. After 100 or 199 ms the second play only counts: the
    // channel and remaining time carry on from the first, for example 1000 - 199 = 801. From 200
    // ms on, or with forced restart, the sound starts again on another channel with 1000 ms left.
    for (const Case& c : cases) {
        SmartPtr<SoundNode> n = node(1);
        n->setForcedRestart(c.forced);
        const int32_t firstChannel = n->playDefault(false);
        ASSERT_GE(firstChannel, 0);
        n->update(c.after);
        const int32_t second = n->playDefault(false);
        EXPECT_EQ(n->playCount(), 2) << c.after;
        EXPECT_EQ(second != firstChannel, c.playsAgain) << c.after;
        EXPECT_EQ(n->remainingTime(), c.playsAgain ? 1000 : 1000 - c.after) << c.after;
    }
    // A looping sound never starts twice: the play only counts.
    SmartPtr<SoundNode> looping = node(1);
    // After 900 ms, the second play of the looping sound answers the same channel.
    const int32_t channel = looping->playDefault(true);
    looping->update(900);
    EXPECT_EQ(looping->playDefault(true), channel);
    EXPECT_EQ(looping->playCount(), 2);
}

TEST_F(SoundNodeTest, StopCountsUsersUnlessForced)
{
    SmartPtr<SoundNode> shared = node(2);
    shared->playDefault(false);
    const int32_t channel = shared->playDefault(false);
    ASSERT_EQ(shared->playCount(), 2);
    // With two users, the first stop only lowers the count from 2 to 1 and answers false, and the
    // channel keeps playing.
    EXPECT_FALSE(shared->stop());
    EXPECT_EQ(shared->playCount(), 1);
    EXPECT_TRUE(SNDX_IsPlaying(channel));
    // The last user's stop ends the channel and clears it to -1.
    EXPECT_TRUE(shared->stop());
    EXPECT_EQ(shared->channel(), -1);
    EXPECT_FALSE(SNDX_IsPlaying(channel));
    // A stop with a count of 0 answers false.
    EXPECT_FALSE(shared->stop());  // nobody left

    // With forcedStop, one stop ends the sound despite two users and brings the count to 0.
    SmartPtr<SoundNode> forced = node(2, true);
    forced->playDefault(false);
    const int32_t last = forced->playDefault(false);
    EXPECT_TRUE(forced->stop());
    EXPECT_EQ(forced->playCount(), 0);
    EXPECT_FALSE(SNDX_IsPlaying(last));
}

TEST_F(SoundNodeTest, ANonLoopingNodeStopsItselfWhenItsSoundHasRunOut)
{
    SmartPtr<SoundNode> n = node(1);
    const int32_t channel = n->playDefault(false);
    // After 999 ms of the 1000 ms tone it is still playing. The update that reaches 1000 stops
    // both the node and the channel.
    n->update(999);
    EXPECT_EQ(n->playCount(), 1);
    EXPECT_TRUE(SNDX_IsPlaying(channel));
    n->update(1);
    EXPECT_EQ(n->playCount(), 0);
    EXPECT_EQ(n->channel(), -1);
    EXPECT_FALSE(SNDX_IsPlaying(channel));

    // A looping one keeps playing.
    SmartPtr<SoundNode> looping = node(1);
    const int32_t loopChannel = looping->playDefault(true);
    // 1500 ms is past the length, yet the looping node keeps its one user and its channel.
    looping->update(1500);
    EXPECT_EQ(looping->playCount(), 1);
    EXPECT_TRUE(SNDX_IsPlaying(loopChannel));
}

TEST_F(SoundNodeTest, ScreenPanningFollowsTheParentsPosition)
{
    // The window gives the client width used to map the parent's x onto pan; it is released at the
    // end of the test.
    Kb2::GameWindow::setInstance(new WideWindow());
    SmartPtr<Kb2::GameNode> parent(new Kb2::GameNode(std::string("parent")));
    SmartPtr<SoundNode> n = node(1);
    n->setScreenPosPanning(true);
    // Screen panning reads the parent's position, so the node goes under parent.
    Kb2::GameNode::addChild(n.get(), parent.get());
    n->playDefault(true);

    // The left edge is the pan value 0.0 (the centre), the right edge 1.0.
    parent->setX(0.0f);
    // Each update recomputes panning from the parent's current x.
    n->update(16);
    EXPECT_FLOAT_EQ(n->panning(), 0.0f);
    // mix runs first, then mixSides measures the two sides. At pan 0 they must be within 2% of
    // each other; at pan 1 the left must be below 2% of the right.
    mix(2048);
    std::pair<double, double> centre = mixSides(4096);
    EXPECT_NEAR(centre.first, centre.second, centre.first * 0.02);

    parent->setX(1000.0f);
    n->update(16);
    EXPECT_FLOAT_EQ(n->panning(), 1.0f);
    mix(2048);
    std::pair<double, double> right = mixSides(4096);
    EXPECT_LT(right.first, right.second * 0.02);

    // Beyond the window: limited to the pan range.
    parent->setX(3000.0f);
    // 3000 is three window widths, and the pan is held at 1.
    n->update(16);
    EXPECT_FLOAT_EQ(n->panning(), 1.0f);
    Kb2::GameWindow::releaseInstance();
}

TEST_F(SoundNodeTest, KeysOfADescribedNode)
{
    SmartPtr<Kb2::PropertyStore> store(new Kb2::PropertyStore());
    ASSERT_TRUE(store->parse("<root>"
                             "<SoundNode id=\"a\" sound=\"tone\" section=\"sounds\" looped=\"true\" volume=\"0.5\""
                             " panning=\"-0.5\" pitch=\"2\" maxusers=\"3\" minstartinterval=\"50\""
                             " panminvalue=\"-0.25\" panmaxvalue=\"0.75\" />"
                             "<SoundNode id=\"b\" sound=\"theme\" section=\"music\" />"
                             "<SoundNode id=\"c\" sound=\"nothing\" section=\"sounds\" />"
                             "</root>"));
    SmartPtr<Kb2::BaseObject> a(Kb2::ObjectFactory::get()->create("SoundNode", store->getNode("a")));
    SoundNode* described = dynamic_cast<SoundNode*>(a.get());
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->sound(), sound);
    EXPECT_TRUE(described->isLooped());
    EXPECT_FLOAT_EQ(described->volume(), 0.5f);
    EXPECT_FLOAT_EQ(described->panning(), -0.5f);
    EXPECT_FLOAT_EQ(described->pitch(), 2.0f);
    EXPECT_EQ(described->maxUsers(), 3);
    EXPECT_EQ(described->minStartInterval(), 50);
    // panminvalue -0.25 limits a screen pan of -1, so panning reads -0.25.
    described->setScreenPan(-1.0f);
    EXPECT_FLOAT_EQ(described->panning(), -0.25f);
    // Pitch 2 doubles the playback frequency: 44100 * 2 = 88200.
    const int32_t channel = described->playDefault(false);
    EXPECT_EQ(SNDX_GetFrequency(channel), 88200);

    // A stream or an unknown name is no sound.
    SmartPtr<SoundNode> b(new SoundNode(store->getNode("b")));
    EXPECT_EQ(b->sound(), nullptr);
    EXPECT_EQ(b->playDefault(false), -1);
    SmartPtr<SoundNode> c(new SoundNode(store->getNode("c")));
    EXPECT_EQ(c->sound(), nullptr);
    // With a null description the defaults hold: a 200 ms interval and 1 user.
    SmartPtr<SoundNode> plain(new SoundNode(static_cast<const Kb2::PropertyNode*>(nullptr)));
    EXPECT_EQ(plain->minStartInterval(), 200);
    EXPECT_EQ(plain->maxUsers(), 1);
}

TEST_F(SoundNodeTest, TheScenesSoundPlayerAnswersWhileThereIsASoundManager)
{
    Kb2::iSceneSoundPlayer* player = Kb2::iSceneSoundPlayer::installed();
    ASSERT_NE(player, nullptr);
    // A sound by resource name, and a sound node, each playing for the
    // length of the one-second tone.
    EXPECT_EQ(player->findSound("tone", "sounds"), sound);
    EXPECT_EQ(player->findSound("missing", "sounds"), nullptr);
    // Both calls answer the one-second tone's length in milliseconds.
    EXPECT_EQ(player->playSound(sound), 1000);
    EXPECT_EQ(player->playSoundNode(node(1).get()), 1000);

    // With the sound manager released and the fixture's reference cleared, no player is installed
    // any more.
    Kb2::SoundManager::releaseInstance();
    manager = nullptr;
    EXPECT_EQ(Kb2::iSceneSoundPlayer::installed(), nullptr);
}
