/*
 * Unit tests for a property tree built from named values, nodes and vectors. They check how values
 * print and parse as text, and how the shared placeholder objects absorb reads and writes. They
 * also check how children are replaced, removed, cloned and shared, and how "setup" entries pull
 * children from the node table reached through Basics. Each test creates objects with new and
 * hands them to a SmartPtr or a parent node; reference counts are checked where that ownership
 * matters. CapturedOutput collects the messages reported while setups are applied.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/BasicProperties.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "tests/engine/core/CoreTestSupport.h"

using CoreTest::Basics;
using Kb2::PropertyNode;
using Kb2::PropertyValue;
using Kb2::PropertyVector;
using Kb2::SmartPtr;

namespace {

// Joins the names of a node's children with commas, in list order; the separator is skipped before
// the first name, so children x then y give "x,y" and a childless node gives "".
std::string childNames(const PropertyNode& node)
{
    std::string names;
    for (const SmartPtr<Kb2::AbstractProperty>& child : node.getChildren())
        names += (names.empty() ? "" : ",") + child->getName();
    return names;
}

} // namespace

// Each case pairs a float with its expected text: whole numbers lose the ".0" (2.0 gives "2"), and
// 1e-7 is expected to print as "0".
TEST(PropertyTreeTest, FloatTexts)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {{1.5, "1.5"}, {2.0, "2"}, {0.25, "0.25"}, {-3.0, "-3"}, {0.0, "0"},
                 {100.0, "100"}, {0.5, "0.5"}, {10.05, "10.05"}, {1e-7, "0"}, {1234567.125, "1234567.125"}};
    for (const Case& c : cases) {
        // The value starts as an int and is then given a float, so these cases go through setFloat
        // rather than the float constructor used below.
        SmartPtr<PropertyValue> value(new PropertyValue("f", 0, false));
        value->setFloat(c.value);
        EXPECT_EQ(value->getText(), c.text) << c.value;
    }
    // Built with the float constructor, which is expected to report the type "Float".
    SmartPtr<PropertyValue> typed(new PropertyValue("f", 0.75f));
    EXPECT_EQ(typed->getTypeName(), "Float");
    EXPECT_EQ(typed->getText(), "0.75");
    EXPECT_FLOAT_EQ(Kb2::asFloat(typed.get()), 0.75f);
}

TEST(PropertyTreeTest, ValueReadingTables)
{
    struct BoolCase {
        const char* text;
        bool expected;
    } bools[] = {{"", false}, {"false", false}, {"0", true}, {"no", true}, {"FALSE", true}, {"true", true}};
    for (const BoolCase& c : bools) {
        SmartPtr<PropertyValue> value(new PropertyValue("b", std::string(c.text)));
        EXPECT_EQ(Kb2::asBool(value.get()), c.expected) << c.text;
    }
    struct IntCase {
        const char* text;
        int expected;
    } ints[] = {{"#ff", 255}, {"0x10", 16}, {"-12abc", -12}, {"", 0}};
    for (const IntCase& c : ints) {
        SmartPtr<PropertyValue> value(new PropertyValue("i", std::string(c.text)));
        EXPECT_EQ(Kb2::asInt(value.get()), c.expected) << c.text;
    }
    // The readers accept null and give false and the empty string.
    EXPECT_FALSE(Kb2::asBool(nullptr));
    EXPECT_EQ(Kb2::asString(nullptr), "");
}

TEST(PropertyTreeTest, PlaceholdersStayEmpty)
{
    SmartPtr<PropertyNode> node(new PropertyNode("n", "scene"));
    node->setProperty(new PropertyNode("child", "thing"));
    node->setProperty(new PropertyValue("text", std::string("yes")));

    PropertyValue* missing = node->getValue("child");  // a node, not a value
    // Asking for a child of the wrong kind returns the shared placeholder instead of null, so
    // reads can be chained; only getProperty returns null for a missing name.
    EXPECT_EQ(missing, Kb2::DUMMY_VALUE);
    EXPECT_FALSE(Kb2::asBool(missing));
    EXPECT_EQ(Kb2::asInt(missing), 0);
    EXPECT_EQ(node->getNode("text"), Kb2::DUMMY_NODE);
    EXPECT_EQ(node->getVector("nothing"), Kb2::DUMMY_VECTOR);
    EXPECT_EQ(node->getProperty("nothing"), nullptr);

    // Writes to the placeholder value are ignored, so it still reads "" afterwards.
    Kb2::DUMMY_VALUE->setInt(5);
    Kb2::DUMMY_VALUE->setFloat(1.5);
    Kb2::DUMMY_VALUE->setText("x");
    EXPECT_EQ(Kb2::DUMMY_VALUE->getText(), "");
    // The placeholder vector returns the placeholder value or its argument from the add calls, but
    // stores nothing, so its size stays 0.
    EXPECT_EQ(Kb2::DUMMY_VECTOR->addBoolean(true), Kb2::DUMMY_VALUE);
    SmartPtr<PropertyValue> kept(new PropertyValue("v", std::string("1")));
    EXPECT_EQ(Kb2::DUMMY_VECTOR->add(kept.get()), kept.get());
    EXPECT_EQ(Kb2::DUMMY_VECTOR->size(), 0);
    Kb2::DUMMY_NODE->setProperty(kept.get());
    EXPECT_EQ(Kb2::DUMMY_NODE->setBoolean("b", true), Kb2::DUMMY_VALUE);
    EXPECT_EQ(Kb2::DUMMY_NODE->getChildren().size(), 0);
    // A count of 1 shows that neither placeholder kept a reference to kept; only its own SmartPtr
    // holds it.
    EXPECT_EQ(kept->getRefCount(), 1);
    EXPECT_EQ(Kb2::DUMMY_NODE->getName(), "DUMMY_NODE");
    EXPECT_EQ(Kb2::DUMMY_NODE->getTypeName(), "");
}

TEST(PropertyTreeTest, SetPropertyReplacesByName)
{
    SmartPtr<PropertyNode> node(new PropertyNode("n", "scene"));
    node->setProperty(new PropertyValue("x", 1, false));
    node->setProperty(new PropertyValue("y", 2, false));
    PropertyValue* newer = new PropertyValue("x", 3, false);
    // Storing a child under a name already in use drops the old child, appends the new one at the
    // end (x now follows y) and returns the new one.
    EXPECT_EQ(node->setProperty(newer), newer);
    EXPECT_EQ(childNames(*node), "y,x");
    EXPECT_EQ(node->getValue("x")->getText(), "3");

    // Storing the child that already holds the name: the node's reference is
    // the only one, and it must survive the replacement.
    node->setProperty(node->getProperty("y"));
    // Re-storing y moves it to the end of the list and keeps its value.
    EXPECT_EQ(childNames(*node), "x,y");
    EXPECT_EQ(node->getValue("y")->getText(), "2");
    EXPECT_EQ(node->getValue("y")->getRefCount(), 2);  // index and list

    node->setBoolean("flag", true, true);
    // With the third argument true, the stored value is expected to report an empty type name.
    EXPECT_EQ(node->getValue("flag")->getTypeName(), "");
    node->remove("x");
    // Removing an absent name leaves the children unchanged.
    node->remove("absent");
    EXPECT_EQ(childNames(*node), "y,flag");
    EXPECT_FALSE(node->hasChild("x"));
    node->clear();
    EXPECT_EQ(node->getChildren().size(), 0);
}

TEST(PropertyTreeTest, EnumsAndVectors)
{
    const std::string table[] = {"left", "", "right"};
    SmartPtr<PropertyNode> node(new PropertyNode("n", "t"));
    node->setProperty(new PropertyValue("side", std::string("right")));
    node->setProperty(new PropertyValue("odd", std::string("middle")));
    node->setProperty(new PropertyNode("nested", "t"));
    // getEnum returns the index of the table entry equal to the child's text; text not in the
    // table ("middle") gives the default, -1.
    EXPECT_EQ(node->getEnum("side", table, 3, -1), 2);
    EXPECT_EQ(node->getEnum("odd", table, 3, -1), -1);
    EXPECT_EQ(node->getEnum("missing", table, 3, -1), -1);  // even though "" is listed
    EXPECT_EQ(node->getEnum("nested", table, 3, -1), 1);    // a non-value reads as ""

    SmartPtr<PropertyVector> vector(new PropertyVector("list"));
    vector->addBoolean(false);
    vector->add(new PropertyValue("", std::string("two")));
    EXPECT_EQ(vector->at(0)->getTypeName(), "Boolean");
    EXPECT_EQ(Kb2::asString(vector->at(1).get()), "two");
    // at() checks both bounds and returns null for index 2 and for -1.
    EXPECT_EQ(vector->at(2), nullptr);
    EXPECT_EQ(vector->at(-1), nullptr);
}

TEST(PropertyTreeTest, CloneIsDeepAssignIsShared)
{
    SmartPtr<PropertyNode> node(new PropertyNode("n", "scene"));
    PropertyVector* list = new PropertyVector("list");
    node->setProperty(list);
    list->add(new PropertyValue("", std::string("a")));
    PropertyNode* inner = new PropertyNode("inner", "box");
    node->setProperty(inner);
    inner->setProperty(new PropertyValue("w", 10, false));

    // clone copies the whole tree, while assign takes the name and type and shares the children,
    // so the later change of w to 20 shows through shared but not through the copy, which keeps
    // 10.
    SmartPtr<Kb2::AbstractProperty> copy(node->clone());
    SmartPtr<PropertyNode> shared(new PropertyNode("other", "other"));
    shared->assign(*node);
    EXPECT_EQ(shared->getName(), "n");
    EXPECT_EQ(shared->getTypeName(), "scene");

    inner->getValue("w")->setInt(20);
    const PropertyNode* copied = static_cast<PropertyNode*>(copy.get());
    EXPECT_EQ(copied->getNode("inner")->getValue("w")->getText(), "10");
    EXPECT_EQ(shared->getNode("inner")->getValue("w")->getText(), "20");
    EXPECT_EQ(Kb2::asString(copied->getVector("list")->at(0).get()), "a");
    // The copy's list is a separate object with the same text and child order.
    EXPECT_NE(copied->getVector("list"), list);
    EXPECT_EQ(childNames(*copied), "list,inner");
}

TEST(PropertyTreeTest, SetupsShareMissingChildren)
{
    Basics basics;
    PropertyNode* setup = new PropertyNode("button_look", "Node");
    setup->setProperty(new PropertyValue("image", std::string("button.png")));
    setup->setProperty(new PropertyValue("width", 120, false));
    // Registers the setup in the table under the name that the users' "setup" values refer to.
    basics->nodes()["button_look"] = setup;

    SmartPtr<PropertyNode> first(new PropertyNode("ok", "Button"));
    first->setProperty(new PropertyValue("setup", std::string("button_look")));
    first->setProperty(new PropertyValue("width", 80, false));
    SmartPtr<PropertyNode> second(new PropertyNode("cancel", "Button"));
    second->setProperty(new PropertyValue("setup", std::string("button_look")));
    SmartPtr<PropertyVector> list(new PropertyVector("buttons"));
    list->add(first.get());
    list->add(second.get());
    // Applying setups on the vector reaches each node it holds.
    list->applySetups();

    EXPECT_EQ(first->getValue("width")->getText(), "80");  // the node's own child wins
    EXPECT_EQ(first->getValue("image")->getText(), "button.png");
    // hasChild no longer finds "setup", while childNames below still lists it.
    EXPECT_FALSE(first->hasChild("setup"));
    EXPECT_EQ(childNames(*first), "setup,width,image");  // the setup entry stays in the order
    // Shared, not copied: a change to the setup shows through both users.
    setup->getValue("image")->setText("pressed.png");
    EXPECT_EQ(first->getValue("image")->getText(), "pressed.png");
    EXPECT_EQ(second->getValue("image")->getText(), "pressed.png");
}

TEST(PropertyTreeTest, AMissingSetupStopsThere)
{
    Basics basics;
    PropertyNode* known = new PropertyNode("known", "Node");
    known->setProperty(new PropertyValue("color", std::string("red")));
    basics->nodes()["known"] = known;

    SmartPtr<PropertyNode> node(new PropertyNode("n", "Sprite"));
    // The unknown setup name stops applySetups for this node, so the child's own setup to "known"
    // is never applied.
    node->setProperty(new PropertyValue("setup", std::string("nowhere")));
    PropertyNode* child = new PropertyNode("child", "Sprite");
    child->setProperty(new PropertyValue("setup", std::string("known")));
    node->setProperty(child);
    node->applySetups();

    EXPECT_EQ(childNames(*node), "setup,child");
    EXPECT_FALSE(child->hasChild("color"));  // the children were not visited
    EXPECT_TRUE(child->hasChild("setup"));
    EXPECT_TRUE(basics->nodes().count("nowhere"));  // the lookup entered an empty entry
}

TEST(PropertyTreeTest, ASetupThatLeadsBackIsReported)
{
    Basics basics;
    // Collects the message boxes reported during the test so their count and text can be checked.
    CoreTest::CapturedOutput output;
    // The setup holds a node that names the setup itself.
    PropertyNode* loop = new PropertyNode("loop", "Node");
    PropertyNode* part = new PropertyNode("part", "Sprite");
    part->setProperty(new PropertyValue("setup", std::string("loop")));
    loop->setProperty(part);
    loop->setProperty(new PropertyValue("alpha", std::string("0.5")));
    basics->nodes()["loop"] = loop;

    SmartPtr<PropertyNode> user(new PropertyNode("user", "Sprite"));
    user->setProperty(new PropertyValue("setup", std::string("loop")));
    // Applying "loop" would bring in part, whose own setup is "loop" again; exactly one report and
    // a finite tree are expected.
    user->applySetups();

    ASSERT_EQ(output.boxes.size(), 1u);
    // The message names the setup and the child that refers back to it.
    EXPECT_EQ(output.boxes[0], "|Setup refers back to itself: loop in part\n");
    // The tree stayed finite: a deep copy ends.
    SmartPtr<Kb2::AbstractProperty> copy(user->clone());
    EXPECT_EQ(static_cast<PropertyNode*>(copy.get())->getNode("part")->getName(), "part");
    EXPECT_EQ(user->getValue("alpha")->getText(), "0.5");
    // part did not gain a nested copy of itself.
    EXPECT_FALSE(part->hasChild("part"));

    // A setup naming the node itself.
    basics->nodes()["self"] = new PropertyNode("self", "Node");
    PropertyNode* self = basics->nodes()["self"].get();
    self->setProperty(new PropertyValue("setup", std::string("self")));
    self->applySetups();
    EXPECT_EQ(output.boxes.size(), 2u);
    // The self-reference is reported a second time, and only the setup entry remains as a child.
    EXPECT_EQ(self->getChildren().size(), 1);
}
