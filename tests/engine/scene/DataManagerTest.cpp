#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "engine/core/Blueprint.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/Scene.h"
#include "tests/engine/core/CoreTestSupport.h"

using Kb2::AbstractProperty;
using Kb2::DataManager;
using Kb2::PropertyNode;

namespace {

// The names of the descriptions that "KTestObject" objects were made from,
// in creation order.
std::vector<std::string> g_created;

struct TestObject : Kb2::BaseObject {
    explicit TestObject(const std::string& name) : name(name) {}
    std::string name;
};

Kb2::BaseObject* createTestObject(AbstractProperty* description)
{
    g_created.push_back(description->getName());
    return new TestObject(description->getName());
}

std::string fixture(const char* name)
{
    return std::string(KB2_SOURCE_DIR) + "/tests/fixtures/datamanager/" + name;
}

// The basic properties, the factory with the test type and the data
// manager made from the fixture files (or files named by their whole path),
// each released at the end.
struct Loaded {
    explicit Loaded(const std::vector<std::string>& names)
    {
        g_created.clear();
        Kb2::BasicProperties::createInstance();
        Kb2::ObjectFactory::get()->registerType("KTestObject", &createTestObject);
        KbVector<std::string> files;
        // A name of a file elsewhere is a whole path.
        for (const std::string& name : names)
            files.pushBack(name.front() == '/' ? name : fixture(name.c_str()));
        manager = DataManager::createInstance(files);
    }
    ~Loaded()
    {
        DataManager::releaseInstance();
        Kb2::BasicProperties::releaseInstance();
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    int indexOf(const std::string& name) const
    {
        auto found = std::find(g_created.begin(), g_created.end(), name);
        return found == g_created.end() ? -1 : static_cast<int>(found - g_created.begin());
    }

    CoreTest::CapturedOutput output;
    DataManager* manager;
};

std::string text(PropertyNode* collection, const char* name, const char* key)
{
    PropertyNode* node = collection->getNode(name);
    return node ? Kb2::asString(node->getProperty(key)) : "<none>";
}

std::string text(PropertyNode* node, const char* key)
{
    return node && node != Kb2::DUMMY_NODE ? Kb2::asString(node->getProperty(key)) : "<none>";
}

} // namespace

TEST(DataManagerTest, ReadsTheFilesInPasses)
{
    Loaded data({"first.xml", "second.xml", "missing.xml"});
    ASSERT_EQ(DataManager::getInstance(), data.manager);

    // Top-level entries first ("properties" among them), then the setups,
    // then the properties' children; collections are not created.
    ASSERT_EQ(g_created.size(), 5u);
    for (const char* name : {"early", "properties", "late"})
        EXPECT_LT(data.indexOf(name), data.indexOf("from_setups")) << name;
    EXPECT_LT(data.indexOf("from_setups"), data.indexOf("from_properties"));
    EXPECT_EQ(Kb2::BasicProperties::getInstance()->getText("K_GREETING"), "hello");
    EXPECT_EQ(Kb2::BasicProperties::getInstance()->getText("dialogs"), "not a node");
    EXPECT_TRUE(data.output.boxes.empty());

    // The later description of a name wins; setups reach every file, also
    // one without setups of its own.
    EXPECT_EQ(text(data.manager->scenes(), "SCENE_SPLASH", "from"), "second");
    EXPECT_EQ(text(data.manager->scenes(), "SCENE_SPLASH", "width"), "80");
    EXPECT_EQ(text(data.manager->blueprints(), "k_blueprint", "section"), "gui");
    EXPECT_EQ(text(data.manager->scenes(), "SCENE_ONLY", "from"), "");
    // "dialogs" as a plain value adds nothing; white space is kept.
    EXPECT_EQ(data.manager->dialogs()->getChildren().size(), 2);
    EXPECT_EQ(text(data.manager->dialogs(), "DIALOG_A", "text"), "two  spaces ");

    // The stores are gone; the collections alone keep the descriptions
    // (read above, after the stores went).
    EXPECT_EQ(data.manager->stores().size(), 0);
}

TEST(DataManagerTest, EveryFileIsReadAtReloadAndTheCollectionsStayAsRead)
{
    // Files of nothing but descriptions beside files of objects and setups,
    // copied so that they can change on disk after the reload.
    CoreTest::TempFolder folder;
    const std::vector<std::string> names = {"scenes_only.xml", "first.xml", "dialogs_only.xml", "second.xml"};
    for (const std::string& name : names)
        CoreTest::writeBytes(folder / name, CoreTest::readBytes(fixture(name.c_str())));
    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back(folder / name);
    Loaded data(paths);
    EXPECT_EQ(g_created.size(), 5u);
    EXPECT_TRUE(data.output.boxes.empty());
    EXPECT_TRUE(data.output.debug.empty()) << data.output.debug;

    // Changed on disk now, the files give nothing new: every description
    // was read at the reload.
    for (const char* name : {"scenes_only.xml", "dialogs_only.xml"})
        CoreTest::writeBytes(folder / name, "<root><Node id=\"scenes\"><Scene id=\"SCENE_PUT_OFF\">"
                                            "<String id=\"from\">changed</String></Scene></Node></root>");

    // The later file's description wins; setups of other files reach the
    // descriptions of files of nothing but descriptions.
    EXPECT_EQ(text(Kb2::asNode(data.manager->scene("SCENE_SPLASH")), "from"), "second");
    EXPECT_EQ(text(Kb2::asNode(data.manager->scene("SCENE_PUT_OFF")), "from"), "scenes_only");
    EXPECT_EQ(text(Kb2::asNode(data.manager->scene("SCENE_PUT_OFF")), "width"), "80");
    EXPECT_EQ(text(Kb2::asNode(data.manager->scene("SCENE_ONLY")), "tag"), "2");
    EXPECT_EQ(text(Kb2::asNode(data.manager->blueprint("k_blueprint")), "section"), "gui");
    EXPECT_EQ(text(data.manager->dialogs(), "DIALOG_B", "from"), "dialogs_only");
    EXPECT_EQ(text(data.manager->dialogs(), "DIALOG_A", "text"), "two  spaces ");
    EXPECT_EQ(data.manager->dialogs()->getChildren().size(), 3);
    EXPECT_EQ(data.manager->scenes()->getChildren().size(), 3);
    Kb2::SmartPtr<Kb2::BaseObject> dialog(data.manager->createObject("DIALOG_PUT_OFF"));
    EXPECT_NE(dialog.get(), nullptr);
    EXPECT_EQ(g_created.size(), 6u);
}

TEST(DataManagerTest, AFileThatIsNotWellFormedIsToldAtReloadAndAddsNothing)
{
    // A file of nothing but descriptions whose end tags do not match its
    // start tags, beside a good one.
    CoreTest::TempFolder folder;
    CoreTest::writeBytes(folder / "good.xml", "<root><Node id=\"scenes\"><Scene id=\"SCENE_GOOD\">"
                                              "<Integer id=\"tag\">1</Integer></Scene></Node></root>\n");
    CoreTest::writeBytes(folder / "broken.xml", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root>\n"
                                                "<Node id=\"scenes\">\n"
                                                "<Scene id=\"SCENE_A\"><Integer id=\"tag\">1</Integer></Dialog>\n"
                                                "</Node>\n</root>\n");
    Loaded data({folder / "good.xml", folder / "broken.xml"});
    // Said once, by the reader, with the file and the line; the data
    // manager says nothing of its own and shows no box.
    const std::string& said = data.output.debug;
    EXPECT_NE(said.find(folder / "broken.xml"), std::string::npos) << said;
    EXPECT_NE(said.find("line 4"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_TRUE(data.output.boxes.empty());
    EXPECT_NE(data.manager->scene("SCENE_GOOD"), nullptr);
    EXPECT_EQ(data.manager->scene("SCENE_A"), nullptr);
    EXPECT_EQ(data.manager->scenes()->getChildren().size(), 1);
}

TEST(DataManagerTest, ReloadRebuildsTheCollections)
{
    Loaded data({"first.xml", "second.xml"});
    data.manager->files().resize(1);
    g_created.clear();
    data.manager->reload();
    EXPECT_EQ(text(data.manager->scenes(), "SCENE_SPLASH", "from"), "first");
    EXPECT_EQ(g_created.size(), 4u);
    EXPECT_EQ(data.manager->dialogs()->getChildren().size(), 2);
}

TEST(DataManagerTest, CreatesDialogsAndBlueprintsByName)
{
    Loaded data({"first.xml"});
    g_created.clear();

    Kb2::SmartPtr<Kb2::BaseObject> dialog(data.manager->createObject("DIALOG_B"));
    ASSERT_NE(dialog.get(), nullptr);
    EXPECT_EQ(static_cast<TestObject*>(dialog.get())->name, "DIALOG_B");

    // Only dialogs are searched: a scene's name goes to the factory as the
    // empty description, which reports it.
    EXPECT_EQ(data.manager->createObject("SCENE_ONLY"), nullptr);
    EXPECT_EQ(data.manager->createObject("NO_SUCH_DIALOG"), nullptr);
    ASSERT_EQ(data.output.boxes.size(), 2u);
    EXPECT_NE(data.output.boxes[0].find("Type not found: "), std::string::npos) << data.output.boxes[0];

    // A "Blueprint" entry is made from the stored blueprint of its name.
    Kb2::SmartPtr<PropertyNode> entry(new PropertyNode("k_blueprint", "Blueprint"));
    Kb2::SmartPtr<Kb2::BaseObject> built(Kb2::ObjectFactory::get()->create("Blueprint", entry.get()));
    ASSERT_NE(built.get(), nullptr);
    EXPECT_EQ(static_cast<TestObject*>(built.get())->name, "k_blueprint");
    EXPECT_EQ(DataManager::lookUpBlueprint("DIALOG_B"), nullptr);
}

TEST(DataManagerTest, TheBlueprintLookupEndsWithTheManager)
{
    {
        Loaded data({"first.xml"});
        EXPECT_NE(DataManager::lookUpBlueprint("k_blueprint"), nullptr);
    }
    EXPECT_EQ(DataManager::lookUpBlueprint("k_blueprint"), nullptr);
    EXPECT_EQ(Kb2::Blueprint::getLookupHook(), nullptr);
}

TEST(DataManagerTest, AnUnknownTypeIsReportedWithItsTypeAndFile)
{
    Loaded data({"unknown.xml"});
    const std::string file = "in the file " + fixture("unknown.xml") + "\n";
    ASSERT_EQ(data.output.boxes.size(), 2u);
    EXPECT_EQ(data.output.boxes[0], "|Type not found: NoSuchType\n" + file);
    EXPECT_EQ(data.output.boxes[1], "|Type not found: AlsoUnknown in nested (Check: AlsoUnknown)\n" + file);
    // Outside the reading of a file, no file is named.
    data.output.boxes.clear();
    EXPECT_EQ(data.manager->createObject("NO_SUCH_DIALOG"), nullptr);
    ASSERT_EQ(data.output.boxes.size(), 1u);
    EXPECT_EQ(data.output.boxes[0].find("in the file"), std::string::npos) << data.output.boxes[0];
}

TEST(DataManagerTest, AnEmptyElementOfATypeTheProgramHasIsToldAsEmpty)
{
    // Beside a type the program lacks, an empty element of one it has: each
    // box names the fault that is there. Before, the second said "Type not
    // found: KTestObject", a type the program has.
    CoreTest::TempFolder folder;
    const std::string file = folder / "empty.xml";
    CoreTest::writeBytes(file, "<root>\n"
                               "  <NoSuchType id=\"x\"/>\n"
                               "  <KTestObject id=\"y\"/>\n"
                               "  <KTestObject id=\"z\"><Integer id=\"n\">1</Integer></KTestObject>\n"
                               "</root>\n");
    Loaded data({file});
    std::vector<std::string> boxes = data.output.boxes;
    std::sort(boxes.begin(), boxes.end());
    const std::string in = "in the file " + file + "\n";
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "|Nothing made from KTestObject 'y': the element holds nothing, so it is read as a plain "
                         "value, not as a description\n" + in,
                         "|Type not found: NoSuchType\n" + in,
                     }));
    EXPECT_EQ(g_created, std::vector<std::string>{"z"});
    // Met later (a scene's components), with no id to name.
    data.output.boxes.clear();
    Kb2::SmartPtr<Kb2::PropertyValue> plain(new Kb2::PropertyValue("KTestObject", std::string(), std::string()));
    EXPECT_EQ(Kb2::ObjectFactory::get()->create(plain->getTypeName(), plain.get()), nullptr);
    ASSERT_EQ(data.output.boxes.size(), 1u);
    EXPECT_EQ(data.output.boxes[0], "|Nothing made from KTestObject: the element holds nothing, so it is read as a "
                                    "plain value, not as a description\n");
}

TEST(DataManagerTest, AnEmptyElementOfATypeTheProgramHasIsToldOnceWhereverItStands)
{
    // Empty elements in a scene's components, in a dialog's, in a node's
    // children, directly under a description and under a collection (two
    // of one tag there, the first of which the second replaces): each is
    // told once, when the file is read, with its id and the file, and
    // nothing more is said when the scene and the dialogs are made. Before,
    // those in components were told each time they were made, without
    // their id; one in a node's children as "Type not found:  in  (Check: )";
    // the others not at all.
    CoreTest::TempFolder folder;
    const std::string file = folder / "menus.xml";
    CoreTest::writeBytes(file, "<root>\n"
                               "  <Node id=\"scenes\">\n"
                               "    <Scene id=\"SCENE_X\">\n"
                               "      <KTestObject id=\"direct\"/>\n"
                               "      <Vector id=\"scenecomponents\">\n"
                               "        <KTestObject id=\"incomponents\"/>\n"
                               "        <GameNode id=\"node\"><Vector id=\"children\">"
                               "<KTestObject id=\"inchildren\"/></Vector></GameNode>\n"
                               "        <KTestObject id=\"made\"><Integer id=\"n\">1</Integer></KTestObject>\n"
                               "      </Vector>\n"
                               "    </Scene>\n"
                               "  </Node>\n"
                               "  <Node id=\"dialogs\">\n"
                               "    <Dialog id=\"DIALOG_X\"><Vector id=\"components\">"
                               "<KTestObject id=\"indialog\"/></Vector></Dialog>\n"
                               "  </Node>\n"
                               "  <Node id=\"blueprints\">\n"
                               "    <KTestObject id=\"first\"/>\n"
                               "    <KTestObject id=\"second\"/>\n"
                               "  </Node>\n"
                               "  <KTestObject/>\n"
                               "</root>\n");
    Loaded data({file});
    const std::string in = "in the file " + file + "\n";
    const auto told = [&](const std::string& id) {
        return "|Nothing made from KTestObject" + (id.empty() ? std::string() : " '" + id + "'") +
               ": the element holds nothing, so it is read as a plain value, not as a description\n" + in;
    };
    std::vector<std::string> boxes = data.output.boxes;
    std::sort(boxes.begin(), boxes.end());
    std::vector<std::string> expected;
    for (const char* id : {"", "direct", "first", "inchildren", "incomponents", "indialog", "second"})
        expected.push_back(told(id));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(boxes, expected);
    EXPECT_TRUE(g_created.empty());

    data.output.boxes.clear();
    PropertyNode* description = Kb2::asNode(data.manager->scene("SCENE_X"));
    Kb2::SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create(description->getTypeName(), description));
    ASSERT_NE(made.get(), nullptr);
    static_cast<Kb2::Scene*>(made.get())->setUp();
    for (int time = 0; time < 2; ++time) {
        Kb2::SmartPtr<Kb2::BaseObject> dialog(data.manager->createObject("DIALOG_X"));
        EXPECT_NE(dialog.get(), nullptr);
    }
    EXPECT_EQ(data.output.boxes, std::vector<std::string>{});
    EXPECT_EQ(g_created, std::vector<std::string>{"made"});
}

TEST(DataManagerTest, EveryReportOfTheDescriptionsNamesTheirFile)
{
    // Faults in two files: met while reading, and in descriptions made
    // long after (a scene's components at its set-up, a dialog, the
    // blueprints they use, which come from the other file).
    CoreTest::TempFolder folder;
    const std::string scenes = folder / "scenes.xml";
    const std::string more = folder / "more.xml";
    CoreTest::writeBytes(scenes, "<root>\n"
                                 "  <Node id=\"scenes\"/>\n"
                                 "  <Node id=\"scenes\">\n"
                                 "    <Scene id=\"SCENE_X\"><Vector id=\"scenecomponents\">\n"
                                 "      <Sprit id=\"inscene\"/>\n"
                                 "      <Blueprint id=\"k_unknown\"><Integer id=\"x\">1</Integer></Blueprint>\n"
                                 "      <Blueprint id=\"k_self\"><Integer id=\"x\">1</Integer></Blueprint>\n"
                                 "    </Vector></Scene>\n"
                                 "  </Node>\n"
                                 "</root>\n");
    CoreTest::writeBytes(more, "<root>\n"
                               "  <Node id=\"setups\">\n"
                               "    <Node id=\"k_loop\"><String id=\"setup\">k_loop</String>"
                               "<Integer id=\"x\">1</Integer></Node>\n"
                               "  </Node>\n"
                               "  <Node id=\"blueprints\">\n"
                               "    <Nobody id=\"k_unknown\"><Integer id=\"x\">1</Integer></Nobody>\n"
                               "    <Dialog id=\"k_self\"><Vector id=\"components\">\n"
                               "      <Blueprint id=\"k_self\"><Integer id=\"x\">1</Integer></Blueprint>\n"
                               "    </Vector></Dialog>\n"
                               "  </Node>\n"
                               "  <Node id=\"dialogs\">\n"
                               "    <Dialog id=\"DIALOG_X\"><Vector id=\"components\"><Labl id=\"indialog\"/></Vector>"
                               "</Dialog>\n"
                               "  </Node>\n"
                               "</root>\n");
    Loaded data({scenes, more});
    const std::string inScenes = "in the file " + scenes + "\n";
    const std::string inMore = "in the file " + more + "\n";
    // While reading: the empty element is a value named by its tag, told
    // with its id. Before: "Type not found: Node", nothing of the id.
    ASSERT_EQ(data.output.boxes.size(), 2u);
    EXPECT_EQ(data.output.boxes[0], "|Nothing made from Node 'scenes': the element holds nothing, so it is read as a "
                                    "plain value, not as a description; another element of the file has the id "
                                    "'scenes', and that one is used\n" +
                                        inScenes);
    EXPECT_EQ(data.output.boxes[1], "|Setup refers back to itself: k_loop in k_loop\n" + inMore);

    data.output.boxes.clear();
    PropertyNode* description = Kb2::asNode(data.manager->scene("SCENE_X"));
    Kb2::SmartPtr<Kb2::BaseObject> made(
        Kb2::ObjectFactory::get()->create(description->getTypeName(), description));
    ASSERT_NE(made.get(), nullptr);
    static_cast<Kb2::Scene*>(made.get())->setUp();
    Kb2::SmartPtr<Kb2::BaseObject> dialog(data.manager->createObject("DIALOG_X"));
    EXPECT_NE(dialog.get(), nullptr);
    const std::vector<std::string> expected = {
        "|Type not found: Sprit\n" + inScenes,
        "|Type not found: Nobody in k_unknown (Check: Nobody)\n" + inMore,
        "|Blueprint refers back to itself: k_self\n" + inMore,
        "|Type not found: Labl\n" + inMore,
    };
    EXPECT_EQ(data.output.boxes, expected);
}
