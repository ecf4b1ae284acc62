/*
 * Tests of how the animation tree runs, orders, reparents and releases modifiers, checked through
 * the events Probe modifiers log, the tree's child lists, reference counts and the animation lists
 * of game nodes. Each test gets its own tree, and frame() stands in for one pass of the frame
 * tasks: a tick that runs modifiers, then a purge that removes finished or disabled ones. Most
 * tests hinge on that split, because finishing or disabling takes effect in the tick but removal
 * waits for the purge. As the expected logs show, a Probe's third argument is how many updates it
 * runs before finishing (-1 never finishes), and a bool pointer given last is set when it goes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SmartPtr.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierContainer.h"
#include "engine/scene/ModifierFunction.h"
#include "tests/engine/scene/SceneTestSupport.h"

using Kb2::AnimTree;
using Kb2::GameNode;
using Kb2::Modifier;
using Kb2::ModifierContainer;
using Kb2::SmartPtr;
using SceneTest::Probe;

namespace {

// Holds "name:event" entries in the order the probes wrote them, so comparing whole Logs checks
// order as well as content.
typedef std::vector<std::string> Log;

// A tree of its own per test, ticked and purged as the frame tasks do.
class AnimTreeFixture : public ::testing::Test {
protected:
    AnimTreeFixture() : tree(new AnimTree()) {}

    // Tick and then purge, in that order; tests that need to see the state between the two call
    // tick and purge on their own.
    void frame(int32_t ms = 16)
    {
        AnimTree::tick(tree.get(), ms);
        AnimTree::purge(tree.get());
    }

    // Names of the children of a modifier in chain order.
    static std::string childNames(const Modifier* m)
    {
        // Joins the names with commas ("X,B,Y"), giving "" for no children, and fails the calling
        // test if any child's parent link does not point back to m.
        std::string names;
        for (Modifier* c = m->firstChild(); c; c = c->nextSibling()) {
            names += names.empty() ? "" : ",";
            names += c->name();
            EXPECT_EQ(c->parent(), m);
        }
        return names;
    }

    SmartPtr<AnimTree> tree;
    Log log;
};

} // namespace

TEST_F(AnimTreeFixture, ModifierAddedDuringATickWaitsForTheNext)
{
    Probe* adder = new Probe("adder", &log, 1);
    // Adds "late" while the tick is running; the second frame's log shows that it does not start
    // until the next tick.
    adder->onUpdate = [&](Probe&) { AnimTree::addModifier(new Probe("late", &log, -1), tree.get()); };
    AnimTree::addModifier(adder, tree.get());
    frame();
    EXPECT_EQ(log, (Log{"adder:start", "adder:update", "adder:finish"}));
    log.clear();
    frame();
    EXPECT_EQ(log, (Log{"late:start", "late:update"}));
}

TEST_F(AnimTreeFixture, ChildrenRunAfterTheirParentAndTakeItsPlace)
{
    // X and Y log nothing; they are there only to show where B ends up among its neighbours.
    AnimTree::addModifier(new Probe("X", nullptr), tree.get());
    Probe* a = new Probe("A", &log, 2);
    AnimTree::addModifier(a, tree.get());
    AnimTree::addModifier(new Probe("Y", nullptr), tree.get());
    // B goes under A, not under the tree, so it does not run until A finishes.
    AnimTree::addModifier(new Probe("B", &log, -1), a);

    frame();
    EXPECT_EQ(log, (Log{"A:start", "A:update"}));
    log.clear();
    frame();
    // A finishes: B starts and updates in the same tick; the purge puts B
    // in A's place.
    EXPECT_EQ(log, (Log{"A:update", "A:finish", "B:start", "B:update"}));
    // B takes A's slot between X and Y rather than going to the end of the list.
    EXPECT_EQ(childNames(tree.get()), "X,B,Y");
}

TEST_F(AnimTreeFixture, ContainersGroupAndLeaveWhenEmptyIfAsked)
{
    // The flag says whether the container leaves once it is empty: "leaves" does, "keeps" stays.
    ModifierContainer* keeps = new ModifierContainer(false, "keeps");
    ModifierContainer* leaves = new ModifierContainer(true, "leaves");
    AnimTree::addModifier(keeps, tree.get());
    AnimTree::addModifier(leaves, tree.get());
    AnimTree::addModifier(new Probe("k", &log, 1), keeps);
    AnimTree::addModifier(new Probe("l1", &log, 1), leaves);
    AnimTree::addModifier(new Probe("l2", &log, 2), leaves);

    frame();
    // Born finished: all children run in the first tick.
    EXPECT_EQ(log, (Log{"k:start", "k:update", "k:finish", "l1:start", "l1:update", "l1:finish", "l2:start",
                        "l2:update"}));
    EXPECT_EQ(childNames(tree.get()), "keeps,leaves");
    EXPECT_EQ(childNames(leaves), "l2");
    frame();
    // l2 finishes on its second update, and in that same frame the container it leaves empty is
    // purged too.
    EXPECT_EQ(childNames(tree.get()), "keeps");
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(childNames(tree.get()), "keeps");
    // Even with only an empty container left, the tree itself is never finished.
    EXPECT_FALSE(tree->isFinished());
    EXPECT_EQ(tree->name(), "Animation Tree");
}

TEST_F(AnimTreeFixture, SuspensionFreezesTheSubtree)
{
    ModifierContainer* group = new ModifierContainer(false, "group");
    AnimTree::addModifier(group, tree.get());
    Probe* runner = new Probe("r", &log, -1);
    AnimTree::addModifier(runner, group);
    Probe* chained = new Probe("c", &log, -1);
    AnimTree::addModifier(chained, runner);
    frame();
    group->setSuspended(true);
    frame();
    frame();
    // The first frame gave runner one update; the two frames under the suspended group add none.
    EXPECT_EQ(runner->updates, 1);
    group->setSuspended(false);
    runner->setSuspended(true);  // a suspended modifier itself does nothing either
    frame();
    EXPECT_EQ(runner->updates, 1);
    runner->setSuspended(false);
    frame();
    EXPECT_EQ(runner->updates, 2);
    // c is chained under runner, which never finishes, so c never runs.
    EXPECT_EQ(chained->updates, 0);
}

TEST_F(AnimTreeFixture, DisabledModifiersStopAndGoWithTheirSubtree)
{
    bool gone[3] = {false, false, false};
    Probe* a = new Probe("a", &log, -1, &gone[0]);
    AnimTree::addModifier(a, tree.get());
    AnimTree::addModifier(new Probe("a1", &log, -1, &gone[1]), a);
    AnimTree::addModifier(new Probe("b", &log, -1, &gone[2]), tree.get());
    frame();
    log.clear();

    a->setDisabled(true);
    AnimTree::tick(tree.get(), 16);
    // The tick skips the disabled a, but nothing is destroyed until the purge, which then takes a
    // and its child a1.
    EXPECT_EQ(log, (Log{"b:update"}));
    EXPECT_FALSE(gone[0]);
    AnimTree::purge(tree.get());
    EXPECT_TRUE(gone[0] && gone[1]);
    EXPECT_FALSE(gone[2]);
    EXPECT_EQ(childNames(tree.get()), "b");

    // A disabled container takes its whole group with it.
    ModifierContainer* group = new ModifierContainer(false, "group");
    AnimTree::addModifier(group, tree.get());
    Probe* member = new Probe("m", &log, -1);
    AnimTree::addModifier(member, group);
    group->setDisabled(true);
    // Disabling a container disables every member with it.
    EXPECT_TRUE(member->isDisabled());
    frame();
    EXPECT_EQ(childNames(tree.get()), "b");
    // "b" goes with the tree: while its flag still exists.
    tree = nullptr;
    EXPECT_TRUE(gone[2]);
}

TEST_F(AnimTreeFixture, PurgeReleasesADisabledModifierOnce)
{
    // A scene holds its own container; the tree holds it too.
    SmartPtr<ModifierContainer> held(new ModifierContainer(false, "Scene"));
    AnimTree::addModifier(held.get(), tree.get());
    bool memberGone = false;
    AnimTree::addModifier(new Probe("m", &log, -1, &memberGone), held.get());
    // Two references: the test's held pointer and the tree.
    EXPECT_EQ(held->getRefCount(), 2);

    held->setDisabled(true);
    frame();
    // The purge drops the tree's reference and detaches the container, while held keeps it alive.
    EXPECT_EQ(held->getRefCount(), 1);
    EXPECT_EQ(held->parent(), nullptr);
    EXPECT_EQ(childNames(tree.get()), "");
    frame();
    frame();
    // Later purges do not release it a second time.
    EXPECT_EQ(held->getRefCount(), 1);
    EXPECT_TRUE(memberGone);  // the disabled member went with its own purge step

    // Added again later, the tree takes a new reference.
    held->setDisabled(false);
    AnimTree::addModifier(held.get(), tree.get());
    EXPECT_EQ(held->getRefCount(), 2);
}

TEST_F(AnimTreeFixture, FinishOptionsActOnTheClient)
{
    SmartPtr<GameNode> node(new GameNode("node"));

    // Option 8 disables the enclosing container (not the tree).
    ModifierContainer* group = new ModifierContainer(false, "group");
    AnimTree::addModifier(group, tree.get());
    Probe* closer = new Probe("closer", &log, 1);
    closer->setClient(node.get());
    // When closer finishes, its group is disabled and sibling goes with it; top, which sits
    // directly under the tree, leaves the tree enabled.
    closer->addOptions(Modifier::OPTION_DISABLE_CONTAINER);
    AnimTree::addModifier(closer, group);
    bool siblingGone = false;
    AnimTree::addModifier(new Probe("sibling", &log, -1, &siblingGone), group);
    Probe* top = new Probe("top", &log, 1);
    top->setClient(node.get());
    top->addOptions(Modifier::OPTION_DISABLE_CONTAINER);
    AnimTree::addModifier(top, tree.get());
    Probe* survivor = new Probe("survivor", &log, -1);
    AnimTree::addModifier(survivor, tree.get());
    frame();
    EXPECT_TRUE(siblingGone);
    EXPECT_FALSE(tree->isDisabled());
    EXPECT_EQ(childNames(tree.get()), "survivor");

    // Option 2 makes the client obsolete; option 4 drops the client's
    // earlier animations, disabled.
    Probe* older = new Probe("older", &log, -1);
    older->setClient(node.get());
    AnimTree::addModifier(older, tree.get());
    Probe* later = new Probe("later", &log, -1);
    later->setClient(node.get());
    Probe* dropper = new Probe("dropper", &log, 1);
    dropper->setClient(node.get());
    dropper->addOptions(Modifier::OPTION_DROP_EARLIER | Modifier::OPTION_CLIENT_OBSOLETE);
    AnimTree::addModifier(dropper, tree.get());
    AnimTree::addModifier(later, tree.get());
    // The three probes that name the node: older, dropper and later.
    ASSERT_EQ(node->animations().size(), 3);
    frame();
    EXPECT_TRUE(node->isObsolete());
    ASSERT_EQ(node->animations().size(), 1);
    // Only later remains: dropper finished, and older came earlier than dropper in the tree, so it
    // was dropped.
    EXPECT_EQ(node->animations()[0], later);
    // The purge had passed older when it was disabled: it goes next time.
    EXPECT_TRUE(older->isDisabled());
    // Older is already disabled but stays for one more frame, because the purge had passed it.
    EXPECT_EQ(childNames(tree.get()), "survivor,older,later");
    frame();
    EXPECT_EQ(childNames(tree.get()), "survivor,later");
}

TEST_F(AnimTreeFixture, ReferencesAndMovesWithinTheTree)
{
    SmartPtr<GameNode> node(new GameNode("node"));
    bool gone = false;
    Probe* m = new Probe("m", &log, -1, &gone);
    m->setClient(node.get());
    // The tree takes the only reference and stamps the modifier with the current frame number.
    EXPECT_EQ(AnimTree::addModifier(m, tree.get()), m);
    EXPECT_EQ(m->getRefCount(), 1);
    EXPECT_TRUE(m->isInTree());
    EXPECT_EQ(m->frameStamp(), static_cast<int32_t>(AnimTree::frameNumber()));
    EXPECT_EQ(AnimTree::lastAdded(), m);
    ASSERT_EQ(node->animations().size(), 1);

    // Moved: no further reference, and it loses its client.
    ModifierContainer* group = new ModifierContainer(false, "group");
    AnimTree::addModifier(group, tree.get());
    // A move within the tree adds no reference, clears the client and takes the modifier off the
    // node's list.
    AnimTree::addModifier(m, group);
    EXPECT_EQ(m->getRefCount(), 1);
    EXPECT_EQ(m->client(), nullptr);
    EXPECT_TRUE(node->animations().empty());
    EXPECT_EQ(childNames(group), "m");

    // Never under itself or its own descendants.
    Probe* inner = new Probe("inner", nullptr);
    AnimTree::addModifier(inner, m);
    // A parent that would create a cycle is refused with nullptr, and m stays where it was.
    EXPECT_EQ(AnimTree::addModifier(m, inner), nullptr);
    EXPECT_EQ(AnimTree::addModifier(m, m), nullptr);
    EXPECT_EQ(m->parent(), group);

    m->finish();
    frame();
    EXPECT_TRUE(gone);
    // When m is purged, its child inner takes its place in the group.
    EXPECT_EQ(childNames(group), "inner");
}

TEST_F(AnimTreeFixture, AddingAfterTheAnchorRunsSideBySide)
{
    SmartPtr<GameNode> node(new GameNode("node"));
    Probe* outside = new Probe("outside", &log, -1);
    // With no anchor set, the modifier is not placed, so the test holds it in a SmartPtr of its
    // own.
    EXPECT_EQ(AnimTree::addModifierAfter(outside, node.get()), nullptr);  // no anchor
    SmartPtr<Modifier> keepOutside(outside);

    Probe* anchor = new Probe("anchor", &log, -1);
    AnimTree::addModifier(anchor, tree.get());
    AnimTree::addModifier(new Probe("next", &log, -1), tree.get());
    AnimTree::setAnchor(anchor);
    Probe* beside = new Probe("beside", &log, -1);
    // It goes directly after the anchor, gets the node as its client and joins the node's
    // animations.
    EXPECT_EQ(AnimTree::addModifierAfter(beside, node.get()), beside);
    EXPECT_EQ(beside->client(), node.get());
    EXPECT_EQ(node->animations().size(), 1);
    EXPECT_EQ(childNames(tree.get()), "anchor,beside,next");
    // The anchor cannot be placed after itself.
    EXPECT_EQ(AnimTree::addModifierAfter(anchor, node.get()), nullptr);  // not beside itself

    // The anchor is forgotten when it goes.
    anchor->finish();
    frame();
    EXPECT_EQ(AnimTree::anchor(), nullptr);
}

TEST_F(AnimTreeFixture, RemovalsDuringATickAreSafe)
{
    // A modifier that removes a later sibling, one that removes itself, and
    // one whose finish destroys the node that both others act on.
    SmartPtr<GameNode> holder(new GameNode("holder"));
    GameNode* node = new GameNode("victim");
    GameNode::addChild(node, holder.get());

    Probe* victim = new Probe("victim", &log, -1);
    Probe* remover = new Probe("remover", &log, -1);
    // Removes victim on the first update only; clearing the pointer makes later updates do
    // nothing.
    remover->onUpdate = [&](Probe&) {
        if (victim)
            AnimTree::remove(victim, true);
        victim = nullptr;
    };
    AnimTree::addModifier(remover, tree.get());
    AnimTree::addModifier(victim, tree.get());

    Probe* selfRemover = new Probe("self", &log, -1);
    // Removes itself during its own update; its child selfchild is left in its place.
    selfRemover->onUpdate = [&](Probe& self) { AnimTree::remove(&self, true); };
    AnimTree::addModifier(new Probe("selfchild", &log, -1), selfRemover);
    AnimTree::addModifier(selfRemover, tree.get());

    Probe* onNode = new Probe("onNode", &log, -1);
    onNode->setClient(node);
    AnimTree::addModifier(onNode, tree.get());
    Probe* killer = new Probe("killer", &log, 1);
    killer->setClient(node);
    // Clearing the holder and releasing the node's last reference destroy it during the tick,
    // which takes onNode and killer out of the tree.
    killer->onUpdate = [&](Probe&) { holder->clearModifiers(), GameNode::removeFromParent(node), node->release(); };
    AnimTree::addModifier(killer, tree.get());
    AnimTree::addModifier(new Probe("after", &log, -1), tree.get());

    // The node's death took its animations out of the tree.
    frame();
    EXPECT_EQ(log, (Log{"remover:start", "remover:update", "self:start", "self:update", "onNode:start",
                        "onNode:update", "killer:start", "killer:update", "killer:finish", "after:start",
                        "after:update"}));
    EXPECT_EQ(childNames(tree.get()), "remover,selfchild,after");
    log.clear();
    frame();
    // selfchild starts only now, since it reached the tree's list after this tick had passed it.
    EXPECT_EQ(log, (Log{"remover:update", "selfchild:start", "selfchild:update", "after:update"}));
}

TEST_F(AnimTreeFixture, FunctionModifierCallsOnceInTheTree)
{
    // The callback captures nothing, so it reports through statics, and calls is reset because
    // statics outlive each test.
    static int calls;
    static Kb2::BaseObject* caller;
    calls = 0;
    SmartPtr<GameNode> target(new GameNode("target"));
    Kb2::ModifierFunction* function = new Kb2::ModifierFunction(
        target.get(),
        [](Kb2::BaseObject* t, Kb2::BaseObject* c) {
            EXPECT_EQ(static_cast<GameNode*>(t)->name(), "target");
            ++calls;
            caller = c;
        },
        "Done");
    EXPECT_EQ(function->getInterface(&Kb2::iGuiMethod::classInfo()), static_cast<Kb2::iGuiMethod*>(function));
    EXPECT_EQ(function->getInterface(&Kb2::Modifier::classInfo()), nullptr);
    Probe* before = new Probe("before", &log, 2);
    AnimTree::addModifier(before, tree.get());
    // Chained under before, which runs two updates, so the function runs only in the second frame.
    AnimTree::addModifier(function, before);
    frame();
    EXPECT_EQ(calls, 0);
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, function);
    frame();
    EXPECT_EQ(calls, 1);
    // Once called, the function leaves the tree, and before has also finished, so the tree is
    // empty.
    EXPECT_EQ(tree->firstChild(), nullptr);
}

TEST_F(AnimTreeFixture, ClearingAnimationsPromotesChildren)
{
    SmartPtr<GameNode> node(new GameNode("node"));
    bool gone = false;
    Probe* a = new Probe("a", &log, -1, &gone);
    a->setClient(node.get());
    AnimTree::addModifier(a, tree.get());
    AnimTree::addModifier(new Probe("a1", &log, -1), a);
    node->clearAnimations();
    // clearAnimations destroys a at once, without waiting for a frame, and moves a1 up into its
    // place.
    EXPECT_TRUE(gone);
    EXPECT_TRUE(node->animations().empty());
    EXPECT_EQ(childNames(tree.get()), "a1");

    // Disabling keeps the entries.
    Probe* b = new Probe("b", &log, -1);
    b->setClient(node.get());
    AnimTree::addModifier(b, tree.get());
    node->disableAnimations();
    EXPECT_TRUE(b->isDisabled());
    // disableAnimations only disables; b stays on the node's list.
    EXPECT_EQ(node->animations().size(), 1);
    // Dropping up to a modifier that is not listed changes nothing.
    Probe stranger("stranger", nullptr);
    // The stranger lives on the stack and is not on the node's list.
    node->dropAnimationsUpTo(&stranger);
    EXPECT_EQ(node->animations().size(), 1);
}
