/*
 * Tests InputHandler dispatch over a fake scene tree whose listeners log each call as
 * "name:operation". Messages go in through onMessage and are delivered by tick. The tests cover
 * top-down order, the first consumer stopping delivery, modal nodes, resets for hidden, obsolete
 * and shut-out nodes, input flags, listeners added by hand and their references, activation
 * messages, and running without scene hooks. The fixture creates the handler singleton over a
 * fresh root in SetUp and releases it in TearDown before the tree is freed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Message.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TemplateMessageData.h"
#include "engine/scene/InputHandler.h"
#include "tests/engine/scene/FakeSceneTree.h"

using AppTest::FakeHooks;
using AppTest::FakeNode;
using AppTest::RecordingListener;
using Kb2::InputHandler;
using Kb2::Message;
using Kb2::SmartPtr;

namespace {

// A mouse message at (10, 20) with button mask 1; type 2 reaches listeners as "down" and type 3 as
// "up".
Message click(uint32_t type = 2)
{
    return Message(type, new Kb2::MouseMessageData(Kb2::Point_t<float>(10.0f, 20.0f), 1, false));
}

class InputHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test takes its own reference to the root so that freeing the tree's children leaves
        // the root to the final release.
        root = new FakeNode("root", &log);
        root->addRef();
        handler = InputHandler::createInstance(root);
    }
    void TearDown() override
    {
        InputHandler::releaseInstance();
        AppTest::freeTree(root);
        root->release();
    }

    // Dispatches one message and returns the calls it caused.
    std::vector<std::string> dispatch(const Message& message)
    {
        // Some effects happen at once in onMessage, as the activation test shows, and others only
        // on tick, so both run before the log is returned.
        log.clear();
        handler->onMessage(message);
        handler->tick(16);
        return log;
    }

    // Reinstalled by the test that removes the scene hooks.
    FakeHooks hooks;
    std::vector<std::string> log;
    FakeNode* root = nullptr;
    InputHandler* handler = nullptr;
};

} // namespace

TEST_F(InputHandlerTest, TopmostNodeIsAskedFirstAndTheFirstConsumerWins)
{
    // Children added later are drawn above earlier ones, so they are asked before them, and the
    // root comes last.
    FakeNode* below = root->add(new FakeNode("below", &log));
    FakeNode* above = root->add(new FakeNode("above", &log));

    // Nobody consumes: asked top-down, the root (drawn first) last.
    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"above:down", "below:down", "root:down"}));

    // Once a listener consumes the message, no one below it is asked.
    above->listener->consumes = true;
    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"above:down"}));

    above->listener->consumes = false;
    below->listener->consumes = true;
    // The release goes through the same order as the press, and the queue is empty after the tick.
    EXPECT_EQ(dispatch(click(3)), (std::vector<std::string>{"above:up", "below:up"}));
    EXPECT_EQ(handler->getQueueLength(), 0u);
}

// Each message type goes to exactly one operation on the root; the types covered are move, middle,
// right and scroll, key down and up, and characters.
TEST_F(InputHandlerTest, EachMessageKindReachesItsOperation)
{
    struct Case {
        uint32_t type;
        Kb2::MessageData* data;
        const char* call;
    } cases[] = {
        {1, new Kb2::MouseMessageData(Kb2::Point_t<float>(), 0, false), "root:move"},
        {4, new Kb2::MouseMessageData(Kb2::Point_t<float>(), 4, false), "root:middledown"},
        {5, new Kb2::MouseMessageData(Kb2::Point_t<float>(), 0, false), "root:middleup"},
        {6, new Kb2::MouseMessageData(Kb2::Point_t<float>(), 2, true), "root:rightdown"},
        {7, new Kb2::MouseMessageData(Kb2::Point_t<float>(), 0, false), "root:rightup"},
        {8, new Kb2::ScrollMessageData(-1.0f), "root:scroll"},
        {0x102, new Kb2::KeyboardMessageData(Kb2::KeyStroke(27, 16), false, 0, 16), "root:keydown"},
        {0x104, new Kb2::KeyboardMessageData(Kb2::KeyStroke(27, 16), false, 0, 16), "root:keyup"},
        {0x105, new Kb2::KeyboardMessageData(Kb2::KeyStroke('x', 0), false, 0, 0), "root:char"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dispatch(Message(c.type, c.data)), (std::vector<std::string>{c.call})) << c.type;
    // Other window messages are not input.
    EXPECT_TRUE(dispatch(Message(0x202, new Kb2::TemplateMessageData<bool>(true))).empty());
    // 0x402 is sent with no data and must still be ignored without a call.
    EXPECT_TRUE(dispatch(Message(0x402)).empty());
}

TEST_F(InputHandlerTest, ModalNodeShutsOutWhatIsBehindItButNotItsChildrenOrAddedListeners)
{
    FakeNode* behind = root->add(new FakeNode("behind", &log));
    FakeNode* dialog = root->add(new FakeNode("dialog", &log));
    // Marking the listener modal shuts out everything drawn before the dialog, which includes the
    // root.
    dialog->listener->setModal(true);
    dialog->add(new FakeNode("button", &log));
    root->add(new FakeNode("cursor", &log));
    // This listener lives on the stack and is removed before the test ends.
    RecordingListener cheats("cheats", &log);
    handler->addListener(&cheats);
    (void)behind;

    // Shut-out nodes are reset instead of asked. The added listener is asked first, then the nodes
    // above the dialog and inside it top-down, and the dialog itself last.
    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"root:reset", "behind:reset", "cheats:down", "cursor:down",
                                                           "button:down", "dialog:down"}));
    handler->removeListener(&cheats);
}

TEST_F(InputHandlerTest, HiddenAndObsoleteSubtreesAreResetEveryTick)
{
    FakeNode* hidden = root->add(new FakeNode("hidden", &log));
    hidden->visible = false;
    hidden->add(new FakeNode("inner", &log));
    FakeNode* gone = root->add(new FakeNode("gone", &log));
    gone->obsolete = true;

    // Hidden subtrees are reset node by node, each obsolete node is reset, and this repeats on
    // every dispatch instead of happening once.
    std::vector<std::string> expected{"hidden:reset", "inner:reset", "gone:reset", "root:down"};
    EXPECT_EQ(dispatch(click()), expected);
    EXPECT_EQ(dispatch(click()), expected);

    // The root itself is never reset with its subtree.
    root->visible = false;
    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"root:reset", "hidden:reset", "inner:reset", "gone:reset"}));
}

TEST_F(InputHandlerTest, InputFlagsDecideWhoIsAsked)
{
    // A node that does not receive input is skipped while its children are still asked; a node
    // whose children do not receive input is asked while its children are reset.
    FakeNode* panel = root->add(new FakeNode("panel", &log));
    panel->listener->setReceivesInput(false);
    panel->add(new FakeNode("button", &log));
    FakeNode* closed = root->add(new FakeNode("closed", &log));
    closed->listener->setChildrenReceiveInput(false);
    closed->add(new FakeNode("blocked", &log));

    EXPECT_EQ(dispatch(click()),
              (std::vector<std::string>{"blocked:reset", "closed:down", "button:down", "root:down"}));
}

TEST_F(InputHandlerTest, ListenerListedTwiceIsAskedTwiceAndOwnersAreHeldWhileListed)
{
    FakeNode* node = root->add(new FakeNode("node", &log));
    // Adding a tree node's listener by hand takes a reference to the node, and it is then asked
    // once from the added list and once from the tree.
    handler->addListener(node->listener);
    int32_t before = node->getRefCount();
    EXPECT_EQ(before, 2); // the tree and the added list

    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"node:down", "node:down", "root:down"}));
    EXPECT_EQ(node->getRefCount(), before); // the dispatch list let go again

    // Removal releases that reference; removing a listener that is not listed releases nothing, so
    // the count stays 1.
    handler->removeListener(node->listener);
    EXPECT_EQ(node->getRefCount(), 1);
    handler->removeListener(node->listener); // not listed: nothing released
    EXPECT_EQ(node->getRefCount(), 1);
    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"node:down", "root:down"}));
}

TEST_F(InputHandlerTest, ListenerLeavesTheAddedListWhenDestroyed)
{
    {
        // The listener's destructor takes it out of the added list, so the dispatch after the
        // block never reaches a destroyed object.
        RecordingListener temporary("temporary", &log);
        handler->addListener(&temporary);
        EXPECT_EQ(handler->getAddedListeners().size(), 1);
    }
    EXPECT_EQ(handler->getAddedListeners().size(), 0);
    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"root:down"}));
}

TEST_F(InputHandlerTest, ActivationResetsOrQueuesAStillMove)
{
    root->add(new FakeNode("child", &log));
    // Activated: every listener below the root is reset at once.
    log.clear();
    // Activation (0x206 with true) resets every listener below the root inside onMessage itself,
    // without a tick.
    handler->onMessage(Message(0x206, new Kb2::TemplateMessageData<bool>(true)));
    EXPECT_EQ(log, (std::vector<std::string>{"child:reset"}));

    // Deactivated: one move without buttons is queued.
    std::vector<std::string> calls = dispatch(Message(0x206, new Kb2::TemplateMessageData<bool>(false)));
    EXPECT_EQ(calls, (std::vector<std::string>{"child:move", "root:move"}));
    EXPECT_EQ(root->listener->lastButtons, 0u);
}

TEST_F(InputHandlerTest, WithoutHooksOnlyAddedListenersAreAsked)
{
    RecordingListener added("added", &log);
    handler->addListener(&added);
    // With the hooks removed, the tree is not visited at all. They are put back before the
    // listener is removed, so later tests see the fixture's hooks.
    Kb2::SceneGraphHooks::install(nullptr);
    EXPECT_EQ(dispatch(click()), (std::vector<std::string>{"added:down"}));
    Kb2::SceneGraphHooks::install(&hooks);
    handler->removeListener(&added);
}
