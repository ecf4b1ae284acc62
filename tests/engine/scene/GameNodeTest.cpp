/*
 * Exercises GameNode's linking, lookup, reference counting, transforms, copying and building from
 * property descriptions, its own modifier list, and GameTree's update and purge walks. Trees are
 * built with the child helper, whose nodes are held only by their parent, and checked through
 * childNames, which also asserts each child's parent pointer. Destruction and modifier calls are
 * observed through TrackedNode and Probe, which append to a vector the test inspects, while
 * reference counts are read directly with getRefCount.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/ModifierFrame.h"
#include "tests/engine/scene/SceneTestSupport.h"

using Kb2::GameNode;
using Kb2::SmartPtr;
using SceneTest::Probe;
using SceneTest::TrackedNode;

namespace {

// Names of the children of a node in chain order.
std::string childNames(const GameNode* node)
{
    // Entries are joined with commas, e.g. "a,b,c"; a child whose parent pointer is wrong fails
    // the calling test even when the names match.
    std::string names;
    for (GameNode* child = node->firstChild(); child; child = child->nextSibling()) {
        names += names.empty() ? "" : ",";
        names += child->name();
        EXPECT_EQ(child->parent(), node);
    }
    return names;
}

GameNode* child(GameNode* parent, const std::string& name)
{
    // As the reference counts in the tests show, a new node starts without references, so after
    // addChild the tree's reference is its only one and the returned pointer stays valid while the
    // node is linked.
    GameNode* node = new GameNode(name);
    GameNode::addChild(node, parent);
    return node;
}

} // namespace

TEST(GameNodeTest, FindChildWalksDepthFirstAndSkipsObsoleteSubtrees)
{
    // root: a1 { x { a } }, b { a }, c (obsolete) { z }
    SmartPtr<GameNode> root(new GameNode("root"));
    GameNode* a1 = child(root.get(), "a1");
    GameNode* x = child(a1, "x");
    GameNode* deepA = child(x, "a");
    GameNode* b = child(root.get(), "b");
    GameNode* bA = child(b, "a");
    GameNode* c = child(root.get(), "c");
    child(c, "z");
    c->setObsolete(true);

    // A non-recursive search sees only direct children; a recursive one goes depth first in chain
    // order, so the a under a1 and x is found before b's a, while c and everything below it are
    // hidden by c's obsolete flag, and the empty name finds nothing here.
    struct Case {
        const char* name;
        bool recursive;
        GameNode* expected;
    } cases[] = {
        {"a", false, nullptr}, {"b", false, b},  {"a", true, deepA}, {"x", true, x},
        {"z", true, nullptr},  {"c", true, nullptr}, {"", true, nullptr},
    };
    for (const Case& k : cases)
        EXPECT_EQ(root->findChild(k.name, k.recursive), k.expected) << k.name << " " << k.recursive;

    // With the first subtree obsolete, the second match wins.
    a1->setObsolete(true);
    EXPECT_EQ(root->findChild("a", true), bA);
}

TEST(GameNodeTest, LinkingTakesTheTreeReferenceOnce)
{
    SmartPtr<GameNode> root(new GameNode("root"));
    SmartPtr<GameNode> held(new GameNode("n"));
    GameNode* n = held.get();
    GameNode* other = child(root.get(), "other");
    // The SmartPtr holds the first reference; addChild adds the tree's, giving 2, and moving or
    // re-adding a node already in the tree takes no further one.
    EXPECT_EQ(n->getRefCount(), 1);

    GameNode::addChild(n, root.get());
    EXPECT_EQ(n->getRefCount(), 2);
    GameNode::moveBehind(n, other);
    GameNode::moveInFrontOf(n, other);
    GameNode::addChildFirst(n, root.get());
    EXPECT_EQ(n->getRefCount(), 2);
    // moveInFrontOf puts a node right after its target in the chain and moveBehind right before
    // it, but addChildFirst runs last here and leaves n at the front.
    EXPECT_EQ(childNames(root.get()), "n,other");

    // Taking it out hands the tree's reference to the caller.
    GameNode::removeFromParent(n);
    EXPECT_EQ(n->parent(), nullptr);
    EXPECT_EQ(childNames(root.get()), "other");
    // removeFromParent left the count at 2, so releasing the tree's reference here brings it back
    // to the SmartPtr's 1.
    n->release();
    EXPECT_EQ(n->getRefCount(), 1);
}

TEST(GameNodeTest, LinkOperationsPlaceNodesInTheChain)
{
    SmartPtr<GameNode> root(new GameNode("root"));
    GameNode* a = child(root.get(), "a");
    GameNode* b = child(root.get(), "b");
    GameNode* c = child(root.get(), "c");
    ASSERT_EQ(childNames(root.get()), "a,b,c");

    // Traced: a after c gives b,c,a; a before b gives a,b,c; c before b gives a,c,b; b to the
    // front gives b,a,c; addChild on a node already linked moves it to the end, giving a,c,b.
    GameNode::moveInFrontOf(a, c);
    EXPECT_EQ(childNames(root.get()), "b,c,a");
    GameNode::moveBehind(a, b);
    EXPECT_EQ(childNames(root.get()), "a,b,c");
    GameNode::moveBehind(c, b);
    EXPECT_EQ(childNames(root.get()), "a,c,b");
    GameNode::addChildFirst(b, root.get());
    EXPECT_EQ(childNames(root.get()), "b,a,c");
    GameNode::addChild(b, root.get());
    EXPECT_EQ(childNames(root.get()), "a,c,b");

    // Into another parent, first child of an empty one.
    GameNode* d = new GameNode("d");
    GameNode::addChildFirst(d, c);
    EXPECT_EQ(childNames(c), "d");
    // b leaves root's chain and lands after d in c's, so linking next to a node under another
    // parent moves it across parents.
    GameNode::moveInFrontOf(b, d);
    EXPECT_EQ(childNames(c), "d,b");
    EXPECT_EQ(childNames(root.get()), "a,c");
}

TEST(GameNodeTest, ObsoleteFlagOnLinking)
{
    SmartPtr<GameNode> root(new GameNode("root"));
    GameNode* a = child(root.get(), "a");
    GameNode* b = child(root.get(), "b");

    // Already in front of a: nothing happens, not even to the flag.
    b->setObsolete(true);
    // The chain is already a,b, so this call changes nothing; the real move that follows clears
    // the flag, as does adding to a new parent.
    GameNode::moveInFrontOf(b, a);
    EXPECT_TRUE(b->isObsolete());
    GameNode::moveBehind(b, a);
    EXPECT_FALSE(b->isObsolete());
    EXPECT_EQ(childNames(root.get()), "b,a");

    b->setObsolete(true);
    GameNode::addChild(b, a);
    EXPECT_FALSE(b->isObsolete());
}

TEST(GameNodeTest, LinksNeverMakeCycles)
{
    SmartPtr<GameNode> root(new GameNode("root"));
    GameNode* a = child(root.get(), "a");
    GameNode* b = child(a, "b");
    GameNode* c = child(b, "c");
    SmartPtr<GameNode> loose(new GameNode("loose"));

    // Each of these would link a node to itself, into its own subtree, or next to a node with no
    // parent, and each is ignored: the three levels stay as built and no reference is taken,
    // leaving a with only the tree's and loose with only the SmartPtr's.
    GameNode::moveInFrontOf(a, a);
    GameNode::moveBehind(a, a);
    GameNode::addChild(a, a);
    GameNode::addChild(a, c);        // into its own subtree
    GameNode::addChildFirst(a, b);
    GameNode::moveInFrontOf(a, c);   // beside its own descendant
    GameNode::moveBehind(b, c);
    GameNode::moveInFrontOf(a, root.get());  // beside the root
    GameNode::moveBehind(a, loose.get());    // beside a node without parent

    EXPECT_EQ(childNames(root.get()), "a");
    EXPECT_EQ(childNames(a), "b");
    EXPECT_EQ(childNames(b), "c");
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(loose->getRefCount(), 1);
}

TEST(GameNodeTest, DestructionReleasesChildrenLastFirst)
{
    std::vector<std::string> log;
    GameNode* root = new TrackedNode("root", &log);
    // This addRef is root's only reference, so the release below destroys it, while kept gives b a
    // second reference.
    root->addRef();
    for (const char* name : {"a", "b", "c"})
        GameNode::addChild(new TrackedNode(name, &log), root);
    SmartPtr<GameNode> kept(root->findChild("b", false));
    GameNode::addChild(new TrackedNode("a1", &log), root->findChild("a", false));

    // The log shows the root's destructor entry comes before its children's, the children are
    // released from last to first, and a's child a1 goes after a.
    root->release();
    // b survives with its own holder, unlinked.
    EXPECT_EQ(log, (std::vector<std::string>{"~root", "~c", "~a", "~a1"}));
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->nextSibling(), nullptr);
    EXPECT_EQ(kept->getRefCount(), 1);
}

TEST(GameNodeTest, TransformsFollowTheParentChain)
{
    SmartPtr<GameNode> root(new GameNode("root"));
    root->setPosition(10.0f, 20.0f);
    GameNode* node = child(root.get(), "node");
    node->setPosition(3.0f, 4.0f);
    GameNode* leaf = child(node, "leaf");
    leaf->setPosition(-1.0f, 0.5f);

    // root at (10, 20) plus node at (3, 4) gives (13, 24); leaf adds (-1, 0.5) to reach (12,
    // 24.5).
    Kb2::Point_t<float> world = node->localToWorld(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(world.x, 13.0f);
    EXPECT_FLOAT_EQ(world.y, 24.0f);
    Kb2::Point_t<float> local = node->worldToLocal(13.0f, 24.0f);
    EXPECT_FLOAT_EQ(local.x, 0.0f);
    EXPECT_FLOAT_EQ(local.y, 0.0f);
    EXPECT_FLOAT_EQ(leaf->worldX(), 12.0f);
    EXPECT_FLOAT_EQ(leaf->worldY(), 24.5f);

    // Up to an ancestor, which is left out; or starting at the parent.
    Kb2::Matrix3x3 m;
    // With root as the limit and the node itself included, only leaf and node count: 3 - 1 = 2 and
    // 4 + 0.5 = 4.5 in the translation entries m[2] and m[5].
    EXPECT_TRUE(GameNode::transformUpTo(leaf, root.get(), true, m));
    EXPECT_FLOAT_EQ(m.m[2], 2.0f);
    EXPECT_FLOAT_EQ(m.m[5], 4.5f);
    // Starting at the parent with no limit adds node and root, 3 + 10 = 13; the root has no
    // parent, so that walk returns false and leaves the identity.
    EXPECT_TRUE(GameNode::transformUpTo(leaf, nullptr, false, m));
    EXPECT_FLOAT_EQ(m.m[2], 13.0f);
    EXPECT_FALSE(GameNode::transformUpTo(root.get(), nullptr, false, m));
    EXPECT_TRUE(m == Kb2::Matrix3x3::identity());
    Kb2::Matrix3x3 inverse;
    // Applying leaf's own step up to node yields its negated translation, 1 and -0.5.
    GameNode::applyTransformsUpTo(leaf, node, true, inverse);
    EXPECT_FLOAT_EQ(inverse.m[2], 1.0f);
    EXPECT_FLOAT_EQ(inverse.m[5], -0.5f);

    // A plain node has an empty box, min above max, so even its own world position is not inside
    // it.
    GameNode::Bounds box = leaf->bounds(Kb2::Matrix3x3::identity());
    EXPECT_GT(box.minX, box.maxX);
    EXPECT_FALSE(leaf->isInside(12.0f, 24.5f));
}

TEST(GameNodeTest, CopyKeepsOwnFieldsOnly)
{
    SmartPtr<GameNode> root(new GameNode("root"));
    GameNode* original = child(root.get(), "original");
    original->setPosition(5.0f, 6.0f);
    original->setTag(42);
    original->setSuspended(true);
    original->setVisible(false);
    original->setObsolete(true);
    child(original, "kid");
    original->addModifier(new Probe("m", nullptr));

    // The copy takes name, position, tag and the suspended and visible flags, but not the obsolete
    // flag, links, children or modifiers; its one reference is the SmartPtr's.
    SmartPtr<GameNode> copy(new GameNode(*original));
    EXPECT_EQ(copy->name(), "original");
    EXPECT_EQ(copy->x(), 5.0f);
    EXPECT_EQ(copy->y(), 6.0f);
    EXPECT_EQ(copy->tag(), 42);
    EXPECT_TRUE(copy->isSuspended());
    EXPECT_FALSE(copy->isVisible());
    EXPECT_FALSE(copy->isObsolete());
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_EQ(copy->firstChild(), nullptr);
    EXPECT_TRUE(copy->modifiers().empty());
    EXPECT_EQ(copy->getRefCount(), 1);
    // toString ends with a space and the quoted name, 11 characters, and describe with the quoted
    // name and "; ", 12 characters.
    EXPECT_EQ(copy->toString().substr(copy->toString().size() - 11), " \"original\"");
    EXPECT_EQ(copy->describe().substr(copy->describe().size() - 12), "\"original\"; ");
}

TEST(GameNodeTest, BuiltFromADescription)
{
    using Kb2::PropertyNode;
    using Kb2::PropertyValue;
    using Kb2::PropertyVector;
    SmartPtr<PropertyNode> description(new PropertyNode("scene", "GameNode"));
    description->setProperty(new PropertyValue("name", "panel", true));
    // "#10" is read as hexadecimal, so the tag comes out as 16, and "yes" counts as true for
    // suspended.
    description->setProperty(new PropertyValue("tag", "#10", true));
    description->setProperty(new PropertyValue("x", "1.5", true));
    description->setProperty(new PropertyValue("y", "-2", true));
    description->setProperty(new PropertyValue("visible", "false", true));
    description->setProperty(new PropertyValue("suspended", "yes", true));

    PropertyVector* children = new PropertyVector("children");
    PropertyNode* first = new PropertyNode("", "GameNode");
    first->setProperty(new PropertyValue("name", "first", true));
    children->add(first);
    children->add(new PropertyNode("", "NoSuchType"));  // reported, skipped
    children->add(new PropertyValue("", "ignored", true));  // a value, untyped: reported, skipped
    PropertyNode* second = new PropertyNode("", "GameNode");
    second->setProperty(new PropertyValue("name", "second", true));
    children->add(second);
    description->setProperty(children);

    PropertyVector* modifiers = new PropertyVector("modifiers");
    PropertyNode* frames = new PropertyNode("", "ModifierFrame");
    frames->setProperty(new PropertyValue("frametime", "40", true));
    frames->setProperty(new PropertyValue("loopcount", "3", true));
    frames->setProperty(new PropertyValue("framedirection", "backward", true));
    modifiers->add(frames);
    modifiers->add(new PropertyNode("", "GameNode"));  // not a modifier: dropped
    description->setProperty(modifiers);

    // Children are made from the GameNode entries in order, and the ModifierFrame entry becomes
    // the single modifier, with the node as its client.
    SmartPtr<GameNode> node(new GameNode(description.get()));
    EXPECT_EQ(node->name(), "panel");
    EXPECT_EQ(node->tag(), 16);
    EXPECT_EQ(node->x(), 1.5f);
    EXPECT_EQ(node->y(), -2.0f);
    EXPECT_FALSE(node->isVisible());
    EXPECT_TRUE(node->isSuspended());
    EXPECT_EQ(childNames(node.get()), "first,second");
    ASSERT_EQ(node->modifiers().size(), 1);
    auto* frame = dynamic_cast<Kb2::ModifierFrame*>(node->modifiers()[0].get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->client(), node.get());
    EXPECT_EQ(frame->frameTime(), 40);
    EXPECT_EQ(frame->loops(), 3);
    EXPECT_TRUE(frame->isBackward());

    // The factory knows both names.
    Kb2::BaseObject* made = Kb2::ObjectFactory::get()->create("GameNode", description.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<GameNode*>(made)->name(), "panel");
    SmartPtr<Kb2::BaseObject> owned(made);
    SmartPtr<Kb2::BaseObject> defaults(Kb2::ObjectFactory::get()->create("ModifierFrame", nullptr));
    EXPECT_EQ(static_cast<Kb2::ModifierFrame*>(defaults.get())->frameTime(), 100);
    EXPECT_EQ(static_cast<Kb2::ModifierFrame*>(defaults.get())->loops(), -1);
}

TEST(GameNodeTest, OwnListBlockingModifierHoldsBackTheRest)
{
    std::vector<std::string> log;
    SmartPtr<GameNode> node(new GameNode("n"));
    // From the logs, Probe's third argument is the number of updates before it finishes, here 2,
    // while -1 never finishes.
    Probe* a = new Probe("A", &log, 2);
    a->addOptions(Kb2::Modifier::OPTION_BLOCKING);
    node->addModifier(a);
    node->addModifier(new Probe("B", &log, -1));

    // On the first walk the blocking A keeps B from starting at all.
    node->updateTree(16);
    EXPECT_EQ(log, (std::vector<std::string>{"A:start", "A:update"}));
    log.clear();
    // A finishes: B starts and runs in the same walk; A is released.
    node->updateTree(16);
    EXPECT_EQ(log, (std::vector<std::string>{"A:update", "A:finish", "B:start", "B:update"}));
    ASSERT_EQ(node->modifiers().size(), 1);
    EXPECT_EQ(node->modifiers()[0]->name(), "B");
}

TEST(GameNodeTest, OwnListFinishOptions)
{
    std::vector<std::string> log;
    bool gone[3] = {false, false, false};
    SmartPtr<GameNode> node(new GameNode("n"));
    Probe* probes[3];
    for (int i = 0; i < 3; ++i)
        probes[i] = new Probe(std::string(1, char('A' + i)), &log, i == 2 ? 1 : -1, &gone[i]);
    probes[2]->addOptions(Kb2::Modifier::OPTION_DROP_EARLIER | Kb2::Modifier::OPTION_CLIENT_OBSOLETE);
    for (Probe* p : probes)
        node->addModifier(p);
    node->addModifier(new Probe("D", &log, -1));

    node->updateTree(10);
    // The third finished with option 4: all three are finished again and
    // released; D is run in the same walk. Option 2 made the node obsolete.
    EXPECT_TRUE(gone[0] && gone[1] && gone[2]);
    EXPECT_EQ(log, (std::vector<std::string>{"A:start", "A:update", "B:start", "B:update", "C:start", "C:update",
                                             "C:finish", "A:finish", "B:finish", "C:finish", "D:start", "D:update"}));
    EXPECT_TRUE(node->isObsolete());
    ASSERT_EQ(node->modifiers().size(), 1);
    EXPECT_EQ(node->modifiers()[0]->name(), "D");
}

TEST(GameNodeTest, OwnListSurvivesChangesFromItsModifiers)
{
    std::vector<std::string> log;
    bool firstGone = false;
    SmartPtr<GameNode> node(new GameNode("n"));
    Probe* clearer = new Probe("clear", &log, -1, &firstGone);
    clearer->onUpdate = [&](Probe& self) {
        // Empties the list (releasing itself but for the walk's hold) and
        // adds a new one.
        GameNode* owner = self.client();
        owner->clearModifiers();
        owner->addModifier(new Probe("late", &log, 1));
    };
    node->addModifier(clearer);
    node->addModifier(new Probe("dropped", &log, -1));

    // Clearing the list drops "dropped" before it ever starts, while "late", added during the
    // walk, still starts, updates and finishes in it, leaving the list empty.
    node->updateTree(5);
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(log, (std::vector<std::string>{"clear:start", "clear:update", "late:start", "late:update",
                                             "late:finish"}));
    EXPECT_TRUE(node->modifiers().empty());
}

TEST(GameTreeTest, UpdateWalkSkipsSuspendedAndObsoleteSubtrees)
{
    std::vector<std::string> log;
    // Each node logs its name when updated, so the log shows the walk order: preorder along the
    // chain, with s and its child s1 skipped while suspended and o skipped while obsolete.
    struct Logging : GameNode {
        Logging(const std::string& name, std::vector<std::string>* log) : GameNode(name), log(log) {}
        void update(int32_t) override { log->push_back(name()); }
        std::vector<std::string>* log;
    };
    SmartPtr<GameNode> root(new Logging("root", &log));
    GameNode* a = new Logging("a", &log);
    GameNode::addChild(a, root.get());
    GameNode::addChild(new Logging("a1", &log), a);
    GameNode* s = new Logging("s", &log);
    GameNode::addChild(s, root.get());
    GameNode::addChild(new Logging("s1", &log), s);
    s->setSuspended(true);
    GameNode* o = new Logging("o", &log);
    GameNode::addChild(o, root.get());
    o->setObsolete(true);
    GameNode::addChild(new Logging("b", &log), root.get());

    Kb2::GameTree::updateNodes(root.get(), 16);
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "a1", "b"}));
}

TEST(GameTreeTest, PurgeReleasesObsoleteNodesOnce)
{
    std::vector<std::string> log;
    SmartPtr<GameNode> root(new TrackedNode("root", &log));
    GameNode* a = new TrackedNode("a", &log);
    GameNode::addChild(a, root.get());
    GameNode::addChild(new TrackedNode("a1", &log), a);
    GameNode* b = new TrackedNode("b", &log);
    GameNode::addChild(b, root.get());
    // heldB gives b a reference beyond the tree's, so b is unlinked by the purge but not
    // destroyed.
    SmartPtr<GameNode> heldB(b);
    GameNode::addChild(new TrackedNode("c", &log), root.get());
    a->findChild("a1", false)->setObsolete(true);
    b->setObsolete(true);
    root->setObsolete(true);  // the root itself is never released

    // Only a1 is destroyed; b comes out unlinked with its flag cleared and only heldB's reference,
    // and a second purge leaves that count unchanged.
    Kb2::GameTree::purgeNodes(root.get());
    EXPECT_EQ(log, (std::vector<std::string>{"~a1"}));
    EXPECT_EQ(childNames(root.get()), "a,c");
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_FALSE(b->isObsolete());
    EXPECT_EQ(b->getRefCount(), 1);
    Kb2::GameTree::purgeNodes(root.get());
    EXPECT_EQ(b->getRefCount(), 1);
}

TEST(GameTreeTest, InstanceIsAnUnnamedNode)
{
    // The singleton is a plain unnamed GameNode whose one reference belongs to the instance;
    // releaseInstance clears getInstance.
    Kb2::GameTree* tree = Kb2::GameTree::createInstance();
    EXPECT_EQ(Kb2::GameTree::getInstance(), tree);
    EXPECT_EQ(tree->name(), "");
    EXPECT_TRUE(tree->isKindOf(GameNode::classInfo()));
    EXPECT_EQ(tree->getRefCount(), 1);
    Kb2::GameTree::releaseInstance();
    EXPECT_EQ(Kb2::GameTree::getInstance(), nullptr);
}
