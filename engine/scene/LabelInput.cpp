/*
 * A single-line text field: it keeps the entered text twice, as a UTF-8 string and as code points,
 * shows it through a child Label built from the "label" property, and can show a blinking caret
 * sprite at the caret's measured offset. Keyboard and mouse handlers move the caret, change the
 * selection and edit a copy of the code points. Every edit ends in commit, which filters the text
 * by the label's font, trims it to the maximum width, updates the label and calls the field's own
 * bound callback only when the text changed. Keyboard input is handled only while focused, and
 * losing focus hides the caret and collapses the selection. Render draws the selection as two
 * rectangles over the label, after the sprite itself.
 */
#include "engine/scene/LabelInput.h"

#include <cmath>

#include "engine/core/AbstractProperty.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/Matrix3x3.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyAccess.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyTyping.h"
#include "engine/core/SystemServices.h"
#include "engine/media/FontCharPositions.h"
#include "engine/media/Graphics.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/LabelText.h"
#include "platform/user32/user32.h"

namespace Kb2 {

namespace {

bool keyHeld(int virtualKey)
{
    // GetKeyState sets the high bit while the key is down.
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

// Holds the field through a callback that may drop the last other
// reference to it; a field nobody holds yet is left alone.
class KeepAlive {
public:
    // A count of 0 means nobody owns the object yet, so it is not held; the hold never takes it
    // from 0 to 1 and back.
    explicit KeepAlive(BaseObject* object) : m_object(object && object->getRefCount() > 0 ? object : nullptr)
    {
        if (m_object)
            m_object->addRef();
    }
    ~KeepAlive()
    {
        if (m_object)
            m_object->release();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    BaseObject* m_object;
};

bool isWordDelimiter(uint32_t c)
{
    // Tab, period, comma and space end a word for double-click selection.
    return c == '\t' || c == '.' || c == ',' || c == ' ';
}

void applyNodeTransform(Graphics& graphics, Sprite& node)
{
    // A transformed node pushes its refreshed local matrix, any other node only a translation to
    // its position; the caller pops the matrix.
    Matrix3x3 m;
    if (node.isTransformed()) {
        node.updateMatrices();
        m = node.localMatrix();
    } else {
        m.setTranslation(node.x(), node.y());
    }
    graphics.pushMatrix(m);
}

} // namespace

// Max length and max width of -1 mean no limit, because both are checked only when above 0; the
// caret blinks 500 on, 500 off until properties say otherwise.
LabelInput::LabelInput(const PropertyNode* properties)
    : Sprite(properties ? properties : DUMMY_NODE),
      m_HasFocus(false),
      m_LeftHeld(false),
      m_RightHeld(false),
      m_DeleteHeld(false),
      m_Dragging(false),
      m_WordSelected(false),
      m_SelStart(0),
      m_SelEnd(0),
      m_TopOffset(0.0f),
      m_BottomOffset(0.0f),
      m_SelStartX(0.0f),
      m_SelEndX(0.0f),
      m_SelColor(0.5f, 1.0f, 0.0f, 1.0f),
      m_SelBorderColor(1.0f, 0.0f, 0.0f, 0.0f),
      m_MaxLength(-1),
      m_Caret(0),
      m_CursorX(0.0f),
      m_CursorY(0.0f),
      m_DurationOn(500),
      m_DurationOff(500),
      m_MaxWidth(-1),
      m_CursorRequest(CURSOR_KIND, this)
{
    const PropertyNode* node = properties ? properties : DUMMY_NODE;
    readProperties(node);
    AbstractProperty* description = node->getProperty("label");
    // The label child is made by the object factory from the "label" node's own type name; objects
    // that are not Labels are not attached.
    if (description && description->getKind() == AbstractProperty::KIND_NODE) {
        BaseObject* made = ObjectFactory::get()->create(description->getTypeName(), description);
        SmartPtr<BaseObject> hold(made);
        m_Label = dynamic_cast<Label*>(made);
        if (m_Label) {
            // Set literally, so a backslash-n in the field's text stays two characters.
            m_Label->setTextLiteral(m_Text);
            m_Label->updateLayout();
            GameNode::addChild(m_Label.get(), this);
        }
    }
    // readProperties can set the caret image before the label exists, when placeCursor returns
    // early, so the caret is placed again here.
    placeCursor();
}

LabelInput::~LabelInput()
{
    // The cursor request and the callbacks are dropped before the child pointers are released.
    m_CursorRequest.setActive(false);
    m_OnEnter.bind(nullptr, nullptr);
    m_OnEscape.bind(nullptr, nullptr);
    m_OnTab.bind(nullptr, nullptr);
    m_CursorBlink = nullptr;
    m_CursorSprite = nullptr;
    m_Label = nullptr;
}

BaseObject* LabelInput::create(AbstractProperty* description)
{
    return new LabelInput(asNode(description));
}

void LabelInput::readProperties(const PropertyNode* node)
{
    if (const AbstractProperty* value = node->getProperty("width"))
        setWidth(asFloat(value));
    if (const AbstractProperty* value = node->getProperty("height"))
        setHeight(asFloat(value));
    if (const AbstractProperty* value = node->getProperty("maxlength"))
        m_MaxLength = asInt(value);
    if (const AbstractProperty* value = node->getProperty("text")) {
        // Text and code points are set together; this text is not filtered by the font until the
        // next commit.
        m_Text = UTF8String(asString(value));
        m_Chars.clear();
        codePointsOf(m_Text, m_Chars);
    }
    if (const AbstractProperty* value = node->getProperty("cursorx"))
        m_CursorX = asFloat(value);
    if (const AbstractProperty* value = node->getProperty("cursory"))
        m_CursorY = asFloat(value);
    if (const AbstractProperty* value = node->getProperty("maxwidth"))
        m_MaxWidth = asInt(value);
    if (const AbstractProperty* value = node->getProperty("selcolor"))
        m_SelColor.setFromPackedRGB(static_cast<uint32_t>(asInt(value)));
    if (const AbstractProperty* value = node->getProperty("selbordercolor"))
        m_SelBorderColor.setFromPackedRGB(static_cast<uint32_t>(asInt(value)));
    if (const AbstractProperty* value = node->getProperty("selalpha")) {
        m_SelColor.a = asFloat(value);
        m_SelColor.stale = true;
    }
    if (const AbstractProperty* value = node->getProperty("selborderalpha")) {
        m_SelBorderColor.a = asFloat(value);
        m_SelBorderColor.stale = true;
    }
    if (const AbstractProperty* value = node->getProperty("topoffset"))
        m_TopOffset = asFloat(value);
    if (const AbstractProperty* value = node->getProperty("bottomoffset"))
        m_BottomOffset = asFloat(value);
    const AbstractProperty* image = node->getProperty("cursorimage");
    const AbstractProperty* section = node->getProperty("section");
    // A caret image needs both an image name and a section.
    if (image && section) {
        if (ResourceManager* resources = ResourceManager::getInstance()) {
            SmartPtr<Image> picture = resources->getImage(asString(image), asString(section));
            if (picture)
                setCursorImage(picture.get());
        }
    }
    if (const AbstractProperty* value = node->getProperty("durationon")) {
        m_DurationOn = asInt(value);
        const AbstractProperty* off = node->getProperty("durationoff");
        // The off time defaults to the on time; a running blink is rebuilt to pick up the new
        // times.
        m_DurationOff = off ? asInt(off) : m_DurationOn;
        if (m_CursorBlink)
            restartBlink();
    }
}

Interface* LabelInput::getInterface(const ClassInfo* interfaceRecord)
{
    if (interfaceRecord == &iInputListener::classInfo())
        return static_cast<iInputListener*>(this);
    if (interfaceRecord == &iGuiMethod::classInfo())
        return static_cast<iGuiMethod*>(this);
    return Sprite::getInterface(interfaceRecord);
}

bool LabelInput::isInside(float x, float y) const
{
    // A hit on either the field's own box or the label's counts as inside.
    return Sprite::isInside(x, y) || (m_Label && m_Label->isInside(x, y));
}

// ---------------------------------------------------------------------------
// Caret, focus and selection.

void LabelInput::setCursorImage(Image* image)
{
    // Null removes the caret sprite; any other image replaces the old caret sprite (which is
    // marked obsolete) with a new child at the origin.
    if (!image) {
        if (m_CursorSprite) {
            m_CursorSprite->clearModifiers();
            m_CursorBlink = nullptr;
            m_CursorSprite->setObsolete(true);
            m_CursorSprite = nullptr;
        }
        return;
    }
    if (m_CursorSprite)
        m_CursorSprite->setObsolete(true);
    m_CursorSprite = new Sprite(0.0f, 0.0f, image);
    GameNode::addChild(m_CursorSprite.get(), this);
    restartBlink();
    placeCursor();
}

void LabelInput::restartBlink()
{
    if (!m_CursorSprite)
        return;
    // Each restart makes a new blink modifier and clears the old one; applyFocus then hides and
    // suspends it again if the field is unfocused.
    m_CursorBlink = new ModifierBlink(0.0f, 1.0f, 0, 0, m_DurationOn, m_DurationOff);
    m_CursorSprite->clearModifiers();
    m_CursorSprite->addModifier(m_CursorBlink.get());
    applyFocus();
}

void LabelInput::applyFocus()
{
    if (!m_CursorSprite)
        return;
    // Focused: the caret resumes and shows. Unfocused: it is hidden and suspended, and the drag
    // and the selection end.
    if (m_HasFocus) {
        m_CursorSprite->setSuspended(false);
        m_CursorSprite->setVisible(true);
        return;
    }
    m_CursorSprite->setSuspended(true);
    m_CursorSprite->setVisible(false);
    clampCaret();
    m_Dragging = false;
    collapseSelection();
    placeCursor();
}

void LabelInput::setFocus(bool focus)
{
    m_HasFocus = focus;
    applyFocus();
}

void LabelInput::loseFocus()
{
    m_HasFocus = false;
    // applyFocus returns early without a caret sprite, so the clamp, drag end and collapse are
    // repeated here.
    applyFocus();
    // Without a caret sprite the selection still goes.
    clampCaret();
    m_Dragging = false;
    collapseSelection();
}

void LabelInput::placeCursor()
{
    if (!m_CursorSprite || !m_Label)
        return;
    m_Label->updateLayout();
    const Label::TextRect rect = m_Label->textRect();
    const float left = m_Label->x() + rect.x;
    const float top = m_Label->y() + rect.y;
    // x is label x plus text offset x plus the advance of the first m_Caret characters, less the
    // anchor x, plus the "cursorx" offset; for example 10 + 2 + 24 - 0 + (-1) gives 35.
    m_CursorSprite->setPosition(left + widthOf(Font::MEASURE_ADVANCE, m_Caret) - m_Label->anchorPoint().x + m_CursorX,
                                top + m_CursorY);
}

UTF8String LabelInput::selectedText() const
{
    // Code points from the selection start up to, not including, its end.
    return textOf(m_Chars, m_SelStart, m_SelEnd - m_SelStart);
}

void LabelInput::clampCaret()
{
    if (m_Caret < 0)
        m_Caret = 0;
    if (m_Caret > length())
        m_Caret = length();
}

void LabelInput::collapseSelection()
{
    m_SelStart = m_Caret;
    m_SelEnd = m_Caret;
}

void LabelInput::updateSelectionWidths()
{
    m_SelStartX = widthOf(Font::MEASURE_VISIBLE_RIGHT, m_SelStart);
    m_SelEndX = widthOf(Font::MEASURE_VISIBLE_RIGHT, m_SelEnd);
}

float LabelInput::widthOf(int32_t which, int32_t count) const
{
    // No characters measure 0, so an empty prefix never calls the font.
    if (count <= 0)
        return 0.0f;
    return measureTextWidth(which, count, m_Label.get(), m_Text);
}

float LabelInput::widthOf(const KbVector<uint32_t>& text) const
{
    // The whole vector, measured to its right edge; used to test candidate texts against the
    // maximum width before they become the text.
    return measureTextWidth(Font::MEASURE_RIGHT, -1, m_Label.get(), textOf(text, 0, -1));
}

// ---------------------------------------------------------------------------
// Editing.

KbVector<uint32_t> LabelInput::filter(const UTF8String& text) const
{
    KbVector<uint32_t> kept;
    Font* font = m_Label ? m_Label->font() : nullptr;
    // Without a label or font nothing is kept, so text set then becomes empty.
    if (!font)
        return kept;
    const KbVector<uint32_t> chars = wellFormedCodePoints(text.bytes());
    for (uint32_t c : chars)
        if (font->hasChar(static_cast<int32_t>(c)))
            kept.pushBack(c);
    return kept;
}

void LabelInput::setText(const UTF8String& text)
{
    commit(filter(text));
}

void LabelInput::commit(const KbVector<uint32_t>& text)
{
    KbVector<uint32_t> kept;
    Font* font = m_Label ? m_Label->font() : nullptr;
    // Characters are filtered again here because deleteChars passes the current code points, which
    // may come from the unfiltered "text" property.
    for (uint32_t c : text)
        if (font && font->hasChar(static_cast<int32_t>(c)))
            kept.pushBack(c);
    if (m_MaxWidth > 0) {
        // Characters are dropped from the end one at a time, remeasuring each time, until the text
        // fits; with max width 50 and "abcdef" measuring 60, "f" goes first.
        while (!kept.empty() && widthOf(kept) > static_cast<float>(m_MaxWidth))
            kept.erase(kept.end() - 1);
    }
    const UTF8String committed = textOf(kept, 0, -1);
    // The label is updated even when the text did not change.
    if (m_Label) {
        m_Label->setTextLiteral(committed);
        m_Label->updateLayout();
    }
    if (committed != m_Text) {
        m_Text = committed;
        m_Chars = kept;
        // The field's own bound callback may drop the last other reference to it, so it is held
        // for the call.
        KeepAlive hold(this);
        invokeIfBound(this);
    }
    // A shorter text can leave the caret past the end, so it is clamped before it is placed.
    clampCaret();
    placeCursor();
}

void LabelInput::insert(const UTF8String& text)
{
    KbVector<uint32_t> copy(m_Chars);
    const KbVector<uint32_t> added = filter(text);
    int32_t point = m_Caret;
    // A selection is removed first and the insertion goes at its start; for "abcd" with selection
    // 1..3, inserting "X" gives "aXd" with the caret at 2.
    if (m_SelStart < m_SelEnd) {
        const int32_t start = m_SelStart < 0 ? 0 : m_SelStart;
        const int32_t end = m_SelEnd > copy.size() ? copy.size() : m_SelEnd;
        if (start < end && start < copy.size() && end > 0)
            copy.erase(copy.begin() + start, copy.begin() + end);
        point = m_SelStart;
    }
    if (point < 0)
        point = 0;
    if (point > copy.size())
        point = copy.size();
    KbVector<uint32_t> joined;
    joined.reserve(copy.size() + added.size());
    for (int32_t i = 0; i < point; ++i)
        joined.pushBack(copy[i]);
    for (uint32_t c : added)
        joined.pushBack(c);
    for (int32_t i = point; i < copy.size(); ++i)
        joined.pushBack(copy[i]);
    // An insertion that would exceed the length or width limit is dropped whole, not cut down.
    if ((m_MaxLength > 0 && joined.size() > m_MaxLength) ||
        (m_MaxWidth > 0 && widthOf(joined) > static_cast<float>(m_MaxWidth)))
        return;
    KeepAlive hold(this);
    // The caret is set before commit so that commit's clamp and placement use the insertion point;
    // afterwards it moves past the inserted characters.
    m_Caret = point;
    clampCaret();
    commit(joined);
    m_Caret = point + added.size();
    clampCaret();
    placeCursor();
    collapseSelection();
    m_Dragging = false;
}

void LabelInput::deleteChars(bool forward)
{
    if (m_Chars.empty())
        return;
    int32_t start = m_SelStart;
    int32_t end = m_SelEnd;
    // With no selection one character goes: the one after the caret when forward (Delete), else
    // the one before it (Backspace).
    if (start == end) {
        start = forward ? m_Caret : m_Caret - 1;
        end = forward ? m_Caret + 1 : m_Caret;
    }
    KbVector<uint32_t> copy(m_Chars);
    const int32_t from = start < 0 ? 0 : start;
    const int32_t to = end > copy.size() ? copy.size() : end;
    // Backspace at the caret's 0 gives the range -1..0, which erases nothing.
    if (from < to && start < copy.size() && end > 0)
        copy.erase(copy.begin() + from, copy.begin() + to);
    KeepAlive hold(this);
    m_Caret = start;
    if (m_Caret > copy.size())
        m_Caret = copy.size();
    if (m_Caret < 0)
        m_Caret = 0;
    placeCursor();
    commit(copy);
    collapseSelection();
    m_Dragging = false;
}

void LabelInput::moveCaret(int32_t position, bool extend, bool collapse)
{
    const int32_t old = m_Caret;
    m_Caret = position;
    clampCaret();
    if (!extend) {
        if (collapse) {
            collapseSelection();
            m_Dragging = false;
        }
    } else {
        // The selection edge that sits at the caret follows it: for selection 2..5 with the caret
        // at 5, moving to 3 gives 2..3; for an empty selection at 4, moving left to 3 gives 3..4.
        if (old == m_SelEnd && m_Caret > old)
            m_SelEnd = m_Caret;
        else if (old != m_SelStart)
            m_SelEnd = m_Caret;
        else
            m_SelStart = m_Caret;
        // Edges are swapped when the caret crossed the other edge, so start never exceeds end.
        if (m_SelEnd < m_SelStart) {
            const int32_t swap = m_SelStart;
            m_SelStart = m_SelEnd;
            m_SelEnd = swap;
        }
        // Selection widths are refreshed only when extending; a collapsed selection is not drawn.
        updateSelectionWidths();
    }
    placeCursor();
}

void LabelInput::heldAction()
{
    // One step per call; Shift extends the selection, otherwise it collapses to the caret.
    const bool shift = keyHeld(VK_SHIFT);
    if (m_LeftHeld)
        moveCaret(m_Caret - 1, shift, !shift);
    else if (m_RightHeld)
        moveCaret(m_Caret + 1, shift, !shift);
    else if (m_DeleteHeld)
        deleteChars(true);
}

void LabelInput::selectAll()
{
    m_SelStart = 0;
    m_SelEnd = length();
    updateSelectionWidths();
    m_Caret = length();
    placeCursor();
}

void LabelInput::selectWordAt(int32_t index)
{
    // Start is just after the nearest delimiter at or before the index, else 0; end is just after
    // the next delimiter from the index, stopping before a period or comma, else the text's end.
    // In "ab cd,ef" at index 4 this selects "cd" (3..5).
    const int32_t size = length();
    int32_t start = 0;
    for (int32_t i = index < size ? index : size - 1; i >= 0; --i) {
        if (isWordDelimiter(m_Chars[i])) {
            start = i + 1;
            break;
        }
    }
    int32_t end = 0;
    for (int32_t i = index < 0 ? 0 : index; i < size; ++i) {
        if (isWordDelimiter(m_Chars[i])) {
            end = i + 1;
            if (m_Chars[i] == '.' || m_Chars[i] == ',')
                --end;
            break;
        }
    }
    if (end == 0 || end > size)
        end = size;
    if (start > end)
        start = end;
    m_SelStart = start;
    m_SelEnd = end;
    updateSelectionWidths();
    // The caret goes to the word's end, and the flag keeps the following mouse-up from extending
    // the selection.
    m_Caret = end;
    placeCursor();
    m_WordSelected = true;
}

int32_t LabelInput::indexAt(float pointerX) const
{
    if (m_Chars.empty() || !m_Label || !m_Label->font())
        return 0;
    // Measured from where the label draws its text, the point the caret is
    // placed from: the label's position with its text offset (the font's
    // padding), less its anchor offset.
    m_Label->updateLayout();
    // Measured from where the label draws its text, which is also where the caret is placed from.
    const float x = pointerX - (worldX() + m_Label->positionX() - m_Label->anchorPoint().x);
    if (x <= 0.0f)
        return 0;
    // The width of the first i characters is the largest advance among
    // them, all from one pass over the text.
    FontCharPositions positions;
    m_Label->font()->getCharPositions(m_Text, positions, m_Label->charSpacing(), 0, -1);
    float previous = 0.0f;
    float widest = 0.0f;
    // When the widest advance so far passes x, the nearer of the two boundaries wins: with
    // boundaries 0, 10, 20 and x 14, 4 < 6 picks index 1.
    for (int32_t i = 1; i <= positions.size(); ++i) {
        if (positions[i - 1].advance > widest)
            widest = positions[i - 1].advance;
        if (widest > x)
            return (x - previous < widest - x) ? i - 1 : i;
        previous = widest;
    }
    // Past the last character the caret goes to the end.
    return length();
}

// ---------------------------------------------------------------------------
// Input.

void LabelInput::call(iGuiMethod& callback)
{
    // The callback may drop the last other reference to the field.
    KeepAlive hold(this);
    callback.invokeIfBound(this);
}

bool LabelInput::onKeyDown(KeyboardMessageData* data)
{
    if (!m_HasFocus || !data)
        return false;
    const int32_t code = data->getKeyCode();
    const uint32_t character = data->getCharacter();
    // Arrow keys and Delete set a held flag and act once at once; later key-downs repeat the step
    // while the flag stays set.
    if (code == KEY_LEFT || code == KEY_RIGHT || code == KEY_DELETE) {
        if (code == KEY_LEFT)
            m_LeftHeld = true;
        else if (code == KEY_RIGHT)
            m_RightHeld = true;
        else
            m_DeleteHeld = true;
        heldAction();
        return true;
    }
    // Ctrl shortcuts arrive with key code 0 and the letter as the character.
    if (code == 0 && keyHeld(VK_CONTROL)) {
        switch (character) {
        case 'A': selectAll(); return true;
        case 'C':
            // Copy takes the selection, or the whole text when nothing is selected.
            setClipboardText(m_SelStart < m_SelEnd ? selectedText() : m_Text);
            return true;
        case 'V': {
            const UTF8String pasted = getClipboardText();
            if (!pasted.empty())
                insert(pasted);
            return true;
        }
        case 'X':
            // Cut with no selection cuts the whole text; inserting empty text then deletes the
            // selection.
            if (m_SelStart >= m_SelEnd) {
                m_SelStart = 0;
                m_SelEnd = length();
            }
            setClipboardText(selectedText());
            insert(UTF8String());
            return true;
        default: break;
        }
    }
    // Any other key-down repeats a held arrow or Delete, and every key-down is consumed while
    // focused.
    heldAction();
    return true;
}

bool LabelInput::onKeyUp(KeyboardMessageData* data)
{
    if (!m_HasFocus || !data)
        return false;
    switch (data->getKeyCode()) {
    // Backspace acts on key-up and does not consume the key.
    case KEY_BACKSPACE: deleteChars(false); return false;
    case KEY_TAB:
        // Focus is dropped before the callback runs, so the callback sees an unfocused field.
        loseFocus();
        call(m_OnTab);
        return true;
    case KEY_RETURN:
        loseFocus();
        call(m_OnEnter);
        return true;
    case KEY_ESCAPE:
        loseFocus();
        m_CursorRequest.setActive(false);
        call(m_OnEscape);
        return true;
    case KEY_DELETE: m_DeleteHeld = false; return true;
    case KEY_LEFT: m_LeftHeld = false; return true;
    case KEY_RIGHT: m_RightHeld = false; return true;
    case KEY_HOME: {
        const bool shift = keyHeld(VK_SHIFT);
        moveCaret(0, shift, !shift);
        return true;
    }
    case KEY_END: {
        const bool shift = keyHeld(VK_SHIFT);
        moveCaret(length(), shift, !shift);
        return true;
    }
    default: return false;
    }
}

bool LabelInput::onChar(KeyboardMessageData* data)
{
    if (!m_HasFocus || !data)
        return false;
    const uint32_t c = data->getCharacter();
    // Values beyond the Unicode range and surrogate halves are swallowed without inserting.
    if (c > 0x10FFFFu || (c >= 0xD800u && c <= 0xDFFFu))
        return true;
    Font* font = m_Label ? m_Label->font() : nullptr;
    if (font && font->hasChar(static_cast<int32_t>(c)))
        insert(UTF8String(UTF8String::fromCodePoint(c)));
    return true;
}

bool LabelInput::onMouseDown(MouseMessageData* data)
{
    if (!data)
        return false;
    m_WordSelected = false;
    const Point_t<float>& at = data->getPosition();
    // A press outside drops focus and returns false, so other listeners still get the press.
    if (!isInside(at.x, at.y)) {
        if (m_HasFocus)
            loseFocus();
        m_CursorRequest.setActive(false);
        return false;
    }
    m_HasFocus = true;
    applyFocus();
    const int32_t index = indexAt(at.x);
    // A double click selects the word under the pointer; a single click moves the caret, or
    // extends with Shift, and starts a drag.
    if (data->isDoubleClick()) {
        selectWordAt(index);
    } else {
        const bool shift = (data->getButtons() & MouseMessageData::KEY_SHIFT) != 0;
        moveCaret(index, shift, !shift);
        m_Dragging = true;
    }
    m_CursorRequest.setActive(m_HasFocus);
    return false;
}

bool LabelInput::onMouseMove(MouseMessageData* data)
{
    if (!data)
        return false;
    const Point_t<float>& at = data->getPosition();
    // Dragging extends the selection without collapsing it; the cursor request stays active while
    // dragging or while the pointer is over the field.
    if (m_HasFocus && m_Dragging)
        moveCaret(indexAt(at.x), true, false);
    m_CursorRequest.setActive((m_HasFocus && m_Dragging) || isInside(at.x, at.y));
    return false;
}

bool LabelInput::onMouseUp(MouseMessageData* data)
{
    if (!data)
        return false;
    const Point_t<float>& at = data->getPosition();
    if (m_HasFocus) {
        // A release outside that did not end a drag drops focus; a drag ends by extending to the
        // release point unless a word was selected by double click since the last press.
        if (!m_Dragging && !isInside(at.x, at.y))
            loseFocus();
        else if (m_Dragging && !m_WordSelected)
            moveCaret(indexAt(at.x), true, false);
    }
    m_Dragging = false;
    return false;
}

void LabelInput::resetInput()
{
    m_CursorRequest.setActive(false);
}

// ---------------------------------------------------------------------------
// Drawing.

void LabelInput::render(Graphics& graphics)
{
    Sprite::render(graphics);
    // Only a non-empty selection is drawn, and only over a label.
    if (m_SelStart >= m_SelEnd || !m_Label)
        return;
    m_Label->updateLayout();
    const GraphicsSettings saved(graphics);
    const Point_t<float> savedPosition = graphics.position;
    // The field's transform and then the label's are pushed, so the rectangle lands in the label's
    // own coordinates; both are popped below.
    applyNodeTransform(graphics, *this);
    applyNodeTransform(graphics, *m_Label);
    graphics.reset();
    graphics.markDirty();
    const AnchorPoint& anchor = m_Label->anchorPoint();
    // The selection runs between the visible right edges of the two prefixes, shifted by the
    // anchor, and is as tall as the text less the top and bottom offsets.
    const float x = m_SelStartX - anchor.x;
    const float y = m_TopOffset - anchor.y;
    const float w = m_SelEndX - m_SelStartX;
    const float h = m_Label->textRect().height - (m_TopOffset + m_BottomOffset);
    graphics.setColor(m_SelBorderColor);
    // The border is drawn first, one unit larger on each side, then the fill on top of it.
    graphics.drawRect(x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f);
    graphics.setColor(m_SelColor);
    graphics.drawRect(x, y, w, h);
    graphics.popMatrix();
    graphics.popMatrix();
    // The saved settings and drawing position are put back so later nodes draw unchanged.
    graphics.copyFrom(saved);
    graphics.position = savedPosition;
    graphics.markDirty();
}

} // namespace Kb2
