// The object-factory registrations of the scene library.

#include "engine/scene/SceneTypeRegistrations.h"

#include "engine/core/ObjectFactory.h"
#include "engine/scene/Button.h"
#include "engine/scene/ButtonURL.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelInput.h"
#include "engine/scene/LabelStyle.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/OneFrameButton.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneSoundPlayer.h"
#include "engine/scene/SceneTransition.h"
#include "engine/scene/SceneTransitionAlpha.h"
#include "engine/scene/SceneTransitionFadeBlack.h"
#include "engine/scene/Slider.h"
#include "engine/scene/SoundNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Switch.h"
#include "engine/scene/ToolTipLabel.h"
#include "engine/scene/Tooltip.h"

namespace Kb2 {

// Each call binds one type name, as it is written in descriptions, to a static create function.
// Two names may share one function, as the transitions below do.
void registerSceneTypes(ObjectFactory& factory)
{
    factory.registerType("GameNode", &GameNode::create);
    factory.registerType("ModifierFrame", &ModifierFrame::create);
    factory.registerType("Sprite", &Sprite::create);
    factory.registerType("Dialog", &Dialog::create);
    factory.registerType("Label", &Label::create);
    factory.registerType("LabelStyle", &LabelStyle::create);
    factory.registerType("ToolTipLabel", &ToolTipLabel::create);
    factory.registerType("Tooltip", &Tooltip::create);
    factory.registerType("LabelInput", &LabelInput::create);
    factory.registerType("Scene", &Scene::create);
    // The base transition is registered under its class name only. Its two subclasses follow, each
    // under a short name and under its class name.
    factory.registerType("SceneTransition", &SceneTransition::create);
    // Each transition under both of its names.
    factory.registerType("AlphaTransition", &SceneTransitionAlpha::create);
    factory.registerType("SceneTransitionAlpha", &SceneTransitionAlpha::create);
    factory.registerType("FadeBlackTransition", &SceneTransitionFadeBlack::create);
    factory.registerType("SceneTransitionFadeBlack", &SceneTransitionFadeBlack::create);
    factory.registerType("Button", &Button::create);
    factory.registerType("Switch", &Switch::create);
    factory.registerType("Slider", &Slider::create);
    factory.registerType("OneFrameButton", &OneFrameButton::create);
    factory.registerType("ButtonURL", &ButtonURL::create);
    factory.registerType("SoundNode", &SoundNode::create);
    // "ModifierSound" has no class of that name behind it. It maps to the sound player's
    // createSoundStep, so a description of that type yields whatever that function makes.
    factory.registerType("ModifierSound", &SceneSoundPlayer::createSoundStep);
}

} // namespace Kb2
