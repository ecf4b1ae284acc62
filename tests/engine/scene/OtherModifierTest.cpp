/*
 * Tests the small one-shot and timed modifiers: delay, blink, frame stepping, visibility,
 * relinking, sound and the two script steps, plus the game tree registering itself with the script
 * host. Each test builds a modifier, gives it a client, drives it with run() in fixed millisecond
 * steps and checks the client or a fake. FakeSoundPlayer and FakeScriptHost install themselves
 * when built and uninstall when destroyed, so only modifiers that use the host while a fake lives
 * reach it. Because of that, the order of declarations inside each test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/ModifierLuaFunction.h"
#include "engine/scene/ModifierLuaSendCommand.h"
#include "engine/scene/ModifierRelinkNode.h"
#include "engine/scene/ModifierSound.h"
#include "engine/scene/ModifierVisible.h"
#include "engine/scene/iSceneScriptHost.h"
#include "engine/scene/iSceneSoundPlayer.h"
#include "tests/engine/scene/SceneTestSupport.h"

using Kb2::GameNode;
using Kb2::SmartPtr;
using SceneTest::CountingNode;
using SceneTest::Probe;
using SceneTest::run;
using SceneTest::SpriteDouble;

namespace {

// The frames a frame modifier shows, one entry per update.
std::vector<int32_t> framesOver(Kb2::ModifierFrame& modifier, SpriteDouble& sprite, int updates, int32_t step)
{
    // The loop stops early once the modifier finishes, so the result can be shorter than updates;
    // the "once 0..5" case asks for 10 updates and gets 7 entries.
    std::vector<int32_t> frames;
    for (int i = 0; i < updates && !modifier.isFinished(); ++i) {
        run(modifier, step);
        frames.push_back(sprite.currentFrame());
    }
    return frames;
}

// A sound player that records what it plays.
class FakeSoundPlayer : public Kb2::iSceneSoundPlayer {
public:
    // The click sound is held by a SmartPtr so the raw pointer findSound returns stays valid as
    // long as the fake lives; installing here means any ModifierSound built afterwards looks its
    // sound up through this object.
    FakeSoundPlayer() : sound(new GameNode("SFX_click")) { install(this); }
    // Uninstalling on destruction leaves later modifiers with no player, so they take the silent
    // path.
    ~FakeSoundPlayer() override { install(nullptr); }

    Kb2::BaseObject* findSound(const std::string& soundName, const std::string& sectionName) override
    {
        // Each lookup is logged as "section:name"; only "SFX_click" is known, and any other name
        // returns null, which sends ModifierSound to its client fallback.
        lookups.push_back(sectionName + ":" + soundName);
        return soundName == "SFX_click" ? sound.get() : nullptr;
    }
    int32_t playSound(Kb2::BaseObject* played) override
    {
        plays.push_back(static_cast<GameNode*>(played)->name());
        // The 100 returned here is what the waiting sound test treats as the sound's length: 30 ms
        // updates reach 30, 60, 90 and then 120, so the fourth update finishes it.
        return 100;
    }
    int32_t playEffect(Kb2::BaseObject* played) override
    {
        plays.push_back("effect " + static_cast<GameNode*>(played)->name());
        return 100;
    }
    int32_t playSoundNode(GameNode* node) override
    {
        plays.push_back("node " + node->name());
        // Sound-node plays are logged with a "node " prefix and a different return value, so the
        // test can tell them apart from named sounds.
        return 40;
    }

    SmartPtr<GameNode> sound;
    std::vector<std::string> lookups;
    std::vector<std::string> plays;
};

// A node that the sound steps take for a sound node.
class SoundNodeDouble : public GameNode {
public:
    using GameNode::GameNode;
    // Reporting the SoundNode class record is enough for the sound step to treat this plain
    // GameNode as a sound node.
    const Kb2::ClassInfo* getClassInfo() const override { return &Kb2::ClassRecords::SoundNode(); }
};

// A script host that records calls and releases.
class FakeScriptHost : public Kb2::iSceneScriptHost {
public:
    FakeScriptHost() { install(this); }
    ~FakeScriptHost() override { install(nullptr); }

    // References are handed out as 101, 102 and so on because nextReference starts at 100 and is
    // pre-incremented; the first node built while this host is installed gets 101.
    int32_t createNodeObject(GameNode*) override { return ++nextReference; }
    void releaseNodeObject(GameNode*, int32_t reference) override { released.push_back(reference); }
    // Globals are logged as "name:nodeName"; the game tree's node has an empty name, which gives
    // "gameTree:".
    void setGlobalNode(const char* name, GameNode* node) override { globals.push_back(name + (":" + node->name())); }
    bool callFunction(int32_t reference, GameNode* client) override
    {
        // A call is logged as the function reference, followed by " with " and the client's script
        // reference when there is a client.
        calls.push_back(std::to_string(reference) + (client ? " with " + std::to_string(client->scriptReference()) : ""));
        return succeed;
    }
    // Function and node-object releases share one list, so the test sees the exact order in which
    // both kinds are freed.
    void releaseFunction(int32_t reference) override { released.push_back(reference); }

    int32_t nextReference = 100;
    // Clearing succeed makes callFunction report failure, which lets a test check the failing-call
    // path.
    bool succeed = true;
    std::vector<std::string> calls;
    std::vector<std::string> globals;
    std::vector<int32_t> released;
};

} // namespace

TEST(ModifierDelayTest, WaitsForTimeOrWhatItWatches)
{
    // A 2000 ms delay in 16 ms steps finishes on update 125, because 124 × 16 = 1984 falls short
    // and 125 × 16 = 2000 reaches it.
    Kb2::ModifierDelay delay(2000);
    EXPECT_TRUE(delay.hasOption(Kb2::Modifier::OPTION_BLOCKING));
    int updates = 0;
    while (!delay.isFinished() && updates < 1000) {
        run(delay, 16);
        ++updates;
    }
    EXPECT_EQ(updates, 125);

    std::vector<std::string> log;
    // The delay watches this probe. Even with no time of its own and a 1000 ms update, it stays
    // unfinished until the probe has been run twice.
    SmartPtr<Probe> watched(new Probe("w", &log, 2));
    Kb2::ModifierDelay onModifier(0);
    onModifier.watchModifier(watched.get());
    run(onModifier, 1000);
    EXPECT_FALSE(onModifier.isFinished());
    run(*watched, 1);
    run(*watched, 1);
    // A zero-length update is enough for the delay to see that the watched modifier is done.
    run(onModifier, 0);
    EXPECT_TRUE(onModifier.isFinished());

    SmartPtr<GameNode> node(new GameNode("busy"));
    // While the node still holds this probe the delay keeps waiting; once updateTree drains the
    // node's list, the next update of the delay finishes it.
    node->addModifier(new Probe("only", &log, 1));
    Kb2::ModifierDelay onNode(0);
    onNode.watchNode(node.get());
    run(onNode, 50);
    EXPECT_FALSE(onNode.isFinished());
    node->updateTree(16);
    run(onNode, 0);
    EXPECT_TRUE(onNode.isFinished());
}

TEST(ModifierBlinkTest, FadesBackAndForth)
{
    SmartPtr<SpriteDouble> sprite(new SpriteDouble("s"));
    // Fading down and back up take 500 ms each, so one cycle lasts 1000 ms. Nine 250 ms updates
    // walk the alpha 1 → 0 → 1 twice, and two cycles are done.
    Kb2::ModifierBlink blink(1.0f, 0.0f, 500, 500, 0, 0);
    blink.setClient(sprite.get());
    // Alpha shown by each 250 ms update (the time before its own step).
    const float expected[] = {1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 1.0f};
    for (float alpha : expected) {
        run(blink, 250);
        EXPECT_FLOAT_EQ(sprite->alpha(), alpha);
    }
    EXPECT_FALSE(blink.isFinished());
    EXPECT_EQ(blink.cyclesDone(), 2);

    Kb2::ModifierBlink limited(1.0f, 0.0f, 500, 500, 0, 0);
    // Capped at two cycles, the blink finishes on the ninth update, exactly when the alpha is back
    // at the first value.
    limited.setMaximumCycles(2);
    limited.setClient(sprite.get());
    int updates = 0;
    while (!limited.isFinished() && updates < 100) {
        run(limited, 250);
        ++updates;
    }
    EXPECT_EQ(updates, 9);  // at the second return to the first phase
    EXPECT_FLOAT_EQ(sprite->alpha(), 1.0f);
}

TEST(ModifierBlinkTest, TargetsAndDegenerateLengths)
{
    SmartPtr<SpriteDouble> client(new SpriteDouble("client"));
    SmartPtr<SpriteDouble> other(new SpriteDouble("other"));
    client->setAlpha(0.3f);
    // With zero-length fades, the alpha jumps between the two values at the end of each 100 ms
    // hold: 0.2 first, then 0.8.
    Kb2::ModifierBlink blink(0.8f, 0.2f, 0, 0, 100, 100);  // no fades: holds only
    blink.setClient(client.get());
    blink.addTarget(other.get());
    run(blink, 100);
    EXPECT_FLOAT_EQ(other->alpha(), 0.2f);
    run(blink, 100);
    EXPECT_FLOAT_EQ(other->alpha(), 0.8f);
    EXPECT_FLOAT_EQ(client->alpha(), 0.3f);  // further targets replace the client

    // Nothing to show: finished at alpha A at once, never stuck.
    Kb2::ModifierBlink empty(0.4f, 0.9f, 0, 0, 0, -5);
    empty.setClient(client.get());
    run(empty, 16);
    EXPECT_TRUE(empty.isFinished());
    EXPECT_FLOAT_EQ(client->alpha(), 0.4f);
}

TEST(ModifierFrameTest, StepsThroughFrames)
{
    // Each case lists frame-modifier arguments, the number of updates and the frames expected.
    // Loops of -1 never finish, start and end of -1 mean the sprite's first and last frame (0 and
    // 5 here), and a frame time of 0 jumps straight to the end frame and finishes.
    struct Case {
        const char* what;
        int32_t loops;
        int32_t frameTime;
        int32_t start;
        int32_t end;
        bool backward;
        bool pingPong;
        int updates;
        std::vector<int32_t> frames;
        bool finished;
    } cases[] = {
        {"once 0..5", 1, 100, 0, 5, false, false, 10, {0, 1, 2, 3, 4, 5, 5}, true},
        {"looping 1..3", -1, 100, 1, 3, false, false, 8, {1, 2, 3, 1, 2, 3, 1, 2}, false},
        {"two loops", 2, 100, 0, 2, false, false, 10, {0, 1, 2, 0, 1, 2, 2}, true},
        {"ping-pong with the default ends", -1, 100, -1, -1, false, true, 16,
         {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5}, false},
        {"backward 4..1", -1, 100, 4, 1, true, false, 7, {4, 3, 2, 1, 4, 3, 2}, false},
        {"frame time 0", -1, 0, 2, 4, false, false, 3, {4}, true},
    };
    for (const Case& c : cases) {
        // Every case gets a fresh six-frame sprite, so no frame state carries over from the case
        // before.
        SmartPtr<SpriteDouble> sprite(new SpriteDouble("s", 6));
        Kb2::ModifierFrame frame(c.loops, c.frameTime, c.start, c.end, c.backward, c.pingPong);
        frame.setClient(sprite.get());
        // The first update only shows the start frame (no time yet).
        std::vector<int32_t> frames = framesOver(frame, *sprite, 1, 0);
        // After the zero-time first update, each 100 ms update equals one frame time, so each one
        // advances exactly one frame.
        std::vector<int32_t> rest = framesOver(frame, *sprite, c.updates - 1, 100);
        frames.insert(frames.end(), rest.begin(), rest.end());
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(frame.isFinished(), c.finished) << c.what;
    }
}

TEST(ModifierFrameTest, LargeStepsAndClientsWithoutFrames)
{
    SmartPtr<SpriteDouble> sprite(new SpriteDouble("s", 6));
    // Ping-pong over the default ends 0..5 with a 100 ms frame time.
    Kb2::ModifierFrame frame(-1, 100, -1, -1, false, true);
    frame.setClient(sprite.get());
    run(frame, 0);
    // One 650 ms update takes six whole steps: five up to frame 5, then one back to 4. After the
    // bounce the start and end frames swap to 5 and 0.
    run(frame, 650);  // six steps: to 5, then one back
    EXPECT_EQ(sprite->currentFrame(), 4);
    EXPECT_EQ(frame.startFrame(), 5);
    EXPECT_EQ(frame.endFrame(), 0);

    SmartPtr<GameNode> plain(new GameNode("plain"));
    Kb2::ModifierFrame lost(1, 10, 0, 3, false, false);
    // A plain GameNode has no frames. The modifier can be updated without one, and finish() still
    // ends it.
    lost.setClient(plain.get());
    for (int i = 0; i < 10; ++i)
        run(lost, 10);
    lost.finish();
    EXPECT_TRUE(lost.isFinished());
}

// A frame modifier in a node's own list that is disabled (as a "frametime"
// of 0 does to an existing one) steps no further frame and leaves the list.
TEST(ModifierFrameTest, ADisabledFrameModifierStopsInTheNodesOwnList)
{
    SmartPtr<SpriteDouble> sprite(new SpriteDouble("s", 6));
    Kb2::ModifierFrame* frame = new Kb2::ModifierFrame(100);
    // The SmartPtr keeps the modifier alive after the node drops it from its list, so
    // hasFinishedBit can still be read at the end.
    SmartPtr<Kb2::Modifier> held(frame);
    sprite->addModifier(frame);
    sprite->updateTree(0);
    sprite->updateTree(100);
    sprite->updateTree(100);
    ASSERT_EQ(sprite->currentFrame(), 2);
    // Two 100 ms updates after the zero one have shown frame 2; disabling now stops any further
    // step.
    frame->setDisabled(true);
    for (int i = 0; i < 4; ++i)
        sprite->updateTree(100);
    EXPECT_EQ(sprite->currentFrame(), 2) << "the frame shown stays";
    EXPECT_TRUE(sprite->modifiers().empty());
    EXPECT_TRUE(frame->hasFinishedBit());
}

TEST(ModifierVisibleTest, ModesHideShowAndFlip)
{
    // Mode 0 hides, 1 shows, 2 flips, and the unknown mode -7 turns a visible node invisible.
    // Every mode finishes after one update, and a default-built modifier uses mode 1.
    struct Case {
        int32_t mode;
        bool before;
        bool after;
    } cases[] = {{0, true, false}, {0, false, false}, {1, false, true}, {1, true, true},
                 {2, false, true},  {2, true, false},  {-7, true, false}};
    for (const Case& c : cases) {
        SmartPtr<GameNode> node(new GameNode("n"));
        node->setVisible(c.before);
        Kb2::ModifierVisible visible(c.mode);
        visible.setClient(node.get());
        run(visible, 16);
        EXPECT_EQ(node->isVisible(), c.after) << c.mode << " " << c.before;
        EXPECT_TRUE(visible.isFinished());
    }
    EXPECT_EQ(Kb2::ModifierVisible().mode(), 1);
}

TEST(ModifierRelinkNodeTest, MovesTheClientKeepingItsPlaceOnScreen)
{
    SmartPtr<GameNode> root(new GameNode("root"));
    GameNode* a = new GameNode("a");
    GameNode::addChild(a, root.get());
    a->setPosition(100.0f, 10.0f);
    GameNode* b = new GameNode("b");
    GameNode::addChild(b, root.get());
    b->setPosition(30.0f, 40.0f);
    GameNode* item = new GameNode("item");
    GameNode::addChild(item, a);
    item->setPosition(5.0f, 5.0f);

    // Mode 0 keeps the position on screen by default: item sat at world (105, 15), a's (100, 10)
    // plus its own (5, 5), and stays there under b.
    Kb2::ModifierRelinkNode relink(b, 0);
    relink.setClient(item);
    run(relink, 16);
    EXPECT_EQ(item->parent(), b);
    EXPECT_FLOAT_EQ(item->worldX(), 105.0f);
    EXPECT_FLOAT_EQ(item->worldY(), 15.0f);
    EXPECT_NE(relink.describe().find("Maintain position [Depricated]; "), std::string::npos);

    struct Case {
        int32_t mode;
        const char* order;
    } cases[] = {{1, "item,a,b"}, {2, "a,item,b"}, {3, "item,a,b"}};
    for (const Case& c : cases) {
        // Each case starts again from item under b.
        GameNode::addChild(item, b);
        Kb2::ModifierRelinkNode move(a, c.mode);
        // Position keeping is switched off, since only where item lands among the children is
        // checked here.
        move.setMaintainPosition(false);
        move.setClient(item);
        run(move, 16);
        // Mode 1 makes item a child of a; modes 2 and 3 place it beside a under root, after a for
        // mode 2 and before it for mode 3.
        GameNode* parent = c.mode == 1 ? a : root.get();
        std::string order;
        for (GameNode* n = parent->firstChild(); n; n = n->nextSibling())
            order += (order.empty() ? "" : ",") + n->name();
        EXPECT_EQ(order, c.mode == 1 ? "item" : c.order) << c.mode;
    }

    // Never into its own subtree: nothing moves, the position stays.
    GameNode::addChild(item, a);
    item->setPosition(1.0f, 2.0f);
    // Moving a under item, its own child, would make a cycle, so the relink does nothing: a stays
    // under root with its x unchanged, and item stays under a.
    Kb2::ModifierRelinkNode cycle(item, 0);
    cycle.setClient(a);
    run(cycle, 16);
    EXPECT_EQ(a->parent(), root.get());
    EXPECT_FLOAT_EQ(a->x(), 100.0f);
    EXPECT_EQ(item->parent(), a);
}

TEST(ModifierSoundTest, PlaysOnceThroughTheInstalledPlayer)
{
    {
        // Nothing installed: finished silently.
        Kb2::ModifierSound silent("SFX_click", "scenegame");
        // With no player installed, the step finishes at once without starting, and describe shows
        // a null sound.
        run(silent, 16);
        EXPECT_TRUE(silent.isFinished());
        EXPECT_FALSE(silent.hasStarted());
        EXPECT_NE(silent.describe().find("Sound: <NULL>"), std::string::npos);
    }
    FakeSoundPlayer player;
    Kb2::ModifierSound early("SFX_click", "scenegame");
    // The lookup happens while the modifier is being built, before any update.
    EXPECT_EQ(player.lookups, (std::vector<std::string>{"scenegame:SFX_click"}));
    // Finishing before the first update does not skip the sound; the update still plays it once.
    early.finish();  // before any update: still plays once
    run(early, 16);
    EXPECT_EQ(player.plays, (std::vector<std::string>{"SFX_click"}));

    Kb2::ModifierSound waits("SFX_click", "default");
    // With finish-at-once off, the step waits out the length returned by playSound before it
    // finishes.
    waits.setFinishAtOnce(false);
    int updates = 0;
    while (!waits.isFinished() && updates < 20) {
        run(waits, 30);
        ++updates;
    }
    EXPECT_EQ(updates, 4);  // 100 ms long
    EXPECT_EQ(player.plays.size(), 2u);

    // No such sound: the client plays when it is a sound node.
    SmartPtr<GameNode> voice(new SoundNodeDouble("voice"));
    // "missing" is unknown to the fake, so the step plays its client through playSoundNode because
    // the client reports itself as a sound node.
    Kb2::ModifierSound fallback("missing", "default");
    fallback.setClient(voice.get());
    run(fallback, 16);
    SmartPtr<GameNode> plain(new GameNode("plain"));
    // A plain client gets no fallback: nothing is played, yet the step still finishes.
    Kb2::ModifierSound nothing("missing", "default");
    nothing.setClient(plain.get());
    run(nothing, 16);
    EXPECT_TRUE(nothing.isFinished());
    EXPECT_EQ(player.plays, (std::vector<std::string>{"SFX_click", "SFX_click", "node voice"}));
}

TEST(ModifierScriptStepsTest, FunctionCallsGoThroughTheHost)
{
    {
        // No host is installed yet, so the call finishes without running.
        Kb2::ModifierLuaFunction idle(7);
        run(idle, 16);
        EXPECT_TRUE(idle.isFinished());
        EXPECT_FALSE(idle.hasRun());
    }
    FakeScriptHost host;
    SmartPtr<GameNode> node(new GameNode("n"));
    // This node is built after the host was installed, so it receives the first reference, 101.
    EXPECT_EQ(node->scriptReference(), 101);
    {
        Kb2::ModifierLuaFunction call(7);
        call.setClient(node.get());
        run(call, 16);
        EXPECT_TRUE(call.hasRun());
        // No client is set here, so the logged call is just "8". Because the host reports failure,
        // the step finishes without counting as run.
        Kb2::ModifierLuaFunction failing(8);
        host.succeed = false;
        run(failing, 16);
        EXPECT_TRUE(failing.isFinished());
        EXPECT_FALSE(failing.hasRun());
    }
    EXPECT_EQ(host.calls, (std::vector<std::string>{"7 with 101", "8"}));
    // Leaving the block destroys failing before call, the reverse of declaration order, so
    // function 8 is released before 7.
    EXPECT_EQ(host.released, (std::vector<int32_t>{8, 7}));
    // Dropping the last hold on the node releases its script object, 101.
    node = nullptr;
    EXPECT_EQ(host.released.back(), 101);
}

TEST(ModifierScriptStepsTest, SendCommandSendsOnce)
{
    SmartPtr<CountingNode> target(new CountingNode("dialog"));
    SmartPtr<GameNode> argument(new GameNode("button"));
    Kb2::ModifierLuaSendCommand send(target.get(), Kb2::UTF8String(""), argument.get());
    // The modifier holds a second reference to its target until the command has been sent.
    EXPECT_EQ(target->getRefCount(), 2);
    run(send, 16);
    send.finish();
    EXPECT_EQ(target->commands, (std::vector<std::string>{""}));
    EXPECT_EQ(target->arguments, (std::vector<Kb2::BaseObject*>{argument.get()}));
    // After sending once and finishing, the step has let go of its target, so both reference
    // counts are back to the tests' own holds.
    EXPECT_EQ(send.target(), nullptr);
    EXPECT_EQ(target->getRefCount(), 1);
    EXPECT_EQ(argument->getRefCount(), 1);
}

TEST(GameTreeScriptTest, TreeBecomesAScriptGlobal)
{
    FakeScriptHost host;
    // Creating the tree registers it as the "gameTree" global and gives it a script reference; it
    // is released while the host is still installed.
    Kb2::GameTree* tree = Kb2::GameTree::createInstance();
    EXPECT_EQ(host.globals, (std::vector<std::string>{"gameTree:"}));
    EXPECT_NE(tree->scriptReference(), Kb2::iSceneScriptHost::NO_REFERENCE);
    Kb2::GameTree::releaseInstance();
}
