/*
 * Builds a toggle button on top of Button and keeps every switch in a program-wide list, added to
 * on construction and removed from on destruction, which setChecked walks to uncheck group peers.
 * The frame shown adds a checked offset to the button's state frame. A release inside a pressed
 * switch toggles it, fires the click and plays a sound.
 */
#include "engine/scene/Switch.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/scene/Dialog.h"
#include "engine/scene/GameNode.h"

namespace Kb2 {

Switch::Switch(const PropertyNode* description)
    : Button(description), m_groupId(NO_GROUP), m_uncheckInGroup(false)
{
    // Keys are read before this switch is listed. "groupid" comes before "checked", so a checked
    // key already unchecks earlier switches of the same group.
    readKeys(description ? description : DUMMY_NODE);
    list().pushBack(this);
}

Switch::Switch(Image* image, BaseObject* dialog, float x, float y)
    : Button(x, y, image, dialog, &Dialog::componentHandler), m_groupId(NO_GROUP), m_uncheckInGroup(false)
{
    list().pushBack(this);
}

Switch::~Switch()
{
    // Without this removal, a later setChecked of a group peer would follow a dangling pointer.
    list().remove(this);
}

BaseObject* Switch::create(AbstractProperty* description)
{
    return new Switch(asNode(description));
}

void Switch::readKeys(const PropertyNode* description)
{
    if (description->hasChild("groupid"))
        m_groupId = asInt(description->getProperty("groupid"));
    if (description->hasChild("checked"))
        setChecked(asBool(description->getProperty("checked")));
    if (description->hasChild("onsound"))
        setSound("on", asString(description->getProperty("onsound")));
    if (description->hasChild("offsound"))
        setSound("off", asString(description->getProperty("offsound")));
}

KbVector<Switch*>& Switch::list()
{
    // Never destroyed: a switch released during the program's exit still
    // finds it.
    static KbVector<Switch*>* switches = new KbVector<Switch*>();
    return *switches;
}

const KbVector<Switch*>& Switch::registry()
{
    return list();
}

void Switch::setExtraHitNode(GameNode* node)
{
    m_extraHitNode = node;
}

bool Switch::isInside(float x, float y) const
{
    // The extra node widens the clickable area: a hit there counts even outside the button's own
    // bounds.
    if (m_extraHitNode && m_extraHitNode->isInside(x, y))
        return true;
    return Button::isInside(x, y);
}

void Switch::updateFrame()
{
    updateCursorRequest();
    int32_t index = stateFrame();
    if (isChecked()) {
        const int32_t frames = image() ? frameCount() : 1;
        // Example: with an 8-frame image, state frame 2 becomes 6; with a 6-frame image it becomes
        // 5. Without an image the count is taken as 1, so the offset is 4 and the limit below is
        // skipped.
        index += frames == 6 ? 3 : 4;
        // A 6-frame image has no checked disabled frame: its last one
        // stands in.
        if (image() && index >= frames)
            index = frames - 1;
    }
    setFrame(index);
}

bool Switch::acceptsFrameCount(int32_t count) const
{
    // These are the two layouts updateFrame handles: 6 frames use offset 3, 8 or more use offset
    // 4.
    return count == 6 || count >= 8;
}

void Switch::setChecked(bool checked)
{
    // Unchecking never visits the group, so the peer calls below recurse at most one level, and
    // peers that are already unchecked return here at once.
    if (isChecked() == checked)
        return;
    if (checked && m_groupId != NO_GROUP) {
        for (Switch* other : list()) {
            if (other != this && other->m_groupId == m_groupId)
                other->setChecked(false);
        }
    }
    // The flag is set only after the peers are cleared, so during that loop this switch still
    // reads as unchecked.
    setStateFlag(STATE_CHECKED, checked);
}

bool Switch::onMouseUp(MouseMessageData* data)
{
    if (!data)
        return false;
    const bool inside = isInside(data->getPosition().x, data->getPosition().y);
    bool consumed = false;
    SmartPtr<Switch> hold;
    if (inside && !isEnabled()) {
        playSound("disabled");
        setStateFlag(STATE_HOVERED, true);
    } else if (inside && isPressed()) {
        // A checked member of a group stays checked when clicked, so clicking alone cannot leave
        // the group with none checked.
        const bool refused = isChecked() && m_groupId != NO_GROUP && !m_uncheckInGroup;
        if (!refused) {
            // The callback may close what holds the switch.
            hold = this;
            setChecked(!isChecked());
            // The state is toggled before the callback, so the callback sees the new value.
            fireClick();
            if (isChecked())
                playSound("on");
            else if (m_groupId == NO_GROUP)
                playSound("off");
        }
        consumed = true;
        setStateFlag(STATE_HOVERED, false);
    } else {
        setStateFlag(STATE_HOVERED, inside);
    }
    // Cleared on every path past the null check, so a release outside the switch still ends the
    // press.
    setStateFlag(STATE_PRESSED, false);
    return consumed;
}

} // namespace Kb2
