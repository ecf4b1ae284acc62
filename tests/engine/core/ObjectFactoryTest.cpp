/*
 * Checks the engine's object factory and the tables it fills. Types registered by name are built
 * from a property description, and a "Blueprint" element is built from a stored description found
 * through a lookup hook. createObjectsFromNode turns the entries of a parsed store into the basic
 * properties. The factory is one shared instance, so each test registers the "Sprite" creator it
 * needs instead of relying on an earlier test. Failures show up as message boxes collected by
 * CoreTest::CapturedOutput, and the last test covers the text table's retry with a "WIN_" prefix.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/BasicProperties.h"
#include "engine/core/Blueprint.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "tests/engine/core/CoreTestSupport.h"

using CoreTest::Basics;
using Kb2::AbstractProperty;
using Kb2::ObjectFactory;
using Kb2::PropertyNode;
using Kb2::PropertyValue;
using Kb2::SmartPtr;

namespace {

// A creatable test class that keeps the name of its description.
struct Named : Kb2::BaseObject {
    // alive counts the Named objects that exist, so a test can see whether an object the factory
    // made has been destroyed.
    explicit Named(const std::string& name) : name(name) { ++alive; }
    ~Named() override { --alive; }
    std::string name;
    static int alive;
};
int Named::alive = 0;

// Creator for "Sprite": the object takes the description's name, so a node named "hero" yields a
// Named whose name is "hero".
Kb2::BaseObject* createNamed(AbstractProperty* description)
{
    return new Named(description->getName());
}

// Creator that builds nothing; it is registered first and then replaced, to show that the later
// registration is the one used.
Kb2::BaseObject* createNothing(AbstractProperty*)
{
    return nullptr;
}

// Stored blueprints for the lookup hook, by name.
std::map<std::string, SmartPtr<AbstractProperty>> g_blueprints;

// The map keeps each description alive through its SmartPtr, and the hook hands out the raw
// pointer. A name that was never stored gives nullptr, which the blueprint code then reports as a
// type not found.
AbstractProperty* lookUpBlueprint(const std::string& name)
{
    auto found = g_blueprints.find(name);
    return found == g_blueprints.end() ? nullptr : found->second.get();
}

} // namespace

TEST(ObjectFactoryTest, CreatesRegisteredTypesAndReportsOthers)
{
    CoreTest::CapturedOutput output;
    ObjectFactory* factory = ObjectFactory::get();
    EXPECT_TRUE(factory->isRegistered("Blueprint"));
    EXPECT_TRUE(factory->isRegistered("Vector"));
    factory->registerType("Sprite", &createNothing);
    factory->registerType("Sprite", &createNamed);  // the later registration wins

    SmartPtr<PropertyNode> hero(new PropertyNode("hero", "Sprite"));
    Kb2::BaseObject* made = factory->create("Sprite", hero.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Named*>(made)->name, "hero");
    // A freshly created object holds no references yet, so it is deleted directly rather than
    // released.
    EXPECT_EQ(made->getRefCount(), 0);
    delete made;

    SmartPtr<PropertyNode> typo(new PropertyNode("hero", "Sprit"));
    EXPECT_EQ(factory->create("Sprit", typo.get()), nullptr);
    ASSERT_EQ(output.boxes.size(), 1u);
    // The box names the unknown type, then the description's name, then the type again: "Sprit" in
    // node "hero".
    EXPECT_EQ(output.boxes[0], "|Type not found: Sprit in hero (Check: Sprit)\n");
}

TEST(ObjectFactoryTest, BlueprintsBuildTheStoredDescription)
{
    CoreTest::CapturedOutput output;
    ObjectFactory* factory = ObjectFactory::get();
    factory->registerType("Sprite", &createNamed);
    g_blueprints["coin"] = new PropertyNode("coin", "Sprite");
    g_blueprints["loop"] = new PropertyNode("loop", "Blueprint");  // names itself
    g_blueprints["ping"] = new PropertyNode("pong", "Blueprint");  // ping -> pong -> ping
    g_blueprints["pong"] = new PropertyNode("ping", "Blueprint");
    g_blueprints["flat"] = new PropertyValue("flat", std::string("text"));
    Kb2::Blueprint::setLookupHook(&lookUpBlueprint);

    // The element's name "coin" is the key passed to the hook. The stored "coin" node has type
    // "Sprite", so the Sprite creator runs on the stored node and the result is named "coin".
    SmartPtr<PropertyNode> element(new PropertyNode("coin", "Blueprint"));
    SmartPtr<Kb2::BaseObject> coin(factory->create("Blueprint", element.get()));
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(static_cast<Named*>(coin.get())->name, "coin");
    EXPECT_TRUE(output.boxes.empty());

    struct Case {
        const char* name;
        const char* box;
    } failures[] = {
        {"unknown", "|Type not found:  in DUMMY_NODE (Check: )\n"},
        {"flat", "|Type not found:  in DUMMY_NODE (Check: )\n"},  // not a node
        {"loop", "|Blueprint refers back to itself: loop\n"},
        {"ping", "|Blueprint refers back to itself: ping\n"},
    };
    // An unknown name and a stored value that is not a node give the same box, with an empty type
    // and "DUMMY_NODE" as the name. A blueprint that leads back to itself, directly or over ping
    // -> pong -> ping, is reported under the name first asked for.
    for (const Case& c : failures) {
        output.boxes.clear();
        SmartPtr<PropertyNode> ask(new PropertyNode(c.name, "Blueprint"));
        EXPECT_EQ(factory->create("Blueprint", ask.get()), nullptr) << c.name;
        ASSERT_EQ(output.boxes.size(), 1u) << c.name;
        EXPECT_EQ(output.boxes[0], c.box);
    }
    // The hook is cleared before the map, so no lookup can reach a description the map no longer
    // holds.
    Kb2::Blueprint::setLookupHook(nullptr);
    g_blueprints.clear();
}

TEST(ObjectFactoryTest, ObjectsFromANodeFillTheBasicProperties)
{
    Basics basics;
    CoreTest::CapturedOutput output;
    ObjectFactory* factory = ObjectFactory::get();
    factory->registerType("Sprite", &createNamed);

    Kb2::PropertyStore store;
    store.keepComments = true;
    ASSERT_TRUE(store.parse("<root><!-- only a comment --></root>"));
    // A store holding only a comment adds no text and raises no box.
    factory->createObjectsFromNode(&store);
    EXPECT_TRUE(output.boxes.empty());
    EXPECT_TRUE(basics->texts().empty());

    ASSERT_TRUE(store.parse(
        "<root>"
        "<Integer id='lives' value='3'/>"
        "<Integer id='color'>#FF8000</Integer>"
        "<Double id='ratio'>0.125</Double>"
        "<Float id='speed'>2.5</Float>"
        "<Boolean id='on'>FALSE</Boolean>"
        "<Boolean id='off'/>"
        "<String id='GAME_TITLE'>First</String>"
        "<Node id='look'><String id='image'>a.png</String></Node>"
        "<Vector id='steps'><Integer>1</Integer><Integer>2</Integer></Vector>"
        "<Sprite id='temporary'/>"
        "</root>"));
    // Each element's tag picks the table its id goes into. "#FF8000" as Integer text reads as
    // 0xFF8000, and a Boolean with no text reads as false even where the caller's default is true.
    // A Node and a Vector are kept as the store's own pointers, and the Sprite element is built
    // through the factory.
    factory->createObjectsFromNode(&store);
    EXPECT_TRUE(output.boxes.empty());
    EXPECT_EQ(basics->getInteger("lives"), 3);
    EXPECT_EQ(basics->getInteger("color"), 0xFF8000);
    EXPECT_DOUBLE_EQ(basics->getDouble("ratio"), 0.125);
    EXPECT_FLOAT_EQ(basics->getFloat("speed"), 2.5f);
    EXPECT_TRUE(basics->getBoolean("on"));
    EXPECT_FALSE(basics->getBoolean("off", true));
    EXPECT_EQ(basics->getText("GAME_TITLE"), "First");
    ASSERT_NE(basics->getNode("look"), nullptr);
    EXPECT_EQ(basics->getNode("look"), store.getNode("look"));  // shared, not copied
    ASSERT_NE(basics->getVector("steps"), nullptr);
    EXPECT_EQ(basics->getVector("steps")->size(), 2);
    // alive back at zero shows that the Sprite made for "temporary" was released as soon as
    // nothing kept it.
    EXPECT_EQ(Named::alive, 0);  // an object nobody took is destroyed at once

    // A later entry of the same name wins.
    ASSERT_TRUE(store.parse("<root><String id='GAME_TITLE'>Second</String></root>"));
    factory->createObjectsFromNode(&store);
    EXPECT_EQ(basics->getText("GAME_TITLE"), "Second");
}

TEST(BasicPropertiesTest, TextLookupRetriesWithThePlatformPrefix)
{
    Basics basics;
    // A key missing from the table is retried with "WIN_" in front. The plain key is tried first,
    // so "BOTH" gives the plain text, and a key found neither way gives "".
    basics->texts()["ONLY_PLAIN"] = "plain";
    basics->texts()["WIN_ONLY_PREFIXED"] = "prefixed";
    basics->texts()["BOTH"] = "plain wins";
    basics->texts()["WIN_BOTH"] = "prefixed loses";
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {{"ONLY_PLAIN", "plain"}, {"ONLY_PREFIXED", "prefixed"}, {"BOTH", "plain wins"}, {"NEITHER", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(basics->getText(c.key), c.text) << c.key;
    // hasText looks only at the key it is given, with no prefix retry, so "ONLY_PREFIXED" is
    // absent. "WIN_NEITHER" is expected to be present after the unsuccessful getText("NEITHER")
    // above, which returns a reference into the table.
    EXPECT_FALSE(basics->hasText("NEITHER"));
    EXPECT_TRUE(basics->hasText("WIN_NEITHER"));
    EXPECT_FALSE(basics->hasText("ONLY_PREFIXED"));

    // The reference stays valid while the table grows.
    std::string& title = basics->getText("ONLY_PLAIN");
    // A thousand inserts would move the entries of a contiguous table. The reference taken above
    // must still read "plain", so entries keep their place as the table grows.
    for (int i = 0; i < 1000; ++i)
        basics->texts()["KEY_" + std::to_string(i)] = "x";
    EXPECT_EQ(title, "plain");
}
