/*
 * The game's scene base: both the engine's quit confirmation and the button callback lead to
 * Vellumore5Main::askQuit.
 */
#include "game/SceneVellumore5.h"

#include "engine/core/PropertyTyping.h"
#include "game/Vellumore5Main.h"

KB2_DEFINE_CLASS_RECORD(SceneVellumore5, "SceneVellumore5", &Kb2::Scene::classInfo())

const char* const SceneVellumore5::TYPE_NAME = "SceneVellumore5";

SceneVellumore5::SceneVellumore5(const Kb2::PropertyNode* description) : Kb2::Scene(description) {}

SceneVellumore5::~SceneVellumore5() = default;

Kb2::BaseObject* SceneVellumore5::create(Kb2::AbstractProperty* description)
{
    return new SceneVellumore5(Kb2::asNode(description));
}

bool SceneVellumore5::confirmQuit()
{
    Vellumore5Main::askQuit(this);
    // True whatever askQuit did; the question's own buttons decide the quit.
    return true;
}

void SceneVellumore5::onSystemMessage(const Kb2::Message&) {}

void SceneVellumore5::refresh() {}

void SceneVellumore5::askQuit(Kb2::BaseObject* target, Kb2::BaseObject*)
{
    // A target that is not a scene is passed on as null.
    Kb2::Scene* scene = target && target->isKindOf(Kb2::Scene::classInfo()) ? static_cast<Kb2::Scene*>(target) : nullptr;
    Vellumore5Main::askQuit(scene);
}
