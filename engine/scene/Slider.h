// A sprite with a knob that moves along a straight track between two points
// (in the slider's own space) and maps its position to a value between a
// minimum and a maximum. The knob is a button made from the description's
// "button" node; it sits in a plain holder node whose position is the
// knob's point on the track, and the slider does its input handling. The
// optional "incbutton" and "decbutton" buttons move the value by a tenth of
// the range. Every change of the value (press, drag, step) fires the
// slider's callback.
//
// Without a knob the slider still keeps its value and steps; equal minimum
// and maximum values (or points) put the knob at the minimum point and keep
// the value at the minimum.
#pragma once

#include <cstdint>

#include "engine/core/Point_t.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iGuiMethod.h"
#include "engine/scene/DialogListener.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

class AbstractProperty;
class Button;
class MouseMessageData;
class PropertyNode;

class Slider : public Sprite, public DialogListener, public iGuiMethod {
    KB2_CLASS_RECORD(Slider)

public:
    // The sprite from the description, the holder, the keys "enabled",
    // "minvalue", "maxvalue", "vertical", "minx", "miny", "maxx", "maxy",
    // the "button", "incbutton" and "decbutton" buttons, the default track
    // when no point is given, the buttons' places and the knob's. Null reads
    // as the empty description.
    explicit Slider(const PropertyNode* description);
    ~Slider() override;
    Slider(const Slider&) = delete;
    Slider& operator=(const Slider&) = delete;

    // The object factory's create function ("Slider").
    static BaseObject* create(AbstractProperty* description);

    // The listener and callback parts, then the sprite's.
    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }

    // Nothing when unchanged; else the knob and the step buttons follow.
    virtual void setEnabled(bool enabled);
    // A tenth of the range up (down), not past the maximum (minimum); the
    // knob moves and the callback fires even when the value stays.
    void increment();
    void decrement();
    // The two as callbacks (target: the slider).
    static void incrementMethod(BaseObject* target, BaseObject* caller);
    static void decrementMethod(BaseObject* target, BaseObject* caller);
    // Puts the holder at the value's point: the fraction |value - min| /
    // (max - min) of the way from the minimum point.
    void updateKnob();
    // Puts the knob on the track point nearest to the pointer (world
    // coordinates, less the grab offset) and takes the value from it.
    void moveKnobTo(float x, float y);
    // Stores the value (unchecked, as the file may give it) and moves the
    // knob; no callback.
    void setValue(float value);
    // The minimum and maximum points: the track from the middle of the knob
    // at one end to the middle at the other.
    void setDefaultTrack();

    // A press on the knob takes it where it was grabbed; a press on the
    // track makes it jump there. Consumed.
    bool onMouseDown(MouseMessageData* data) override;
    // Drags a pressed knob, else lights it up under the pointer. Never
    // consumed.
    bool onMouseMove(MouseMessageData* data) override;
    // Lets go of the knob. Never consumed.
    bool onMouseUp(MouseMessageData* data) override;

    // The point of the segment from a to b nearest to p.
    static Point_t<float> nearestPointOnSegment(const Point_t<float>& p, const Point_t<float>& a,
                                                const Point_t<float>& b);

    bool isEnabled() const { return m_enabled; }
    float value() const { return m_value; }
    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }
    bool isVertical() const { return m_vertical; }
    const Point_t<float>& minPoint() const { return m_minPoint; }
    const Point_t<float>& maxPoint() const { return m_maxPoint; }
    GameNode* holder() const { return m_holder.get(); }
    Button* knob() const { return m_knob.get(); }
    Button* incrementButton() const { return m_increment.get(); }
    Button* decrementButton() const { return m_decrement.get(); }

private:
    void readKeys(const PropertyNode* description);
    // The button the factory makes from the named child node, or null.
    SmartPtr<Button> makeButton(const PropertyNode* description, const char* key);
    void placeButtons();
    // The callback, with a reference to the slider held.
    void fireChange();

    bool m_enabled;
    float m_value;
    float m_minValue;
    float m_maxValue;
    bool m_vertical;
    Point_t<float> m_minPoint;
    Point_t<float> m_maxPoint;
    Point_t<float> m_grab;
    // Linked under the slider.
    SmartPtr<GameNode> m_holder;
    SmartPtr<Button> m_knob;
    SmartPtr<Button> m_increment;
    SmartPtr<Button> m_decrement;
};

} // namespace Kb2
