// The clickable sprite. It shows one frame per state (0 normal, 1 hovered or
// pressed with the pointer off it, 2 pressed and hovered, 3 disabled; an
// image with fewer frames shows its last one), hit-tests the pointer against
// its polygon and, with a non-negative threshold, its hit mask, plays its
// "over", "click" and "disabled" sounds from its sound section, asks for the
// hand cursor while it is hovered or pressed, and fires its click callback
// when a press is released inside it or when one of its fire keys is
// released.
//
// Fire keys are key strokes of the key's character with extra word 0; an
// event's stroke matches one when the extra words are equal and the
// lower-case texts are the same (KeyStroke::matches). A key press compares
// the event's own stroke, whose extra word is the engine key code (so only
// keys that type a letter or digit, engine code 0, press the button); a key
// release compares the released character with extra word 0 (every fire
// key fires on its release).
//
// Script class "tyx.Button" (ButtonScriptBindings).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/KbVector.h"
#include "engine/core/KeyStroke.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/iGuiMethod.h"
#include "engine/media/iHitMask.h"
#include "engine/scene/DialogListener.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

class AbstractProperty;
class Image;
class KeyboardMessageData;
class MouseMessageData;
class PropertyNode;

class Button : public Sprite, public DialogListener, public iGuiMethod, public iHitMask {
    KB2_CLASS_RECORD(Button)

public:
    enum StateFlag : uint32_t {
        STATE_HOVERED = 1,
        STATE_PRESSED = 2,
        STATE_DISABLED = 4,
    };
    // The cursor kind asked for while hovered or pressed (a hand).
    static constexpr int32_t CURSOR_KIND = 2;

    // At the position with the image (its first frame shown); the callback
    // is called with the target and the button on a click.
    Button(float x, float y, Image* image, BaseObject* target = nullptr, iGuiMethod::Method method = nullptr);
    // The sprite and the hit mask from the description, then "enabled",
    // "clicksound", "oversound", "disabledsound", "soundsection" and
    // "firekey". Null reads as the empty description.
    explicit Button(const PropertyNode* description);
    ~Button() override;
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;

    // The object factory's create function ("Button"); anything but a node
    // reads as the empty description.
    static BaseObject* create(AbstractProperty* description);

    // The listener, callback and hit-mask parts, then the sprite's.
    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }

    // Inside the polygon and, when the threshold is not negative, on a solid
    // pixel of the hit mask.
    bool isInside(float x, float y) const override;
    // Nothing for the image shown; else shows it and the state's frame.
    void setImage(Image* image) override;

    // Asks for or withdraws the cursor, then shows the state's frame.
    virtual void updateFrame();
    // Whether an image of that many frames suits the button (3 or more).
    virtual bool acceptsFrameCount(int32_t count) const;
    virtual void setEnabled(bool enabled);
    // Sets or clears the bits of the mask; when that changes the state,
    // updateFrame.
    virtual void setStateFlag(uint32_t mask, bool on);

    // Appends a fire key for the character code.
    void addFireKey(uint32_t keyCode);
    // Plays the sound the sound map names under the key ("click", "over",
    // "disabled", ...) from its "section"; nothing when either entry, the
    // sound player or the sound is missing.
    void playSound(const std::string& key);
    // The "section" entry of the sound map; an empty name erases it.
    void setSoundSection(const std::string& name);
    // A sound map entry; an empty name erases it.
    void setSound(const std::string& key, const std::string& name);
    // The sound map's entry, or "" when there is none.
    std::string sound(const std::string& key) const;

    bool onKeyDown(KeyboardMessageData* data) override;
    bool onKeyUp(KeyboardMessageData* data) override;
    bool onMouseMove(MouseMessageData* data) override;
    bool onMouseDown(MouseMessageData* data) override;
    bool onMouseUp(MouseMessageData* data) override;
    // Not hovered, not pressed, no cursor request.
    void resetInput() override;

    // The first frame of the current image, or null.
    ImageFrame* maskSource(float threshold) override;

    uint32_t stateFlags() const { return m_state; }
    bool isEnabled() const { return (m_state & STATE_DISABLED) == 0; }
    bool isHovered() const { return (m_state & STATE_HOVERED) != 0; }
    bool isPressed() const { return (m_state & STATE_PRESSED) != 0; }
    const KbVector<KeyStroke>& fireKeys() const { return m_fireKeys; }
    const MouseCursorCounter& cursorRequest() const { return m_cursor; }

protected:
    // The cursor request on exactly while enabled and hovered or pressed.
    void updateCursorRequest();
    // The frame of the state, limited to the image's last frame.
    int32_t stateFrame() const;
    // Calls the bound callback with the button; the caller holds a
    // reference to the button for as long as it goes on using it.
    void fireClick();

private:
    void readKeys(const PropertyNode* description);
    void readFireKeys(const std::string& text);

    MouseCursorCounter m_cursor;
    uint32_t m_state;
    std::map<std::string, std::string> m_sounds;
    KbVector<KeyStroke> m_fireKeys;
};

} // namespace Kb2
