/*
 * Checks the game-tree hooks that the frame tasks and the input handler go through. Each fixture
 * installs GameTreeHooks before building a game tree and an animation tree, and uninstalls them on
 * exit. TaskTickUpdate updates game nodes and their own modifiers, then the animation tree's
 * modifiers; TaskPurge removes obsolete nodes and finished modifiers. InputNode logs its updates,
 * mouse presses, resets and destruction into one shared log, so each test compares the exact order
 * of calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/TaskPurge.h"
#include "engine/app/TaskTickUpdate.h"
#include "engine/core/Message.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/iInputListener.h"
#include "tests/engine/scene/SceneTestSupport.h"

using Kb2::AnimTree;
using Kb2::GameNode;
using Kb2::GameTree;
using Kb2::SmartPtr;
using SceneTest::Probe;

namespace {

typedef std::vector<std::string> Log;

// A node that logs its updates and clicks and its destruction.
class InputNode : public GameNode, public Kb2::iInputListener {
public:
    InputNode(const std::string& name, Log* log) : GameNode(name), log(log) {}
    // Destruction is logged too, which is how the purge shows which node it freed.
    ~InputNode() override { log->push_back("~" + name()); }

    // Answers only for the input-listener interface; the class itself reports GameNode's class
    // info.
    Kb2::Interface* getInterface(const Kb2::ClassInfo* record) override
    {
        if (record == &Kb2::iInputListener::classInfo())
            return static_cast<Kb2::iInputListener*>(this);
        return nullptr;
    }
    Kb2::BaseObject* interfaceOwner() override { return this; }
    const Kb2::ClassInfo* getClassInfo() const override { return &GameNode::classInfo(); }

    void update(int32_t) override { log->push_back(name() + ":update"); }
    bool onMouseDown(Kb2::MouseMessageData*) override
    {
        log->push_back(name() + ":down");
        // Returns false, and the logs show the press then goes on to the shown nodes below.
        return false;
    }
    void reset() override { log->push_back(name() + ":reset"); }

    Log* log;
};

class GameTreeHooksTest : public ::testing::Test {
protected:
    GameTreeHooksTest() : tree(new GameTree()), animations(new AnimTree())
    {
        Kb2::SceneGraphHooks::install(&Kb2::GameTreeHooks::instance());
    }
    // The destructor body runs before the member trees are destroyed, so the hooks are uninstalled
    // while both trees still exist.
    ~GameTreeHooksTest() override { Kb2::SceneGraphHooks::install(nullptr); }

    InputNode* add(const std::string& name, GameNode* parent)
    {
        InputNode* node = new InputNode(name, &log);
        GameNode::addChild(node, parent);
        return node;
    }

    Log log;  // outlives the trees, whose nodes log their destruction
    SmartPtr<GameTree> tree;
    SmartPtr<AnimTree> animations;
};

} // namespace

TEST_F(GameTreeHooksTest, FrameTasksRunBothTrees)
{
    InputNode* a = add("a", tree.get());
    InputNode* gone = add("gone", tree.get());
    add("b", tree.get());
    Probe* own = new Probe("own", &log, 1);
    a->addModifier(own);
    Probe* animation = new Probe("anim", &log, 1);
    animation->setClient(a);
    AnimTree::addModifier(animation, animations.get());
    // gone is marked obsolete: the update skips it and the purge frees it.
    gone->setObsolete(true);

    SmartPtr<Kb2::TaskTickUpdate> update(new Kb2::TaskTickUpdate(tree.get(), animations.get()));
    SmartPtr<Kb2::TaskPurge> purge(new Kb2::TaskPurge(tree.get(), animations.get()));
    update->tick(16);
    // a's own modifier runs start, update and finish inside a's update; the animation tree's
    // modifier runs only after all game nodes.
    EXPECT_EQ(log, (Log{"a:update", "own:start", "own:update", "own:finish", "b:update", "anim:start",
                        "anim:update", "anim:finish"}));
    log.clear();
    purge->tick(16);
    // Only gone logs its destruction; the finished modifiers have been removed from a and from the
    // animation tree.
    EXPECT_EQ(log, (Log{"~gone"}));
    EXPECT_EQ(tree->findChild("gone", false), nullptr);
    EXPECT_TRUE(a->modifiers().empty());
    EXPECT_EQ(animations->firstChild(), nullptr);
    EXPECT_TRUE(a->animations().empty());
    log.clear();
}

TEST_F(GameTreeHooksTest, InputReachesShownNodesTopmostFirst)
{
    InputNode* below = add("below", tree.get());
    InputNode* above = add("above", tree.get());
    add("inner", above);
    InputNode* hidden = add("hidden", tree.get());
    hidden->setVisible(false);

    SmartPtr<Kb2::InputHandler> handler(new Kb2::InputHandler(tree.get()));
    // Type 2 is the id the window sends for a left-button press, here at (1, 2), dispatched on the
    // next tick.
    handler->onMessage(Kb2::Message(2, new Kb2::MouseMessageData(Kb2::Point_t<float>(1.0f, 2.0f), 1, false)));
    handler->tick(16);
    // The hidden node is reset instead of pressed; shown nodes get the press child first, and
    // later-added siblings before earlier ones.
    EXPECT_EQ(log, (Log{"hidden:reset", "inner:down", "above:down", "below:down"}));
    log.clear();

    // A modal node shuts out everything gathered before it.
    above->setModal(true);
    handler->onMessage(Kb2::Message(2, new Kb2::MouseMessageData(Kb2::Point_t<float>(1.0f, 2.0f), 1, false)));
    handler->tick(16);
    // below, gathered before the modal above, is now reset like the hidden node.
    EXPECT_EQ(log, (Log{"below:reset", "hidden:reset", "inner:down", "above:down"}));
    (void)below;
    log.clear();
}
