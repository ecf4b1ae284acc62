// A scene of the showcase in examples/showcase/data/ ("ShowcaseScene" descriptions): a plain
// scene that carries out the showcase's commands (ShowcaseCommands.h) sent
// by its components, and may name a script to run and a script function to
// start it.
//
// Description keys besides a scene's: "script", a script file (its path
// below the data folder) run when the scene is first set up, and
// "startfunction", a script function called with the scene when it is
// first shown (its animations then run under the scene's own container).
#pragma once

#include <string>

#include "engine/core/ClassInfo.h"
#include "engine/scene/Scene.h"

namespace Kb2 {
class AbstractProperty;
class PropertyNode;
} // namespace Kb2

class ShowcaseScene : public Kb2::Scene {
    KB2_DECLARE_CLASS_RECORD()

public:
    static const char* const TYPE_NAME;

    explicit ShowcaseScene(const Kb2::PropertyNode* description);

    // The object factory's creator; anything but a node reads as the empty
    // description.
    static Kb2::BaseObject* create(Kb2::AbstractProperty* description);

    // Runs the "script" first, the first time; then sets the scene up and
    // loads the dialogs among its components.
    void setUp() override;
    // Writes "Showcase: scene NAME shown" as a debug line; the first time
    // calls the "startfunction".
    bool activate() override;
    void onCommand(const std::string& command, Kb2::BaseObject* argument) override;

private:
    bool m_started;
};
