// A button that keeps an on/off state (state bit 8, "checked"), shows it
// through extra frames (a 6-frame image: the button's frames 0 to 2 plus 3
// when checked; otherwise plus 4, so 8 frames hold every state), plays its
// "on" or "off" sound when a click toggles it, and can belong to a group in
// which at most one switch is checked (radio buttons).
//
// Every living switch is listed in construction order; checking a switch of
// a group unchecks the others listed under the same group id. Group ids are
// shared by the whole program.
//
// A completed click toggles the switch and fires the callback; a checked
// switch of a group ignores the click (unless uncheck in group is set) but
// still consumes it. A fire key fires the callback without toggling.
#pragma once

#include <cstdint>

#include "engine/core/KbVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/Button.h"

namespace Kb2 {

class AbstractProperty;
class GameNode;
class Image;
class PropertyNode;

class Switch : public Button {
    KB2_CLASS_RECORD(Switch)

public:
    static constexpr uint32_t STATE_CHECKED = 8;
    static constexpr int32_t NO_GROUP = -1;

    // The button from the description, then "groupid", "checked", "onsound"
    // and "offsound"; listed afterwards. Null reads as the empty description.
    explicit Switch(const PropertyNode* description);
    // At (x, y) with the image; clicks go to the dialog's component handler
    // (its command with the switch's name).
    Switch(Image* image, BaseObject* dialog, float x, float y);
    ~Switch() override;
    Switch(const Switch&) = delete;
    Switch& operator=(const Switch&) = delete;

    // The object factory's create function ("Switch").
    static BaseObject* create(AbstractProperty* description);

    // Inside the extra hit node, or inside as a button.
    bool isInside(float x, float y) const override;
    // The button's frame, moved to the checked frames while checked and
    // limited to the image's last frame.
    void updateFrame() override;
    // 6, or 8 and more.
    bool acceptsFrameCount(int32_t count) const override;
    // Nothing when unchanged; checking unchecks the rest of the group first.
    virtual void setChecked(bool checked);
    bool isChecked() const { return (stateFlags() & STATE_CHECKED) != 0; }

    bool onMouseUp(MouseMessageData* data) override;

    int32_t groupId() const { return m_groupId; }
    void setGroupId(int32_t id) { m_groupId = id; }
    bool uncheckInGroup() const { return m_uncheckInGroup; }
    void setUncheckInGroup(bool allowed) { m_uncheckInGroup = allowed; }
    GameNode* extraHitNode() const { return m_extraHitNode.get(); }
    void setExtraHitNode(GameNode* node);

    // The living switches in construction order.
    static const KbVector<Switch*>& registry();

private:
    static KbVector<Switch*>& list();
    void readKeys(const PropertyNode* description);

    int32_t m_groupId;
    bool m_uncheckInGroup;
    SmartPtr<GameNode> m_extraHitNode;
};

} // namespace Kb2
