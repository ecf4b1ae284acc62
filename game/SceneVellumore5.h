// The base of the game's scenes (all but the splash): a scene that answers
// the quit request with the game's quit question, and offers the hooks that
// the game's scenes fill in (a system message, a refresh of texts and
// states).
#pragma once

#include "engine/core/ClassInfo.h"
#include "engine/scene/Scene.h"

namespace Kb2 {
class AbstractProperty;
class Message;
class PropertyNode;
} // namespace Kb2

class SceneVellumore5 : public Kb2::Scene {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    explicit SceneVellumore5(const Kb2::PropertyNode* description);
    ~SceneVellumore5() override;

    // The object factory's create function; anything but a node reads as
    // the empty description.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Opens the quit question (Vellumore5Main::askQuit) and answers true.
    bool confirmQuit() override;
    // A system message for the scene; nothing here.
    virtual void onSystemMessage(const Kb2::Message& message);
    // Brings the scene's texts and states up to date; nothing here.
    virtual void refresh();

    // The quit question as a button's callback: the target is the scene
    // whose button was clicked.
    static void askQuit(Kb2::BaseObject* target, Kb2::BaseObject* caller);
};
