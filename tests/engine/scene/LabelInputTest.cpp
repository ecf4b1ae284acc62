// The text input field: editing by key sequences (a table of what each
// leaves), the clipboard, the length and width limits, filtering of what
// is typed or pasted, the Return, Escape and Tab callbacks, the mouse and
// the caret.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/KeyboardMessageData.h"
#include "engine/core/MouseCursorCounter.h"
#include "engine/core/MouseMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/SystemServices.h"
#include "engine/media/Image.h"
#include "engine/scene/LabelInput.h"
#include "platform/user32/user32.h"
#include "tests/engine/scene/LabelTestSupport.h"

using Kb2::LabelInput;
using Kb2::SmartPtr;
using Kb2::UTF8String;

namespace {

// Virtual keys the fake key-state provider reports as held; play fills it for one step at a time.
std::set<int> g_held;

// Installed as the key-state provider in SetUp; held keys get the high bit set, which reads as
// pressed, and all others read as up.
SHORT heldKeys(int virtualKey, void*)
{
    return g_held.count(virtualKey) ? static_cast<SHORT>(0x8000) : 0;
}

// Counts the callbacks it gets.
class Recorder : public Kb2::BaseObject {
public:
    std::vector<std::string> log;
    Kb2::BaseObject* lastCaller = nullptr;
    static void changed(Kb2::BaseObject* t, Kb2::BaseObject* c) { note(t, c, "changed"); }
    static void enter(Kb2::BaseObject* t, Kb2::BaseObject* c) { note(t, c, "enter"); }
    static void escape(Kb2::BaseObject* t, Kb2::BaseObject* c) { note(t, c, "escape"); }
    static void tab(Kb2::BaseObject* t, Kb2::BaseObject* c) { note(t, c, "tab"); }

private:
    static void note(Kb2::BaseObject* t, Kb2::BaseObject* c, const char* what)
    {
        Recorder* r = static_cast<Recorder*>(t);
        r->log.push_back(what);
        r->lastCaller = c;
    }
};

class FieldFixture : public LabelTest::ResourcesFixture {
protected:
    // Each test starts with no keys held, the fake provider in place (the previous one is kept for
    // TearDown) and an empty clipboard.
    void SetUp() override
    {
        LabelTest::ResourcesFixture::SetUp();
        g_held.clear();
        previous = Kb2SetKeyStateProvider(&heldKeys, nullptr);
        Kb2::setClipboardText(UTF8String());
    }
    void TearDown() override
    {
        Kb2SetKeyStateProvider(previous, nullptr);
        LabelTest::ResourcesFixture::TearDown();
    }

    // A focused field at (50, 40), 200 x 20, with its label at (0, 0).
    SmartPtr<LabelInput> field(const std::string& text, const std::string& keys = "")
    {
        // keys is spliced in as extra attributes of the LabelInput element, such as maxlength or
        // maxwidth. The field is built by name through the object factory, and the dynamic_cast
        // yields null if something else is built.
        auto node = describe("<LabelInput id=\"f\" x=\"50\" y=\"40\" width=\"200\" height=\"20\" text=\"" + text +
                             "\" " + keys + "><Label id=\"label\" font=\"Mono\" section=\"test\"/></LabelInput>");
        SmartPtr<LabelInput> made(dynamic_cast<LabelInput*>(Kb2::ObjectFactory::get()->create("LabelInput", node.get())));
        EXPECT_TRUE(made);
        made->setFocus(true);
        return made;
    }

    // The key code goes both into the keystroke and the trailing argument; the return value tells
    // whether the field consumed the key.
    static bool down(LabelInput& f, int32_t code, uint32_t character = 0)
    {
        SmartPtr<Kb2::KeyboardMessageData> data(
            new Kb2::KeyboardMessageData(Kb2::KeyStroke(character, code), false, 0, code));
        return f.onKeyDown(data.get());
    }
    static bool up(LabelInput& f, int32_t code, uint32_t character = 0)
    {
        SmartPtr<Kb2::KeyboardMessageData> data(
            new Kb2::KeyboardMessageData(Kb2::KeyStroke(character, code), false, 0, code));
        return f.onKeyUp(data.get());
    }
    static bool typed(LabelInput& f, uint32_t character)
    {
        // Typed characters go through onChar; key-down messages carrying a character do not insert
        // text.
        SmartPtr<Kb2::KeyboardMessageData> data(new Kb2::KeyboardMessageData(Kb2::KeyStroke(character, 0), false, 0, 0));
        return f.onChar(data.get());
    }
    // 'd' presses, 'm' moves and any other letter releases; the default button mask is 1.
    static bool mouse(LabelInput& f, char what, float x, float y, bool doubleClick = false, uint32_t buttons = 1)
    {
        SmartPtr<Kb2::MouseMessageData> data(new Kb2::MouseMessageData(Kb2::Point_t<float>(x, y), buttons, doubleClick));
        if (what == 'd')
            return f.onMouseDown(data.get());
        if (what == 'm')
            return f.onMouseMove(data.get());
        return f.onMouseUp(data.get());
    }

    // Plays a sequence of space-separated steps: "t:text" types each
    // character, "L", "R", "HOME", "END", "BS", "DEL" press and release a
    // key, "S+" holds Shift and "C+" Control for the step.
    void play(LabelInput& f, const std::string& steps)
    {
        // Steps are split on whitespace, so typed text cannot contain spaces.
        std::istringstream in(steps);
        std::string step;
        while (in >> step) {
            if (step.rfind("t:", 0) == 0) {
                for (char c : step.substr(2))
                    typed(f, static_cast<unsigned char>(c));
                continue;
            }
            // A modifier is held only for the press and release of its own step and is cleared
            // before and after.
            g_held.clear();
            if (step.rfind("S+", 0) == 0) {
                g_held.insert(VK_SHIFT);
                step = step.substr(2);
            } else if (step.rfind("C+", 0) == 0) {
                g_held.insert(VK_CONTROL);
                step = step.substr(2);
            }
            int32_t code = 0;
            uint32_t character = 0;
            if (step == "L")
                code = LabelInput::KEY_LEFT;
            else if (step == "R")
                code = LabelInput::KEY_RIGHT;
            else if (step == "HOME")
                code = LabelInput::KEY_HOME;
            else if (step == "END")
                code = LabelInput::KEY_END;
            else if (step == "BS")
                code = LabelInput::KEY_BACKSPACE;
            else if (step == "DEL")
                code = LabelInput::KEY_DELETE;
            else
                character = static_cast<unsigned char>(step[0]);
            down(f, code, character);
            up(f, code, character);
            g_held.clear();
        }
    }

    Kb2KeyStateProvider previous = nullptr;
};

} // namespace

TEST_F(FieldFixture, KeySequences)
{
    // A new field's caret starts at 0, so typing "x" into "abc" gives "xabc" with caret 1. Right
    // on a selection collapses it at its end, as in "S+END R". With a 10-px mono font, maxwidth 50
    // fits five characters, so "ef" keeps only "e". At maxlength 8, typing into a full text is
    // ignored, but replacing a two-character selection fits.
    struct Case {
        const char* start;
        const char* keys;
        const char* steps;
        const char* text;
        int32_t caret, selStart, selEnd;
        const char* clipboard;
    } cases[] = {
        {"", "", "t:abc", "abc", 3, 3, 3, ""},
        {"abc", "", "END t:d", "abcd", 4, 4, 4, ""},
        {"abc", "", "t:x", "xabc", 1, 1, 1, ""},
        {"abc", "", "END L L BS", "bc", 0, 0, 0, ""},
        {"abc", "", "HOME DEL", "bc", 0, 0, 0, ""},
        {"abc", "", "HOME BS", "abc", 0, 0, 0, ""},
        {"abc", "", "END DEL", "abc", 3, 3, 3, ""},
        {"abc", "", "HOME L END R", "abc", 3, 3, 3, ""},
        {"abcd", "", "HOME S+R S+R", "abcd", 2, 0, 2, ""},
        {"abcd", "", "HOME S+R S+R t:x", "xcd", 1, 1, 1, ""},
        {"abcd", "", "END S+L S+L S+R", "abcd", 3, 3, 4, ""},
        {"abcd", "", "END S+HOME BS", "", 0, 0, 0, ""},
        {"abcd", "", "HOME S+END DEL", "", 0, 0, 0, ""},
        {"abcd", "", "S+END R", "abcd", 4, 4, 4, ""},
        {"hello", "", "C+A", "hello", 5, 0, 5, ""},
        {"hello", "", "C+A C+X", "", 0, 0, 0, "hello"},
        {"hello", "", "C+C END C+V", "hellohello", 10, 10, 10, "hello"},
        {"ab", "", "C+X", "", 0, 0, 0, "ab"},
        {"abcd", "", "HOME R S+R C+C", "abcd", 2, 1, 2, "b"},
        {"abcd", "", "HOME R S+R C+X", "acd", 1, 1, 1, "b"},
        {"abcdefgh", "maxlength=\"8\"", "END t:x", "abcdefgh", 8, 8, 8, ""},
        {"abcdefgh", "maxlength=\"8\"", "HOME S+R S+R t:x", "xcdefgh", 1, 1, 1, ""},
        {"abcd", "maxwidth=\"50\"", "END t:e", "abcde", 5, 5, 5, ""},
        {"abcd", "maxwidth=\"50\"", "END t:ef", "abcde", 5, 5, 5, ""},
    };
    // Each case gets a fresh field and an empty clipboard, and both the field's text and its
    // label's text must match.
    for (const Case& c : cases) {
        SmartPtr<LabelInput> f = field(c.start, c.keys);
        Kb2::setClipboardText(UTF8String());
        play(*f, c.steps);
        const std::string what = std::string(c.start) + " / " + c.steps;
        EXPECT_EQ(f->text().bytes(), c.text) << what;
        EXPECT_EQ(f->label()->text().bytes(), c.text) << what;
        EXPECT_EQ(f->caret(), c.caret) << what;
        EXPECT_EQ(f->selectionStart(), c.selStart) << what;
        EXPECT_EQ(f->selectionEnd(), c.selEnd) << what;
        EXPECT_EQ(Kb2::getClipboardText().bytes(), c.clipboard) << what;
    }
}

TEST_F(FieldFixture, PastingAndTypingKeepOnlyWhatTheFontDraws)
{
    // maxwidth 90 fits nine 10-px characters.
    SmartPtr<LabelInput> f = field("ab", "maxwidth=\"90\"");
    play(*f, "END");
    // Characters the font lacks, control characters and malformed UTF-8
    // are dropped from pasted text.
    Kb2::setClipboardText(UTF8String("c\nd\xE4\xB8\xAD" "e\te"));
    // The newline and tab are dropped, and so is the three-byte sequence the font cannot draw,
    // leaving "cdee" after "ab".
    play(*f, "C+V");
    EXPECT_EQ(f->text().bytes(), "abcdee");
    // setText applies the same filter as pasting.
    f->setText(UTF8String("a\xC3(b\xFF\xE2\x82" "c\xED\xA0\x80" "d\xF0\x82\x82\xAC" "e\xC3\xA9"));
    EXPECT_EQ(f->text().bytes(), "a(bcde\xC3\xA9") << "malformed sequences go, e acute stays";
    // A paste that would be too wide is dropped whole, not cut.
    Kb2::setClipboardText(UTF8String("xyzxyz"));
    // The text is 7 characters, 70 px; six more would make 130 px, over 90, so nothing of the
    // paste is inserted.
    play(*f, "END C+V");
    EXPECT_EQ(f->text().bytes(), "a(bcde\xC3\xA9");
    // A too-long text set directly is cut to the width.
    f->setText(UTF8String(std::string(40, 'w')));
    EXPECT_EQ(f->text().bytes(), std::string(9, 'w'));

    // Typed code points: no glyph, surrogates and values past Unicode are
    // ignored; every character event is consumed while focused.
    f->setText(UTF8String());
    // Each value is consumed yet none is inserted; 8 and 13 are control characters.
    for (uint32_t c : {0x4E2Du, 0xD800u, 0x110000u, 0xFFFFFFFFu, 8u, 13u})
        EXPECT_TRUE(typed(*f, c));
    EXPECT_EQ(f->text().bytes(), "");
    // 0xE9 has a glyph and is stored as its two-byte UTF-8 form.
    EXPECT_TRUE(typed(*f, 0xE9));
    EXPECT_EQ(f->text().bytes(), "\xC3\xA9");

    // An empty clipboard pastes nothing, also over a selection.
    Kb2::setClipboardText(UTF8String());
    // Select-all followed by an empty paste must not delete the selection.
    play(*f, "C+A C+V");
    EXPECT_EQ(f->text().bytes(), "\xC3\xA9");
}

TEST_F(FieldFixture, CallbacksAndFocus)
{
    SmartPtr<LabelInput> f = field("abc");
    SmartPtr<Recorder> recorder(new Recorder());
    // bind sets the change callback, and onEnter, onEscape and onTab return events with their own
    // bindings.
    f->bind(recorder.get(), &Recorder::changed);
    f->onEnter().bind(recorder.get(), &Recorder::enter);
    f->onEscape().bind(recorder.get(), &Recorder::escape);
    f->onTab().bind(recorder.get(), &Recorder::tab);

    // Backspace at the start and Delete at the end change nothing, so no change callback fires;
    // the Backspace after END removes 'c' and fires it with the field as caller.
    play(*f, "HOME BS END DEL");
    EXPECT_TRUE(recorder->log.empty()) << "nothing changed";
    play(*f, "BS");
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(recorder->lastCaller, f.get());

    // Key-downs are consumed while focused; Backspace's release is not.
    EXPECT_TRUE(down(*f, LabelInput::KEY_BACKSPACE));
    EXPECT_FALSE(up(*f, LabelInput::KEY_BACKSPACE));
    EXPECT_TRUE(down(*f, 0, 'Q'));
    EXPECT_FALSE(up(*f, 0, 'Q'));
    struct Case {
        int32_t key;
        const char* callback;
    } cases[] = {{LabelInput::KEY_RETURN, "enter"}, {LabelInput::KEY_ESCAPE, "escape"}, {LabelInput::KEY_TAB, "tab"}};
    // Return, Escape and Tab act on release: the release is consumed, focus and selection go, and
    // only the matching callback fires. After that, a press, a typed character and the same
    // release are all refused.
    for (const Case& c : cases) {
        recorder->log.clear();
        f->setFocus(true);
        play(*f, "HOME S+END");
        EXPECT_TRUE(up(*f, c.key));
        EXPECT_FALSE(f->hasFocus()) << c.callback;
        EXPECT_EQ(f->selectionStart(), f->selectionEnd()) << "the selection goes with the focus";
        EXPECT_EQ(recorder->log, (std::vector<std::string>{c.callback}));
        // Without focus nothing is handled.
        EXPECT_FALSE(down(*f, LabelInput::KEY_LEFT));
        EXPECT_FALSE(typed(*f, 'z'));
        EXPECT_FALSE(up(*f, c.key));
    }
    EXPECT_EQ(f->text().bytes(), "a");
}

// With a 10-px mono font starting at x 50, boundaries lie at 50, 60, … 110. A press takes the
// focus and turns the cursor request on. Dragging to 92 ends the selection at boundary 90, index
// 4. A release at 300, past the text, clamps to 6. A Shift-press at 81 extends from the caret 0 to
// 3.
TEST_F(FieldFixture, MousePlacesSelectsAndDrags)
{
    // Text starts at the field's x of 50; character i ends its advance at
    // 50 + 10 (i + 1).
    SmartPtr<LabelInput> f = field("abcdef");
    f->setFocus(false);
    EXPECT_FALSE(mouse(*f, 'd', 63, 45)) << "never consumed";
    EXPECT_TRUE(f->hasFocus());
    EXPECT_EQ(f->caret(), 1) << "nearer the boundary at 60";
    EXPECT_TRUE(f->cursorRequest().isActive());
    mouse(*f, 'u', 63, 45);
    mouse(*f, 'd', 67, 45);
    EXPECT_EQ(f->caret(), 2) << "nearer the boundary at 70";
    mouse(*f, 'm', 92, 45);
    EXPECT_EQ(f->selectionStart(), 2);
    EXPECT_EQ(f->selectionEnd(), 4);
    mouse(*f, 'u', 300, 45);
    EXPECT_EQ(f->selectionEnd(), 6) << "the drag ends past the text";
    mouse(*f, 'd', 50, 45);
    EXPECT_EQ(f->caret(), 0) << "at the start of the text";
    mouse(*f, 'u', 50, 45);
    mouse(*f, 'd', 81, 45, false, 1 | Kb2::MouseMessageData::KEY_SHIFT);
    EXPECT_EQ(f->selectionStart(), 0);
    EXPECT_EQ(f->selectionEnd(), 3) << "Shift extends";
    mouse(*f, 'u', 81, 45);
    // The field covers 50..250 by 40..60, so (500, 500) lies outside it.
    mouse(*f, 'd', 500, 500);
    EXPECT_FALSE(f->hasFocus()) << "a press outside takes the focus";
    EXPECT_EQ(f->selectionStart(), f->selectionEnd());
    EXPECT_FALSE(f->cursorRequest().isActive());
    // Hovering over the field turns the cursor request on even without focus; a reset through the
    // listener interface turns it off.
    mouse(*f, 'm', 60, 45);
    EXPECT_TRUE(f->cursorRequest().isActive()) << "the text pointer over the field";
    static_cast<Kb2::iInputListener&>(*f).reset();
    EXPECT_FALSE(f->cursorRequest().isActive());

    // Double clicks select words.
    struct Case {
        const char* text;
        float x;
        int32_t start, end;
    } cases[] = {{"ab cd", 55, 0, 3}, {"ab cd", 85, 3, 5}, {"ab, cd", 55, 0, 2}, {"ab.cd ef", 75, 3, 6}};
    for (const Case& c : cases) {
        SmartPtr<LabelInput> g = field(c.text);
        mouse(*g, 'd', c.x, 45, true);
        EXPECT_EQ(g->selectionStart(), c.start) << c.text << " at " << c.x;
        EXPECT_EQ(g->selectionEnd(), c.end) << c.text << " at " << c.x;
        EXPECT_EQ(g->caret(), c.end);
        mouse(*g, 'u', 200, 45);
        EXPECT_EQ(g->selectionEnd(), c.end) << "a word selection is not dragged";
    }
}

TEST_F(FieldFixture, APressLandsOnTheCharacterDrawnUnderThePointerWhereverTheLabelSits)
{
    // Wherever the label sits in the field (moved in, anchored, in a font
    // whose padding offsets its text), a press puts the caret on the drawn
    // character boundary nearest the pointer. The boundaries are where the
    // caret is drawn (with no offset of its own) after Home and each Right.
    resources->addFont("Padded", LabelTest::monoFont(false, 2.0f).get());
    const struct {
        const char* label;
    } placements[] = {
        {R"(font="Mono")"},
        {R"(x="30" font="Mono")"},
        {R"(x="14" y="12" font="Padded")"},
        {R"(x="100" anchorpoint="top" font="Padded")"},
        {R"(x="180" anchorpoint="topright" font="Padded")"},
    };
    for (const auto& placement : placements) {
        SCOPED_TRACE(placement.label);
        // Only the label's attributes vary, so every placement uses the same field at x 50.
        auto node = describe(std::string(R"(<LabelInput id="f" x="50" y="40" width="200" height="20" text="abcdef">)") +
                             "<Label id=\"label\" section=\"test\" " + placement.label + "/></LabelInput>");
        SmartPtr<LabelInput> f(dynamic_cast<LabelInput*>(Kb2::ObjectFactory::get()->create("LabelInput", node.get())));
        ASSERT_TRUE(f);
        SmartPtr<Kb2::Image> picture(new Kb2::Image(nullptr, 1, 1));
        // A caret image is needed for the caret sprite to exist, and that sprite supplies the
        // boundaries.
        f->setCursorImage(picture.get());
        f->setFocus(true);
        std::vector<float> boundaries;
        play(*f, "HOME");
        for (int32_t i = 0; i <= 6; ++i) {
            // The caret sprite is a child of the field, so its x is relative to the field's left
            // edge at 50.
            boundaries.push_back(50.0f + f->cursorSprite()->x());
            play(*f, "R");
        }
        // Pressed across the text and a little beyond, inside the field.
        for (float x = std::max(50.0f, boundaries.front() - 4.0f); x <= boundaries.back() + 4.0f; x += 1.0f) {
            mouse(*f, 'd', x, 45);
            mouse(*f, 'u', x, 45);
            const float chosen = std::fabs(x - boundaries[static_cast<size_t>(f->caret())]);
            for (float boundary : boundaries)
                ASSERT_LE(chosen, std::fabs(x - boundary)) << "pressed at " << x << ", caret " << f->caret();
        }
    }
}

TEST_F(FieldFixture, TheCaretFollowsTheTextAndTheFocus)
{
    // cursorx and cursory shift the caret sprite, and the on and off durations give it a single
    // blink modifier.
    SmartPtr<LabelInput> f = field("abcd", "cursorx=\"-1\" cursory=\"2\" durationon=\"300\" durationoff=\"200\"");
    SmartPtr<Kb2::Image> picture(new Kb2::Image(nullptr, 1, 1));
    f->setCursorImage(picture.get());
    Kb2::Sprite* caret = f->cursorSprite();
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->parent(), f.get());
    ASSERT_NE(f->cursorBlink(), nullptr);
    EXPECT_EQ(caret->modifiers().size(), 1);
    EXPECT_TRUE(caret->isVisible());
    // After End and Left, the caret is at index 3: 3 × 10 px, plus the x offset of -1, makes 29.
    play(*f, "END L");
    EXPECT_EQ(caret->x(), 30.0f - 1.0f);
    EXPECT_EQ(caret->y(), 2.0f);
    // Losing focus hides the caret and suspends its blinking; clearing the image removes the
    // sprite.
    f->setFocus(false);
    EXPECT_FALSE(caret->isVisible());
    EXPECT_TRUE(caret->isSuspended());
    f->setCursorImage(nullptr);
    EXPECT_EQ(f->cursorSprite(), nullptr);

    // Without a label nothing can be typed, and nothing breaks.
    auto bare = describe(R"(<LabelInput id="b" text="x"/>)");
    // Built directly with no Label child, the field still consumes typed characters, and the paste
    // and editing keys run without a label to edit.
    SmartPtr<LabelInput> lonely(new LabelInput(bare.get()));
    lonely->setFocus(true);
    EXPECT_TRUE(typed(*lonely, 'a'));
    play(*lonely, "C+V HOME BS DEL");
    EXPECT_EQ(lonely->label(), nullptr);
}
