// The one-line text input field: a sprite that shows its text through an
// inner label (its child "label"), with an optional blinking caret sprite,
// a selection box, keyboard editing (Left, Right, Home, End with Shift to
// select, Backspace, Delete, Control with A, C, X and V for select all,
// copy, cut and paste), caret placement and drag selection with the mouse,
// word selection by double click, a limit on the number of characters and
// on the text's width, and callbacks for Return, Escape and Tab.
//
// Characters arrive one code point per character event; typed and pasted
// text keeps only characters the label's font can draw (malformed UTF-8 is
// dropped). An insertion that would break a limit is dropped whole.
//
// The field's own iGuiMethod is its text-changed callback, invoked with the
// field after every change of the text.
#pragma once

#include <cstdint>

#include "engine/core/Color.h"
#include "engine/core/KbVector.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/core/iGuiMethod.h"
#include "engine/scene/Label.h"
#include "engine/scene/LabelInputListener.h"
#include "engine/scene/ModifierBlink.h"
#include "engine/scene/Sprite.h"

namespace Kb2 {

class AbstractProperty;
class Image;
class PropertyNode;

class LabelInput : public Sprite, public LabelInputListener, public iGuiMethod {
    KB2_CLASS_RECORD(LabelInput)

public:
    // The pointer shape requested over the field (the text beam).
    static constexpr int32_t CURSOR_KIND = 3;
    // Engine key codes the field reacts to.
    enum Key : int32_t {
        KEY_BACKSPACE = 1,
        KEY_TAB = 2,
        KEY_DELETE = 4,
        KEY_RETURN = 5,
        KEY_ESCAPE = 16,
        KEY_END = 18,
        KEY_HOME = 19,
        KEY_LEFT = 20,
        KEY_RIGHT = 22,
    };

    // The sprite's keys, then "width", "height", "maxlength", "text",
    // "cursorx", "cursory", "maxwidth", "selcolor", "selbordercolor",
    // "selalpha", "selborderalpha", "topoffset", "bottomoffset",
    // "cursorimage" with "section", "durationon" (with "durationoff"); the
    // child "label" is made by the object factory from its type.
    explicit LabelInput(const PropertyNode* properties);
    ~LabelInput() override;

    // The object factory's create function ("LabelInput").
    static BaseObject* create(AbstractProperty* description);

    Interface* getInterface(const ClassInfo* interfaceRecord) override;
    BaseObject* interfaceOwner() override { return this; }

    // Inside the field's own box or inside the inner label.
    bool isInside(float x, float y) const override;
    // The field's image, then the selection box.
    void render(Graphics& graphics) override;

    bool onKeyDown(KeyboardMessageData* data) override;
    bool onKeyUp(KeyboardMessageData* data) override;
    bool onChar(KeyboardMessageData* data) override;
    bool onMouseMove(MouseMessageData* data) override;
    bool onMouseDown(MouseMessageData* data) override;
    bool onMouseUp(MouseMessageData* data) override;
    // Withdraws the text pointer request.
    void resetInput() override;

    // A caret sprite showing the image (none: no caret).
    void setCursorImage(Image* image);
    void restartBlink();
    // Shows and runs the caret while focused; hides and stops it, and drops
    // the selection, while not.
    void applyFocus();
    void setFocus(bool focus);
    bool hasFocus() const { return m_HasFocus; }
    void placeCursor();
    UTF8String selectedText() const;
    // Replaces the text (filtered and kept within the width limit).
    void setText(const UTF8String& text);
    const UTF8String& text() const { return m_Text; }

    int32_t caret() const { return m_Caret; }
    int32_t selectionStart() const { return m_SelStart; }
    int32_t selectionEnd() const { return m_SelEnd; }
    float selectionStartX() const { return m_SelStartX; }
    float selectionEndX() const { return m_SelEndX; }
    int32_t maxLength() const { return m_MaxLength; }
    void setMaxLength(int32_t length) { m_MaxLength = length; }
    int32_t maxWidth() const { return m_MaxWidth; }
    void setMaxWidth(int32_t width) { m_MaxWidth = width; }
    Label* label() const { return m_Label.get(); }
    Sprite* cursorSprite() const { return m_CursorSprite.get(); }
    ModifierBlink* cursorBlink() const { return m_CursorBlink.get(); }
    const MouseCursorCounter& cursorRequest() const { return m_CursorRequest; }
    const Color& selectionColor() const { return m_SelColor; }
    const Color& selectionBorderColor() const { return m_SelBorderColor; }

    // Callbacks with the field, when Return, Escape or Tab is released
    // while focused.
    iGuiMethod& onEnter() { return m_OnEnter; }
    iGuiMethod& onEscape() { return m_OnEscape; }
    iGuiMethod& onTab() { return m_OnTab; }

private:
    void readProperties(const PropertyNode* node);
    // The characters of the text the label's font can draw (none without
    // a label).
    KbVector<uint32_t> filter(const UTF8String& text) const;
    void commit(const KbVector<uint32_t>& text);
    void insert(const UTF8String& text);
    void deleteChars(bool forward);
    void moveCaret(int32_t position, bool extend, bool collapse);
    void heldAction();
    int32_t indexAt(float pointerX) const;
    void selectAll();
    void selectWordAt(int32_t index);
    void updateSelectionWidths();
    void collapseSelection();
    void loseFocus();
    void clampCaret();
    float widthOf(int32_t which, int32_t count) const;
    float widthOf(const KbVector<uint32_t>& text) const;
    int32_t length() const { return m_Chars.size(); }
    // Calls the callback with the field, kept alive through the call.
    void call(iGuiMethod& callback);

    UTF8String m_Text;
    KbVector<uint32_t> m_Chars;
    bool m_HasFocus;
    bool m_LeftHeld;
    bool m_RightHeld;
    bool m_DeleteHeld;
    bool m_Dragging;
    bool m_WordSelected;
    int32_t m_SelStart;
    int32_t m_SelEnd;
    float m_TopOffset;
    float m_BottomOffset;
    float m_SelStartX;
    float m_SelEndX;
    Color m_SelColor;
    Color m_SelBorderColor;
    int32_t m_MaxLength;
    int32_t m_Caret;
    SmartPtr<Sprite> m_CursorSprite;
    float m_CursorX;
    float m_CursorY;
    int32_t m_DurationOn;
    int32_t m_DurationOff;
    int32_t m_MaxWidth;
    iGuiMethod m_OnEnter;
    iGuiMethod m_OnEscape;
    iGuiMethod m_OnTab;
    SmartPtr<Label> m_Label;
    SmartPtr<ModifierBlink> m_CursorBlink;
    MouseCursorCounter m_CursorRequest;
};

} // namespace Kb2
