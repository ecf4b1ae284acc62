/*
 * Creates the showcase scene that the object factory builds from a description. Setting up runs
 * the description's "script" once while the scene is still new, then does the scene's own set-up,
 * then loads each dialog among its components that is not obsolete. Each time the scene is shown
 * it prints a debug line; only the first time, tracked by m_started, does it call the
 * "startfunction" with the scene. Commands from components are split into parts, and each part is
 * carried out in turn.
 */
#include "examples/showcase/ShowcaseScene.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/SystemServices.h"
#include "engine/scene/Lua.h"
#include "engine/scene/LuaValue.h"
#include "examples/showcase/ShowcaseCommands.h"

KB2_DEFINE_CLASS_RECORD(ShowcaseScene, "ShowcaseScene", &Kb2::Scene::classInfo())

const char* const ShowcaseScene::TYPE_NAME = "ShowcaseScene";

namespace {

// Returns a description key's text, or empty when there is no description or no such child, which
// the callers read as no script or no function.
std::string key(const Kb2::PropertyNode* description, const char* name)
{
    if (!description || !description->hasChild(name))
        return std::string();
    return Kb2::asString(description->getProperty(name));
}

} // namespace

ShowcaseScene::ShowcaseScene(const Kb2::PropertyNode* description) : Kb2::Scene(description), m_started(false) {}

Kb2::BaseObject* ShowcaseScene::create(Kb2::AbstractProperty* description)
{
    return new ShowcaseScene(Kb2::asNode(description));
}

void ShowcaseScene::setUp()
{
    // The check comes before Scene::setUp, so the script runs ahead of the scene's own set-up and
    // only while the scene is still new.
    if (state() == STATE_NEW) {
        const std::string script = key(description(), "script");
        if (Kb2::Lua* lua = Kb2::Lua::getInstance(); lua && !script.empty())
            lua->runScript(script);
    }
    Kb2::Scene::setUp();
    // Dialogs among the scene's components (a panel) load their own
    // background and let their components take input.
    for (Kb2::GameNode* child = components()->firstChild(); child; child = child->nextSibling()) {
        if (child->isKindOf(Kb2::Dialog::classInfo()) && !child->isObsolete())
            static_cast<Kb2::Dialog*>(child)->loadResources();
    }
}

bool ShowcaseScene::activate()
{
    // The scene is activated before the start function runs, and the base result is passed on
    // unchanged.
    const bool result = Kb2::Scene::activate();
    Kb2::debugPrintf("Showcase: scene %s shown\n", name().c_str());
    if (!m_started) {
        // The flag is set before the call, so a start function that shows the scene again does not
        // get called a second time.
        m_started = true;
        const std::string function = key(description(), "startfunction");
        if (Kb2::Lua* lua = Kb2::Lua::getInstance(); lua && !function.empty())
            lua->call1(function, Kb2::LuaValue(static_cast<const Kb2::GameNode*>(this)));
    }
    return result;
}

void ShowcaseScene::onCommand(const std::string& command, Kb2::BaseObject* argument)
{
    // Each part of the split command is run in order, and all of them get the same argument.
    for (const ShowcaseCommand& part : parseShowcaseCommands(command))
        runShowcaseCommand(*this, part, argument);
}
