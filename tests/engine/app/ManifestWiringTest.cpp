/*
 * Checks that running the command list of an application manifest brings up the Lua host, the game
 * and animation trees, the scene-graph hooks, the data manager, the input handler and the task
 * manager, and that they work together. A temporary folder holds the manifest and a text file, and
 * the test switches into it. Three ClickableNode objects share one log vector, so a single mouse
 * message and a single task tick show the order of input and update. After that, destroyComponents
 * must leave every singleton unset.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/core/ApplicationGlobals.h"
#include "engine/core/Message.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/TaskManager.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTree.h"
#include "engine/scene/InputHandler.h"
#include "engine/scene/Lua.h"
#include "engine/scene/SceneGraphHooks.h"
#include "engine/scene/iInputListener.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WorkingFolder.h"

using Kb2::SmartPtr;

namespace {

// A game node that takes clicks through its input listener.
class ClickableNode : public Kb2::GameNode {
public:
    // Listener is the input interface that ClickableNode hands out. It keeps a plain back pointer
    // and reports that node as the interface's owner.
    class Listener : public Kb2::iInputListener {
    public:
        explicit Listener(ClickableNode* node) : m_node(node) {}
        Kb2::BaseObject* interfaceOwner() override { return m_node; }
        // Returns false after logging. The expected log then shows the same click reaching the
        // node below as well.
        bool onMouseDown(Kb2::MouseMessageData*) override
        {
            m_node->log->push_back(m_node->name() + " down");
            return false;
        }

    private:
        ClickableNode* m_node;
    };

    ClickableNode(const std::string& name, std::vector<std::string>* log)
        : Kb2::GameNode(name), log(log), m_listener(this)
    {
    }
    // Only a request for iInputListener's class record gets the embedded listener. Every other
    // record is resolved by GameNode.
    Kb2::Interface* getInterface(const Kb2::ClassInfo* record) override
    {
        return record == &Kb2::iInputListener::classInfo() ? &m_listener : Kb2::GameNode::getInterface(record);
    }
    // Logs the time it receives. A tick from 0 to 20 therefore logs "update 20".
    void update(int32_t time) override { log->push_back(name() + " update " + std::to_string(time)); }

    // Points at the test's vector and is not owned. That vector must outlive every node that
    // writes to it.
    std::vector<std::string>* log;

private:
    Listener m_listener;
};

class ManifestApplication : public Kb2::Application {
public:
    // Works from "properties/application.xml" relative to the current folder. findWorkingDirectory
    // is a no-op, so the folder the test switches into is the one used.
    ManifestApplication() : Kb2::Application("properties/application.xml") {}
    void findWorkingDirectory() override {}
};

} // namespace

TEST(ManifestWiringTest, CommandsWireTheScriptHostDescriptionsAndSceneGraphTogether)
{
    TestSupport::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::filesystem::create_directories(folder / "properties");
    // Six commands are listed. The datamanager command names two files, and one is marked
    // onlyeditor, which is why exactly one file is expected below.
    std::ofstream(folder / "properties/application.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><Vector id=\"commands\">"
           "<command name=\"lua\" /><command name=\"gametree\" /><command name=\"animtree\" />"
           "<command name=\"datamanager\"><Vector id=\"files\"><entry file=\"properties/texts.xml\" />"
           "<entry file=\"properties/editor.xml\" onlyeditor=\"true\" /></Vector></command>"
           "<command name=\"inputhandler\" /><command name=\"taskmanager\" />"
           "</Vector></root>\n";
    std::ofstream(folder / "properties/texts.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<root><String id=\"GAME_TITLE\">Hooks</String></root>\n";
    TestSupport::WorkingFolder inFolder(folder.path());
    Kb2::setApplicationRunning(true);

    std::vector<std::string> log;
    SmartPtr<ManifestApplication> application(new ManifestApplication());
    ASSERT_TRUE(application->runCommands());
    Kb2::GameTree* tree = Kb2::GameTree::getInstance();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(Kb2::AnimTree::getInstance(), nullptr);
    ASSERT_NE(Kb2::Lua::getInstance(), nullptr);
    ASSERT_NE(Kb2::SceneGraphHooks::installed(), nullptr);
    ASSERT_NE(Kb2::DataManager::getInstance(), nullptr);
    EXPECT_EQ(Kb2::DataManager::getInstance()->files().size(), 1); // the editor's file is left out

    // Children are added as below, above, gone. Mouse-down reaches them last-added first, while
    // update walks them in insertion order. The obsolete node logs neither.
    ClickableNode* below = new ClickableNode("below", &log);
    ClickableNode* above = new ClickableNode("above", &log);
    ClickableNode* gone = new ClickableNode("gone", &log);
    Kb2::GameNode::addChild(below, tree);
    Kb2::GameNode::addChild(above, tree);
    Kb2::GameNode::addChild(gone, tree);
    gone->setObsolete(true);
    // Takes its own reference so the node can still be inspected after the purge. A count of 1
    // afterwards means the tree kept none.
    SmartPtr<ClickableNode> watched(gone);

    Kb2::InputHandler::getInstance()->onMessage(
        Kb2::Message(2, new Kb2::MouseMessageData(Kb2::Point_t<float>(1.0f, 1.0f), 1, false)));
    Kb2::TaskManager* tasks = Kb2::TaskManager::getInstance();
    // Setting both times by hand fixes the frame, so the update walk passes 20, as the expected
    // log shows.
    tasks->previousTime = 0;
    tasks->currentTime = 20;
    // The qualified call runs TaskManager's own tick, bypassing any override.
    tasks->Kb2::TaskManager::tick();
    // Input first (top-down), then the update walk; the purge takes the
    // obsolete node out of the tree.
    EXPECT_EQ(log, (std::vector<std::string>{"above down", "below down", "below update 20", "above update 20"}));
    EXPECT_EQ(watched->parent(), nullptr);
    EXPECT_EQ(watched->getRefCount(), 1);

    // Tears down what runCommands built. Each getInstance or installed query must then return
    // null.
    application->destroyComponents();
    EXPECT_EQ(Kb2::GameTree::getInstance(), nullptr);
    EXPECT_EQ(Kb2::AnimTree::getInstance(), nullptr);
    EXPECT_EQ(Kb2::Lua::getInstance(), nullptr);
    EXPECT_EQ(Kb2::SceneGraphHooks::installed(), nullptr);
}
