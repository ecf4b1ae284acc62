/*
 * Cross-fade transition. update returns until resources are loaded (when waiting), then in a
 * single call it photographs the source, hangs the picture above the target and fades it out. It
 * then leaves the source and chains targetToNext under the fade.
 */
#include "engine/scene/SceneTransitionAlpha.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/media/Image.h"
#include "engine/scene/AnimTree.h"
#include "engine/scene/ModifierAlpha.h"
#include "engine/scene/ModifierFunction.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

SceneTransitionAlpha::SceneTransitionAlpha(const PropertyNode* description)
    : SceneTransition(description), m_snapshot(nullptr), m_time(DEFAULT_TIME), m_wait(true)
{
    // Without a description the defaults stay: 1000 ms, waiting on.
    if (!description)
        return;
    if (description->hasChild("time"))
        m_time = asInt(description->getProperty("time"));
    if (description->hasChild("wait"))
        m_wait = asBool(description->getProperty("wait"));
}

BaseObject* SceneTransitionAlpha::create(AbstractProperty* description)
{
    return new SceneTransitionAlpha(asNode(description));
}

void SceneTransitionAlpha::update(int32_t)
{
    // The sprite also marks the fade as started, so every later update returns at once.
    if (m_snapshot)
        return;
    if (m_wait && resourcesPending())
        return;
    // The source is photographed before leaveSource deactivates it.
    SmartPtr<Image> picture = snapshot(source());
    m_snapshot = new Sprite(0.0f, 0.0f, picture.get());
    GameNode::addChild(m_snapshot, this);
    ModifierAlpha* fade = new ModifierAlpha(m_time, 1.0f, 0.0f);
    fade->setClient(m_snapshot);
    AnimTree::addModifier(fade, modifierContainer());
    // The callback is added under the fade modifier, not under the container.
    AnimTree::addModifier(new ModifierFunction(this, &SceneTransition::targetToNextMethod, "targetToNext"), fade);
    leaveSource();
    // The target is shown beneath the fading picture.
    if (Scene* scene = target())
        scene->setVisible(true);
}

} // namespace Kb2
