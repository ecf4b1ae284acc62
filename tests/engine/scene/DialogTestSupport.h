// Test doubles and set-up for the dialog, scene and transition tests: a
// clickable component, dialogs and scenes that record what is done to them,
// a script host that records its globals, a resource manager whose loading
// the test controls, and a fixture with the object factory, the data manager
// (descriptions made in memory), the animation tree and a game tree root.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "engine/core/GameWindow.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/PropertyValue.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iGuiMethod.h"
#include "engine/media/ResourceManager.h"
#include "engine/media/ResourceObject.h"
#include "engine/media/ResourceSection.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/iSceneScriptHost.h"

namespace DialogTest {

// A sprite with a click callback, as a button has.
class Clickable : public Kb2::Sprite, public Kb2::iGuiMethod {
public:
    explicit Clickable(const Kb2::PropertyNode* description = nullptr) : Kb2::Sprite(description) {}

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        const Kb2::PropertyNode* node = Kb2::asNode(description);
        Clickable* made = new Clickable(node);
        made->setName(node->getName());
        if (Kb2::PropertyValue* command = node->getValue("command"))
            made->setCommand(command->getText());
        return made;
    }

    Kb2::Interface* getInterface(const Kb2::ClassInfo* record) override
    {
        if (record == &Kb2::iGuiMethod::classInfo())
            return static_cast<Kb2::iGuiMethod*>(this);
        return Kb2::Sprite::getInterface(record);
    }
    Kb2::BaseObject* interfaceOwner() override { return this; }

    void click() { invokeIfBound(this); }
};

// Records the commands it gets.
class RecordingDialog : public Kb2::Dialog {
public:
    using Kb2::Dialog::Dialog;

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new RecordingDialog(Kb2::asNode(description));
    }

    void onCommand(const std::string& command, Kb2::BaseObject* argument) override
    {
        commands.push_back(command);
        senders.push_back(argument);
    }

    std::vector<std::string> commands;
    std::vector<Kb2::BaseObject*> senders;
};

// Counts the manager's calls, in a shared log as "<name>:<call>".
class RecordingScene : public Kb2::Scene {
public:
    explicit RecordingScene(const Kb2::PropertyNode* description = nullptr) : Kb2::Scene(description) {}

    static Kb2::BaseObject* create(Kb2::AbstractProperty* description)
    {
        return new RecordingScene(Kb2::asNode(description));
    }

    void setUp() override
    {
        ++setUps;
        note("setUp");
        Kb2::Scene::setUp();
    }
    bool activate() override
    {
        ++activations;
        note("activate");
        return Kb2::Scene::activate();
    }
    void deactivate() override
    {
        ++deactivations;
        note("deactivate");
        Kb2::Scene::deactivate();
    }
    void disableInput() override
    {
        note("disableInput");
        Kb2::Scene::disableInput();
    }
    void resetInput() override
    {
        ++resets;
        Kb2::Scene::resetInput();
    }

    static std::vector<std::string>& log()
    {
        static std::vector<std::string> entries;
        return entries;
    }

    int setUps = 0;
    int activations = 0;
    int deactivations = 0;
    int resets = 0;

private:
    void note(const char* call) { log().push_back(name() + ":" + call); }
};

// Records the globals set for scripts.
class RecordingScriptHost : public Kb2::iSceneScriptHost {
public:
    int32_t createNodeObject(Kb2::GameNode*) override { return NO_REFERENCE; }
    void releaseNodeObject(Kb2::GameNode*, int32_t) override {}
    void setGlobalNode(const char* name, Kb2::GameNode* node) override
    {
        globals.push_back(std::string(name) + "=" + (node ? node->name() : std::string("nil")));
    }
    bool callFunction(int32_t, Kb2::GameNode*) override { return false; }
    void releaseFunction(int32_t) override {}

    // The last value given to the global, or "" when none was.
    std::string last(const std::string& name) const
    {
        for (auto it = globals.rbegin(); it != globals.rend(); ++it) {
            if (it->compare(0, name.size() + 1, name + "=") == 0)
                return it->substr(name.size() + 1);
        }
        return std::string();
    }

    std::vector<std::string> globals;
};

// A resource object that loads nothing.
class IdleResource : public Kb2::ResourceObject {
public:
    IdleResource() : Kb2::ResourceObject(std::string("idle.png")) {}
    void load() override {}
    Kb2::BaseObject* payload() override { return nullptr; }
};

// A resource manager without a loader thread: loading lasts while the test
// keeps the section "pending" requested.
class ControlledResources : public Kb2::ResourceManager {
public:
    ControlledResources()
    {
        Kb2::SmartPtr<Kb2::PropertyNode> description(new Kb2::PropertyNode("section", ""));
        description->setProperty(new Kb2::PropertyValue("name", "String", "pending"));
        Kb2::ResourceSection* section = new Kb2::ResourceSection(description.get());
        section->addObject("idle", new IdleResource());
        addSection(section);
    }
    void stopLoader() override { running.store(false); }
    void suspendLoader() override {}
    void resumeLoader() override { ++resumes; }

    void startLoading()
    {
        setActive(true);
        loadSection("pending");
    }
    void finishLoading() { removeSection("pending", false); }

    int resumes = 0;
};

// A game window of a given size that makes no system window.
class SizedWindow : public Kb2::GameWindow {
public:
    SizedWindow(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
    }
};

// The factory with the test classes, the data manager, the animation tree
// and a tree root; all released at the end.
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kb2::BasicProperties::createInstance();
        Kb2::ObjectFactory* factory = Kb2::ObjectFactory::get();
        factory->registerType("TestClickable", &Clickable::create);
        factory->registerType("TestDialog", &RecordingDialog::create);
        factory->registerType("TestScene", &RecordingScene::create);
        data = Kb2::DataManager::createInstance(KbVector<std::string>());
        Kb2::AnimTree::createInstance();
        root = new Kb2::GameNode(std::string("root"));
        RecordingScene::log().clear();
    }
    void TearDown() override
    {
        Kb2::SceneManager::releaseInstance();
        root = nullptr;
        Kb2::AnimTree::releaseInstance();
        Kb2::DataManager::releaseInstance();
        Kb2::BasicProperties::releaseInstance();
        Kb2::iSceneScriptHost::install(nullptr);
    }

    // A description typed and named as given, stored in the collection.
    static Kb2::PropertyNode* describe(Kb2::PropertyNode* collection, const std::string& type, const std::string& id)
    {
        Kb2::PropertyNode* node = new Kb2::PropertyNode(id, type);
        collection->setProperty(node);
        return node;
    }
    static void setValue(Kb2::PropertyNode* node, const std::string& key, const std::string& text)
    {
        node->setProperty(new Kb2::PropertyValue(key, "String", text));
    }
    // A "components"-style vector of typed, named entries.
    static Kb2::PropertyVector* addList(Kb2::PropertyNode* node, const std::string& key)
    {
        Kb2::PropertyVector* list = new Kb2::PropertyVector(key);
        node->setProperty(list);
        return list;
    }
    static Kb2::PropertyNode* addEntry(Kb2::PropertyVector* list, const std::string& type, const std::string& id)
    {
        Kb2::PropertyNode* entry = new Kb2::PropertyNode(id, type);
        list->add(entry);
        return entry;
    }

    Kb2::SceneManager* makeManager()
    {
        return Kb2::SceneManager::createInstance(root.get(), Kb2::AnimTree::getInstance());
    }
    // One frame of the animation tree.
    static void tickAnimations(int32_t ms)
    {
        Kb2::AnimTree::tick(Kb2::AnimTree::getInstance(), ms);
        Kb2::AnimTree::purge(Kb2::AnimTree::getInstance());
    }

    Kb2::DataManager* data = nullptr;
    Kb2::SmartPtr<Kb2::GameNode> root;
};

} // namespace DialogTest
