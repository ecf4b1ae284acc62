/*
 * Handles the button's state: the mouse and key handlers set the hovered and pressed bits through
 * setStateFlag, which calls updateFrame on any change to refresh the cursor request and the shown
 * frame. Clicks go through fireClick to the bound callback, and a smart pointer holds the button
 * across the call. Sounds and the sound section share one string map. The constructor reads that
 * map from the description, along with the enabled flag and the fire keys.
 */
#include "engine/scene/Button.h"

#include "engine/core/AbstractProperty.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/StringConversion.h"
#include "engine/core/UTF8String.h"
#include "engine/media/Image.h"
#include "engine/media/PolygonF.h"
#include "engine/scene/ButtonScriptBindings.h"
#include "engine/scene/iSceneSoundPlayer.h"

namespace Kb2 {

// State 0 means enabled, not hovered and not pressed. The script class is given last, once the
// members exist.
Button::Button(float x, float y, Image* image, BaseObject* target, iGuiMethod::Method method)
    : Sprite(x, y, image), iGuiMethod(target, method), m_cursor(CURSOR_KIND, this), m_state(0)
{
    ButtonScriptBindings::giveClass(this);
}

// The description keys are read after the sprite part is built, so the frame update in setEnabled
// already sees the description's image.
Button::Button(const PropertyNode* description)
    : Sprite(description ? description : DUMMY_NODE),
      iHitMask(description ? description : DUMMY_NODE),
      m_cursor(CURSOR_KIND, this),
      m_state(0)
{
    readKeys(description ? description : DUMMY_NODE);
    ButtonScriptBindings::giveClass(this);
}

Button::~Button()
{
    m_cursor.setActive(false);
}

BaseObject* Button::create(AbstractProperty* description)
{
    return new Button(asNode(description));
}

void Button::readKeys(const PropertyNode* description)
{
    if (description->hasChild("enabled"))
        setEnabled(asBool(description->getProperty("enabled")));
    static const char* const kSoundKeys[][2] = {
        {"clicksound", "click"},
        {"oversound", "over"},
        {"disabledsound", "disabled"},
    };
    for (const auto& key : kSoundKeys) {
        if (description->hasChild(key[0]))
            setSound(key[1], asString(description->getProperty(key[0])));
    }
    if (description->hasChild("soundsection"))
        setSoundSection(asString(description->getProperty("soundsection")));
    if (description->hasChild("firekey"))
        readFireKeys(asString(description->getProperty("firekey")));
}

// Spaces are stripped and the text is split on commas, so "a, B" gives the entries "a" and "B". A
// later "firekey" replaces the whole list, and empty entries such as those from ",," are skipped.
void Button::readFireKeys(const std::string& text)
{
    std::string keys = text;
    replaceAll(keys, " ", "");
    KbVector<std::string> entries;
    splitString(keys, ",", entries);
    m_fireKeys.clear();
    for (const std::string& entry : entries) {
        if (entry.empty())
            continue;
        // Entries starting with '#' are read as a number by stringToInt. Any other entry takes the
        // code point of its first character and ignores the rest.
        const int32_t code = entry[0] == '#' ? stringToInt(entry)
                                             : static_cast<int32_t>(UTF8String::decodeAt(entry, 0));
        // A key that types nothing would match the release of every key
        // without a character (Shift, the arrows, ...).
        if (code <= 0)
            continue;
        addFireKey(static_cast<uint32_t>(code));
    }
}

Interface* Button::getInterface(const ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &iInputListener::classInfo())
        return static_cast<iInputListener*>(this);
    if (interfaceRecord == &iGuiMethod::classInfo())
        return static_cast<iGuiMethod*>(this);
    if (interfaceRecord == &iHitMask::classInfo())
        return static_cast<iHitMask*>(this);
    return Sprite::getInterface(interfaceRecord);
}

bool Button::isInside(float x, float y) const
{
    PolygonF* clip = clipPolygon();
    if (!clip)
        return false;
    const Point_t<float> local = worldToLocal(x, y);
    if (!clip->isInside(local))
        return false;
    if (threshold < 0.0f)
        return true;
    // The mask is built on the first test and kept.
    return const_cast<Button*>(this)->hitTest(local.x, local.y);
}

void Button::setImage(Image* image)
{
    if (image == this->image())
        return;
    Sprite::setImage(image);
    updateFrame();
}

void Button::updateCursorRequest()
{
    m_cursor.setActive((m_state & STATE_DISABLED) == 0 && (m_state & (STATE_HOVERED | STATE_PRESSED)) != 0);
}

int32_t Button::stateFrame() const
{
    int32_t index = 0;
    // Disabled wins over every other bit. Pressed without hover gives 1, and pressed and hovered
    // gives 2. On an image of three frames, disabled shows frame 2, because 3 is limited to
    // frameCount() - 1.
    if (m_state & STATE_DISABLED)
        index = 3;
    else if (m_state & STATE_PRESSED)
        index = (m_state & STATE_HOVERED) ? 2 : 1;
    else if (m_state & STATE_HOVERED)
        index = 1;
    if (image() && frameCount() <= index)
        index = frameCount() - 1;
    return index;
}

void Button::updateFrame()
{
    updateCursorRequest();
    setFrame(stateFrame());
}

bool Button::acceptsFrameCount(int32_t count) const
{
    return count >= 3;
}

void Button::setEnabled(bool enabled)
{
    setStateFlag(STATE_DISABLED, !enabled);
}

void Button::setStateFlag(uint32_t mask, bool on)
{
    const uint32_t wanted = on ? mask : 0u;
    // Example: clearing STATE_HOVERED | STATE_PRESSED when only the pressed bit is set changes the
    // state once and calls updateFrame once. When neither bit is set, nothing happens.
    if ((m_state & mask) == wanted)
        return;
    m_state = (m_state & ~mask) | wanted;
    updateFrame();
}

void Button::addFireKey(uint32_t keyCode)
{
    m_fireKeys.pushBack(KeyStroke(static_cast<int32_t>(keyCode)));
}

void Button::playSound(const std::string& key)
{
    // The section is stored in the same map as the sounds, under the reserved key "section".
    const auto section = m_sounds.find("section");
    const auto name = m_sounds.find(key);
    iSceneSoundPlayer* player = iSceneSoundPlayer::installed();
    if (section == m_sounds.end() || name == m_sounds.end() || !player)
        return;
    SmartPtr<BaseObject> found(player->findSound(name->second, section->second));
    if (found)
        player->playEffect(found.get());
}

void Button::setSoundSection(const std::string& name)
{
    setSound("section", name);
}

void Button::setSound(const std::string& key, const std::string& name)
{
    // Erasing the section this way silences every sound, because playSound needs the "section"
    // entry.
    if (name.empty())
        m_sounds.erase(key);
    else
        m_sounds[key] = name;
}

std::string Button::sound(const std::string& key) const
{
    const auto found = m_sounds.find(key);
    return found == m_sounds.end() ? std::string() : found->second;
}

void Button::fireClick()
{
    invokeIfBound(this);
}

bool Button::onKeyDown(KeyboardMessageData* data)
{
    if (!data || !isEnabled())
        return false;
    // The first matching fire key presses the button and consumes the event; the click waits for
    // the release.
    for (const KeyStroke& key : m_fireKeys) {
        if (key.matches(data->getKeyStroke())) {
            setStateFlag(STATE_PRESSED, true);
            return true;
        }
    }
    return false;
}

bool Button::onKeyUp(KeyboardMessageData* data)
{
    if (!data || !isEnabled())
        return false;
    // The released key's character, with extra word 0.
    const KeyStroke released(data->getKeyStroke().getKeyCode());
    // The click fires before the pressed bit clears. It fires whether or not a matching key press
    // was seen.
    for (const KeyStroke& key : m_fireKeys) {
        if (key.matches(released)) {
            // The callback may close what holds the button.
            SmartPtr<Button> hold(this);
            fireClick();
            setStateFlag(STATE_PRESSED, false);
            return true;
        }
    }
    return false;
}

bool Button::onMouseMove(MouseMessageData* data)
{
    if (!data)
        return false;
    // The move is never consumed, so other listeners still see it. While a press that began
    // elsewhere is in progress, the button counts as not hovered.
    bool hovered = false;
    // A press that began elsewhere does not light the button up.
    if (isPressed() || (data->getButtons() & MouseMessageData::BUTTON_LEFT) == 0) {
        hovered = isInside(data->getPosition().x, data->getPosition().y);
        if (hovered && !isHovered() && isEnabled())
            playSound("over");
    }
    setStateFlag(STATE_HOVERED, hovered);
    return false;
}

bool Button::onMouseDown(MouseMessageData* data)
{
    if (!data)
        return false;
    const bool inside = isInside(data->getPosition().x, data->getPosition().y);
    bool consumed = false;
    // A press on a disabled button plays its sound but is not consumed. The hover bit follows the
    // pointer either way.
    if (inside) {
        if (!isEnabled()) {
            playSound("disabled");
        } else {
            playSound("click");
            setStateFlag(STATE_PRESSED, true);
            consumed = true;
        }
    }
    setStateFlag(STATE_HOVERED, inside);
    return consumed;
}

bool Button::onMouseUp(MouseMessageData* data)
{
    if (!data)
        return false;
    const bool inside = isInside(data->getPosition().x, data->getPosition().y);
    bool consumed = false;
    SmartPtr<Button> hold;
    // Only a press that began on this button and ends inside it clicks. The hover bit is then
    // cleared even though the pointer is inside, and the pressed bit is cleared in every case.
    if (inside && isEnabled() && isPressed()) {
        // The callback may close what holds the button.
        hold = this;
        fireClick();
        consumed = true;
        setStateFlag(STATE_HOVERED, false);
    } else {
        setStateFlag(STATE_HOVERED, inside);
    }
    setStateFlag(STATE_PRESSED, false);
    return consumed;
}

void Button::resetInput()
{
    setStateFlag(STATE_HOVERED | STATE_PRESSED, false);
    // setStateFlag skips updateFrame when neither bit was set, so the cursor request is withdrawn
    // here directly.
    m_cursor.setActive(false);
}

ImageFrame* Button::maskSource(float)
{
    // The mask always comes from frame 0, whichever state frame is shown, and the threshold is not
    // used.
    Image* current = image();
    if (!current || current->frames.empty())
        return nullptr;
    return current->frames[0].get();
}

} // namespace Kb2
