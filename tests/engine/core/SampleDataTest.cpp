/*
 * Checks that the showcase sample data loads and fits together. The manifest must name its
 * commands. Texts, setups and blueprints read from description files must connect through the
 * shared BasicProperties instance. The second test needs an order: create the instance first, have
 * the factory build the text children other than "setups" before the setups node, apply setups to
 * the descriptions, and release the instance at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/BasicProperties.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyStore.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"

using Kb2::PropertyNode;
using Kb2::PropertyStore;
using Kb2::SmartPtr;

namespace {

// Reads a data file the way description files are read.
SmartPtr<PropertyStore> readDescriptions(const std::string& name)
{
    // The path is built from KB2_SOURCE_DIR, so these tests read the example files from the source
    // tree. The three settings are assigned before load(), the call that reads the file.
    SmartPtr<PropertyStore> store(new PropertyStore(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data/" + name));
    store->sourceFlags = 0;
    store->condenseWhiteSpace = false;
    store->attributesAsChildren = false;
    // EXPECT rather than ASSERT: a failed load is reported with the file name, but the store is
    // still returned and the calling test continues.
    EXPECT_TRUE(store->load()) << name;
    return store;
}

} // namespace

TEST(SampleDataTest, ManifestListsItsCommands)
{
    PropertyStore manifest(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data/properties/application.xml");
    manifest.sourceFlags = 0;
    ASSERT_TRUE(manifest.load());
    Kb2::PropertyVector* commands = manifest.getVector("commands");
    ASSERT_GT(commands->size(), 5);
    std::string names;
    // Each element is cast to PropertyNode, so every entry of "commands" must be a node with a
    // "name" value. Names are joined with a trailing space, so each find below matches a name
    // followed by a space.
    for (const SmartPtr<Kb2::AbstractProperty>& command : commands->getElements())
        names += static_cast<PropertyNode*>(command.get())->getValue("name")->getText() + " ";
    EXPECT_NE(names.find("basicproperties "), std::string::npos);
    EXPECT_NE(names.find("datamanager "), std::string::npos);
    EXPECT_NE(names.find("gamewindow "), std::string::npos);
}

TEST(SampleDataTest, TextsSetupsAndBlueprintsFitTogether)
{
    Kb2::BasicProperties::createInstance();
    Kb2::BasicProperties* basics = Kb2::BasicProperties::getInstance();
    Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();

    SmartPtr<PropertyStore> texts = readDescriptions("properties/texts.xml");
    for (const SmartPtr<Kb2::AbstractProperty>& child : texts->getChildren()) {
        // The "setups" child is skipped here and handled on its own afterwards, so setup objects
        // are created after every other text child.
        if (child->getName() != "setups")
            factory->create(child->getTypeName(), child.get());
    }
    factory->createObjectsFromNode(texts->getNode("setups"));
    EXPECT_FALSE(basics->getText("GAME_TITLE").empty());
    // The key exists only with the "WIN_" prefix. hasText does not find it under the bare name,
    // yet getText still returns text for it.
    EXPECT_FALSE(basics->hasText("CTEXT_QUIT_CONFIRM"));
    EXPECT_FALSE(basics->getText("CTEXT_QUIT_CONFIRM").empty());  // a "WIN_"-only key

    SmartPtr<PropertyStore> descriptions = readDescriptions("properties/descriptions.xml");
    // Setups are applied before the blueprints are inspected, and the shared-property count below
    // is taken on the result.
    descriptions->applySetups();
    PropertyNode* blueprints = descriptions->getNode("blueprints");
    ASSERT_NE(blueprints, Kb2::DUMMY_NODE);
    // Two descriptions share one setup node.
    PropertyNode* setup = basics->getNode("round_button");
    ASSERT_NE(setup, nullptr);
    int users = 0;
    for (const SmartPtr<Kb2::AbstractProperty>& description : blueprints->getChildren()) {
        const PropertyNode* node = static_cast<PropertyNode*>(description.get());
        // This compares property pointers, not values. A description counts only if it holds the
        // very same image property as the setup node.
        if (node->getProperty("image") == setup->getProperty("image"))
            ++users;
    }
    EXPECT_EQ(users, 2);
    // The scene builds a stored blueprint.
    PropertyNode* scene = descriptions->getNode("scenes")->getNode("SCENE_SAMPLE");
    Kb2::PropertyVector* children = scene->getVector("children");
    ASSERT_GE(children->size(), 1);
    SmartPtr<Kb2::AbstractProperty> first = children->at(0);
    EXPECT_EQ(first->getTypeName(), "Blueprint");
    // The first scene child is a Blueprint whose name must also appear under the blueprints node.
    EXPECT_NE(blueprints->getProperty(first->getName()), nullptr);

    // Pairs with createInstance at the start of the test.
    Kb2::BasicProperties::releaseInstance();
}
