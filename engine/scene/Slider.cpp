/*
 * Builds and drives a slider. The constructor links a holder node under the sprite, reads the
 * description's keys and the buttons the factory makes, then sets the track and places everything.
 * The value and the holder's position are kept in step both ways: updateKnob maps the value onto
 * the segment between the minimum and maximum points, and moveKnobTo maps a pointer position back
 * to a value. The knob button's own input is switched off, and the slider's mouse handlers press,
 * drag and release it through its state flags. Each step, press or drag ends in fireChange, which
 * calls the bound callback.
 */
#include "engine/scene/Slider.h"

#include <cmath>

#include "engine/core/AbstractProperty.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/scene/Button.h"

namespace Kb2 {

namespace {

// A plain 2D dot product. nearestPointOnSegment uses its sign to tell on which side of an end
// point the projection falls.
float dot(float ax, float ay, float bx, float by)
{
    return ax * bx + ay * by;
}

} // namespace

Slider::Slider(const PropertyNode* description)
    : Sprite(description),
      m_enabled(true),
      m_value(0.0f),
      m_minValue(0.0f),
      m_maxValue(1.0f),
      m_vertical(false),
      m_holder(new GameNode(std::string()))
{
    // The holder must be in the tree before readKeys runs, because readKeys adds the knob into it
    // and moves it with updateKnob.
    GameNode::addChild(m_holder.get(), this);
    // Null falls back to DUMMY_NODE, so readKeys never has to check for null.
    readKeys(description ? description : DUMMY_NODE);
}

Slider::~Slider()
{
    // The knob and step buttons are let go before the holder that contains the knob.
    m_knob = nullptr;
    m_increment = nullptr;
    m_decrement = nullptr;
    m_holder = nullptr;
}

BaseObject* Slider::create(AbstractProperty* description)
{
    return new Slider(asNode(description));
}

void Slider::readKeys(const PropertyNode* description)
{
    if (description->hasChild("enabled"))
        setEnabled(asBool(description->getProperty("enabled")));
    if (description->hasChild("minvalue"))
        m_minValue = asFloat(description->getProperty("minvalue"));
    if (description->hasChild("maxvalue"))
        m_maxValue = asFloat(description->getProperty("maxvalue"));
    if (description->hasChild("vertical"))
        m_vertical = asBool(description->getProperty("vertical"));
    // Any one of the four point keys counts as a given track. The coordinates that are not named
    // keep their earlier values, and setDefaultTrack is skipped.
    static const char* const kPointKeys[] = {"minx", "miny", "maxx", "maxy"};
    float* const points[] = {&m_minPoint.x, &m_minPoint.y, &m_maxPoint.x, &m_maxPoint.y};
    bool pointGiven = false;
    for (int i = 0; i < 4; ++i) {
        if (description->hasChild(kPointKeys[i])) {
            *points[i] = asFloat(description->getProperty(kPointKeys[i]));
            pointGiven = true;
        }
    }

    m_knob = makeButton(description, "button");
    if (m_knob) {
        // The slider handles the knob's input.
        if (m_knob->receivesInput()) {
            // The knob is reset first and then its input is switched off, so only the slider's
            // handlers act on the pointer. The knob's pressed and hovered flags are then set from
            // onMouseDown, onMouseMove and onMouseUp.
            static_cast<iInputListener*>(m_knob.get())->reset();
            m_knob->setReceivesInput(false);
        }
        // The knob sits inside the holder, so moving the holder moves the knob.
        GameNode::addChild(m_knob.get(), m_holder.get());
        updateKnob();
    }
    m_increment = makeButton(description, "incbutton");
    if (m_increment) {
        // The step buttons call back with the slider as the target, and incrementMethod and
        // decrementMethod check that target.
        static_cast<iGuiMethod*>(m_increment.get())->bind(this, &Slider::incrementMethod);
        GameNode::addChild(m_increment.get(), this);
    }
    m_decrement = makeButton(description, "decbutton");
    if (m_decrement) {
        static_cast<iGuiMethod*>(m_decrement.get())->bind(this, &Slider::decrementMethod);
        GameNode::addChild(m_decrement.get(), this);
    }
    // "enabled" came before the buttons existed.
    if (!m_enabled) {
        for (Button* button : {m_knob.get(), m_increment.get(), m_decrement.get()}) {
            if (button)
                button->setEnabled(false);
        }
    }

    // The default track depends on the knob's size, so it must come after makeButton. placeButtons
    // uses the slider's own width and height.
    if (!pointGiven)
        setDefaultTrack();
    placeButtons();
    updateKnob();
}

SmartPtr<Button> Slider::makeButton(const PropertyNode* description, const char* key)
{
    AbstractProperty* child = description->getProperty(key);
    // A missing key, a plain value in place of a node, or a factory product that is not a Button
    // all give null.
    if (!child || child->getKind() != AbstractProperty::KIND_NODE)
        return nullptr;
    SmartPtr<BaseObject> made(ObjectFactory::get()->create(child->getTypeName(), child));
    if (!made || !made->isKindOf(Button::classInfo()))
        return nullptr;
    return SmartPtr<Button>(static_cast<Button*>(static_cast<GameNode*>(made.get())));
}

Interface* Slider::getInterface(const ClassInfo* interfaceRecord)
{
    // Each cast yields this object's pointer adjusted to that base, which callers then use as the
    // interface.
    if (interfaceRecord == &iInputListener::classInfo())
        return static_cast<iInputListener*>(this);
    if (interfaceRecord == &iGuiMethod::classInfo())
        return static_cast<iGuiMethod*>(this);
    return Sprite::getInterface(interfaceRecord);
}

void Slider::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    for (Button* button : {m_knob.get(), m_increment.get(), m_decrement.get()}) {
        if (button)
            button->setEnabled(enabled);
    }
}

void Slider::increment()
{
    // The step is a tenth of the range. For example, with min 0, max 1 and value 0.95, the value
    // becomes 0.95 + 0.1 = 1.05 and is clamped to 1.
    m_value += (m_maxValue - m_minValue) / 10.0f;
    if (m_value > m_maxValue)
        m_value = m_maxValue;
    updateKnob();
    fireChange();
}

void Slider::decrement()
{
    m_value -= (m_maxValue - m_minValue) / 10.0f;
    if (m_value < m_minValue)
        m_value = m_minValue;
    updateKnob();
    fireChange();
}

void Slider::incrementMethod(BaseObject* target, BaseObject*)
{
    // Targets that are not sliders are ignored.
    if (target && target->isKindOf(Slider::classInfo()))
        static_cast<Slider*>(static_cast<GameNode*>(target))->increment();
}

void Slider::decrementMethod(BaseObject* target, BaseObject*)
{
    if (target && target->isKindOf(Slider::classInfo()))
        static_cast<Slider*>(static_cast<GameNode*>(target))->decrement();
}

void Slider::updateKnob()
{
    const float range = m_maxValue - m_minValue;
    // Worked example: min 0, max 10 and value 2.5 give t = 0.25; with points (5,10) and (95,10)
    // the holder goes to x = 5 + 90 × 0.25 = 27.5. A zero range gives t = 0, which is the minimum
    // point. A non-finite t leaves the holder where it was.
    const float t = range != 0.0f ? std::fabs((m_value - m_minValue) / range) : 0.0f;
    if (!std::isfinite(t))
        return;
    m_holder->setX(m_minPoint.x + (m_maxPoint.x - m_minPoint.x) * t);
    m_holder->setY(m_minPoint.y + (m_maxPoint.y - m_minPoint.y) * t);
}

void Slider::setValue(float value)
{
    m_value = value;
    updateKnob();
}

Point_t<float> Slider::nearestPointOnSegment(const Point_t<float>& p, const Point_t<float>& a,
                                             const Point_t<float>& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    // along + back equals the squared length of the segment, so f is the projection's fraction of
    // the way from a. Example: a (0,0), b (10,0) and p (4,3) give along 40, back 60, f 0.4 and the
    // result (4,0). A non-positive along or back means the projection falls beyond that end, so
    // the end point is returned.
    const float along = dot(p.x - a.x, p.y - a.y, dx, dy);
    if (along <= 0.0f)
        return a;
    const float back = dot(p.x - b.x, p.y - b.y, -dx, -dy);
    if (back <= 0.0f)
        return b;
    const float f = along / (along + back);
    return Point_t<float>(a.x + dx * f, a.y + dy * f);
}

void Slider::moveKnobTo(float x, float y)
{
    // Subtracting m_grab turns the world pointer into slider space, less the offset at which the
    // knob was grabbed.
    const Point_t<float> p(x - m_grab.x, y - m_grab.y);
    const Point_t<float> q = nearestPointOnSegment(p, m_minPoint, m_maxPoint);
    m_holder->setX(q.x);
    m_holder->setY(q.y);
    // The value is the distance from the minimum point as a share of the track length. For
    // example, length 90 and taken 22.5 with a range of 0 to 10 give 2.5. A zero-length track
    // gives the minimum value.
    const float length = std::hypot(m_maxPoint.x - m_minPoint.x, m_maxPoint.y - m_minPoint.y);
    const float taken = std::hypot(q.x - m_minPoint.x, q.y - m_minPoint.y);
    m_value = m_minValue + (length > 0.0f ? (m_maxValue - m_minValue) * taken / length : 0.0f);
}

void Slider::setDefaultTrack()
{
    const float knobWidth = m_knob ? m_knob->width() : 0.0f;
    const float knobHeight = m_knob ? m_knob->height() : 0.0f;
    if (m_vertical) {
        // Worked example (horizontal): width 100, height 20 and knob width 10 give the minimum
        // (5,10) and the maximum (95,10), so the knob's middle stays half a knob inside each end.
        // Without a knob the track spans the full width.
        m_minPoint = Point_t<float>(width() / 2.0f, knobHeight / 2.0f);
        m_maxPoint = Point_t<float>(width() / 2.0f, height() - knobHeight / 2.0f);
    } else {
        m_minPoint = Point_t<float>(knobWidth / 2.0f, height() / 2.0f);
        m_maxPoint = Point_t<float>(width() - knobWidth / 2.0f, height() / 2.0f);
    }
    updateKnob();
}

void Slider::placeButtons()
{
    const float w = width();
    const float h = height();
    if (m_decrement) {
        // The decrement button goes to the middle of the start edge (the top when vertical, the
        // left otherwise). The increment button goes to the middle of the opposite edge.
        m_decrement->setAnchorPointKind(m_vertical ? 7 : 5);
        if (m_vertical)
            m_decrement->setPosition(w / 2.0f, 0.0f);
        else
            m_decrement->setPosition(0.0f, h / 2.0f);
    }
    if (m_increment) {
        m_increment->setAnchorPointKind(m_vertical ? 1 : 3);
        if (m_vertical)
            m_increment->setPosition(w / 2.0f, h);
        else
            m_increment->setPosition(w, h / 2.0f);
    }
}

void Slider::fireChange()
{
    // The callback may close what holds the slider.
    SmartPtr<Slider> hold(this);
    invokeIfBound(this);
}

bool Slider::onMouseDown(MouseMessageData* data)
{
    if (!data || !m_enabled)
        return false;
    const float x = data->getPosition().x;
    const float y = data->getPosition().y;
    const bool onKnob = m_knob && m_knob->isInside(x, y);
    if (!onKnob && !isInside(x, y))
        return false;
    // For a press off the knob, the grab is just the slider's world position, so the knob jumps
    // under the pointer. For a press on the knob, the pointer's offset inside the holder is added,
    // so the knob does not jump.
    m_grab = Point_t<float>(worldX(), worldY());
    if (onKnob) {
        m_grab.x += x - m_holder->worldX();
        m_grab.y += y - m_holder->worldY();
    }
    moveKnobTo(x, y);
    if (m_knob)
        m_knob->setStateFlag(Button::STATE_PRESSED | Button::STATE_HOVERED, true);
    fireChange();
    return true;
}

bool Slider::onMouseMove(MouseMessageData* data)
{
    if (!data || !m_enabled || !m_knob)
        return false;
    const float x = data->getPosition().x;
    const float y = data->getPosition().y;
    // While the knob is not pressed, only the hover flag follows the pointer.
    if (!m_knob->isPressed()) {
        m_knob->setStateFlag(Button::STATE_HOVERED, m_knob->isInside(x, y));
        return false;
    }
    moveKnobTo(x, y);
    fireChange();
    return false;
}

bool Slider::onMouseUp(MouseMessageData* data)
{
    // The release is handled even when the slider is disabled, so the pressed flag is still
    // cleared.
    if (!data || !m_knob)
        return false;
    m_knob->setStateFlag(Button::STATE_HOVERED, m_knob->isInside(data->getPosition().x, data->getPosition().y));
    m_knob->setStateFlag(Button::STATE_PRESSED, false);
    return false;
}

} // namespace Kb2
