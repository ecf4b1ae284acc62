// The object-factory registrations of the scene library.

#include "engine/core/ObjectFactory.h"
#include "engine/core/TypeRegistrations.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/ModifierFrame.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

void registerSceneTypes(ObjectFactory& factory)
{
    factory.registerType("GameNode", &GameNode::create);
    factory.registerType("ModifierFrame", &ModifierFrame::create);
    factory.registerType("Sprite", &Sprite::create);
}

} // namespace Kb2
