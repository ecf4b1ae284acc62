/*
 * Tests how the script animation bindings build sequences and simultaneous groups of modifiers
 * under the animation tree. beginSequence makes a container named Lua animations under the scene
 * root or the tree. attach adds a modifier for a client under the current parent, and a step made
 * the current parent runs to its end before its children start. A simultaneous group ends in a
 * delay as long as its longest member, and that delay becomes the next parent. frame ticks the
 * tree and then purges it, so finished modifiers are gone by the next check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierDelay.h"
#include "engine/scene/ScriptBindingsAnimation.h"
#include "tests/engine/scene/SceneTestSupport.h"

using Kb2::AnimTree;
using Kb2::GameNode;
using Kb2::Modifier;
using Kb2::ModifierDelay;
using Kb2::ScriptBindingsAnimation;
using Kb2::SmartPtr;
using SceneTest::Probe;

namespace {

// The animation tree as the instance and a client node; the script
// animation state is forgotten before and after.
class ScriptAnimationFixture : public ::testing::Test {
protected:
    // The tree is made and the binding state reset before each test, then reset again with the
    // root provider cleared afterwards, so no sequence outlives its test.
    ScriptAnimationFixture() : client(new GameNode(std::string("client")))
    {
        AnimTree::createInstance();
        ScriptBindingsAnimation::reset();
    }
    ~ScriptAnimationFixture() override
    {
        ScriptBindingsAnimation::reset();
        ScriptBindingsAnimation::setSceneRootProvider(nullptr);
        AnimTree::releaseInstance();
    }

    static AnimTree* tree() { return AnimTree::getInstance(); }

    void frame(int32_t ms)
    {
        // Purging after each tick is what lets an emptied container leave the tree in the first
        // test.
        AnimTree::tick(tree(), ms);
        AnimTree::purge(tree());
    }

    // A named delay of ms, so the order and group checks can find it by name.
    static Modifier* delay(const std::string& name, int32_t ms)
    {
        Modifier* m = new ModifierDelay(ms);
        m->setName(name);
        return m;
    }

    static std::string childNames(const Modifier* m)
    {
        std::string names;
        for (Modifier* c = m->firstChild(); c; c = c->nextSibling())
            names += (names.empty() ? "" : ",") + c->name();
        return names;
    }

    SmartPtr<GameNode> client;
    std::vector<std::string> log;
};

// The root handed to the bindings through setSceneRootProvider; null means there is no scene root.
Modifier* g_sceneRoot = nullptr;
Modifier* sceneRoot()
{
    return g_sceneRoot;
}

} // namespace

TEST_F(ScriptAnimationFixture, StepsOfASequenceRunOneAfterAnother)
{
    ASSERT_TRUE(ScriptBindingsAnimation::beginSequence());
    Modifier* container = ScriptBindingsAnimation::currentParent();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->name(), "Lua animations");
    EXPECT_EQ(container->parent(), tree());

    // attach returns the modifier it added and sets its client; here the last argument matches the
    // delay's own length.
    Modifier* first = ScriptBindingsAnimation::attach(delay("first", 100), client.get(), 100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->client(), client.get());
    // Making first the current parent nests second under it, so second starts only once the 100 ms
    // delay is over.
    ScriptBindingsAnimation::setCurrentParent(first);
    Probe* second = new Probe("second", &log, 1);
    ASSERT_EQ(ScriptBindingsAnimation::attach(second, client.get(), 0), second);
    EXPECT_EQ(second->parent(), first);
    EXPECT_EQ(client->animations().size(), 2);

    // At 60 ms the delay is still running; by 120 ms it has ended, and in the 16 ms frame after,
    // the probe starts, updates and finishes.
    frame(60);
    EXPECT_TRUE(log.empty());
    frame(60);
    frame(16);
    EXPECT_EQ(log, (std::vector<std::string>{"second:start", "second:update", "second:finish"}));
    // One more frame purges the finished probe and then the emptied container, and the current
    // parent goes back to null.
    frame(16);
    // Everything ran: the empty container went too, and with it the sequence.
    EXPECT_EQ(tree()->firstChild(), nullptr);
    EXPECT_EQ(ScriptBindingsAnimation::currentParent(), nullptr);

    // The next step starts a new sequence of its own.
    Modifier* again = ScriptBindingsAnimation::attach(delay("again", 10), client.get(), 10);
    ASSERT_NE(again, nullptr);
    // With no sequence open, attach opens a new Lua animations container for the step.
    EXPECT_EQ(again->parent()->name(), "Lua animations");
}

TEST_F(ScriptAnimationFixture, AGroupEndsWithItsLongestMember)
{
    ScriptBindingsAnimation::beginSequence();
    Modifier* container = ScriptBindingsAnimation::currentParent();

    for (int round = 0; round < 2; ++round) {
        // The second group is shorter: its delay does not keep the first's length.
        int32_t scale = round == 0 ? 100 : 10;
        // The group's members attach under the current parent: the sequence container in the first
        // round, and the first group's end delay in the second.
        ScriptBindingsAnimation::beginSimultaneous();
        Modifier* parent = ScriptBindingsAnimation::currentParent();
        ScriptBindingsAnimation::attach(delay("a", 1 * scale), client.get(), 1 * scale);
        ScriptBindingsAnimation::attach(delay("b", 3 * scale), client.get(), 3 * scale);
        ScriptBindingsAnimation::attach(delay("c", 2 * scale), client.get(), 2 * scale);
        // endSimultaneous appends a delay named endSimultaneousAnimation as long as the longest
        // member (300 in round 0, 30 in round 1) and makes it the current parent.
        Modifier* end = ScriptBindingsAnimation::endSimultaneous();
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(childNames(parent), "a,b,c,endSimultaneousAnimation");
        EXPECT_EQ(static_cast<ModifierDelay*>(end)->remaining(), 3 * scale);
        EXPECT_EQ(ScriptBindingsAnimation::currentParent(), end);
        EXPECT_FALSE(ScriptBindingsAnimation::isSimultaneous());
    }
    EXPECT_EQ(childNames(container), "a,b,c,endSimultaneousAnimation");

    // The next step waits for the longest member of the first group, then
    // for the second group.
    Probe* next = new Probe("next", &log, 1);
    // next goes under the second group's end delay, so it waits out 300 ms and then 30 ms.
    ScriptBindingsAnimation::attach(next, client.get(), 0);
    // Worked: at 290 ms and at 310 ms the probe has not started, since both lie inside 300 + 30;
    // three more 35 ms frames bring its start, update and finish.
    frame(290);
    EXPECT_TRUE(log.empty());
    frame(20);
    EXPECT_TRUE(log.empty());
    for (int i = 0; i < 3; ++i)
        frame(35);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ScriptAnimationFixture, AnEmptyGroupAndNoTreeAreHandled)
{
    // An empty group's delay is the next step.
    ScriptBindingsAnimation::beginSimultaneous();
    // An empty group still ends in a delay, of 0 ms, placed in a new Lua animations container.
    Modifier* end = ScriptBindingsAnimation::endSimultaneous();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->parent()->name(), "Lua animations");
    EXPECT_EQ(static_cast<ModifierDelay*>(end)->remaining(), 0);

    // The scene manager's root is preferred to the tree's.
    SmartPtr<Modifier> sceneContainer(new Kb2::ModifierContainer(false, "Scene"));
    AnimTree::addModifier(sceneContainer.get(), tree());
    g_sceneRoot = sceneContainer.get();
    ScriptBindingsAnimation::setSceneRootProvider(&sceneRoot);
    ASSERT_TRUE(ScriptBindingsAnimation::beginSequence());
    EXPECT_EQ(ScriptBindingsAnimation::currentParent()->parent(), sceneContainer.get());

    // No root at all: nothing is added, and the caller keeps its modifier.
    g_sceneRoot = nullptr;
    // With the tree released and no root, beginSequence fails and attach returns null without
    // taking the modifier: its count stays 1, held only by orphan.
    ScriptBindingsAnimation::reset();
    AnimTree::releaseInstance();
    EXPECT_FALSE(ScriptBindingsAnimation::beginSequence());
    SmartPtr<Modifier> orphan(delay("orphan", 5));
    EXPECT_EQ(ScriptBindingsAnimation::attach(orphan.get(), client.get(), 5), nullptr);
    EXPECT_EQ(ScriptBindingsAnimation::endSimultaneous(), nullptr);
    EXPECT_EQ(orphan->getRefCount(), 1);
}
