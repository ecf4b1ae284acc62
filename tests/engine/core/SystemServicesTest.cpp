/*
 * Exercises the Windows-facing system services through hooks in the platform layer: key mapping
 * and key-state queries, clipboard text, message boxes, debug output and the platform name. The
 * key-state, message-box and debug-output tests each install a replacement with a context pointer,
 * keep the previous one, and reinstall it at the end. The clipboard test calls the platform
 * clipboard functions directly to plant 8-bit text.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/SystemServices.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

TEST(SystemServices, VirtualKeysToEngineCodes)
{
    struct Case {
        uint32_t vk;
        int32_t code;
    };
    const Case cases[] = {
        {65, 0}, {48, 0}, {0, 0}, {8, 1}, {13, 5}, {190, 52}, {16, 6}, {160, 7}, {165, 14},
        {91, 27}, {92, 28}, {34, 24}, {33, 25}, {96, 33}, {105, 42}, {108, 45},
        {112, 53}, {135, 76}, {144, 31}, {255, 0},
    };
    // Key values that have no engine code, including 0 and 255, map to 0.
    for (const Case& c : cases)
        EXPECT_EQ(Kb2::virtualKeyToKeyCode(c.vk), c.code) << c.vk;
}

TEST(SystemServices, KeyDownAsksTheMappedKey)
{
    // The variable is static so the capture-less lambda, which has to convert to a plain function
    // pointer, can write to it.
    static int asked;
    auto previous = Kb2SetKeyStateProvider([](int vk, void*) -> SHORT {
        asked = vk;
        // Only key 91 gets a reply with the high bit set, and isKeyDown reports that as 1.
        return vk == 91 ? static_cast<SHORT>(0xFF80) : 0;
    }, nullptr);
    // Engine codes 26 and 27 both query key 91, so both report down. Code 28 queries 92, and code
    // 53 queries 112.
    EXPECT_EQ(Kb2::isKeyDown(26), 1);
    EXPECT_EQ(asked, 91);
    EXPECT_EQ(Kb2::isKeyDown(27), 1);
    EXPECT_EQ(Kb2::isKeyDown(28), 0);
    EXPECT_EQ(asked, 92);
    EXPECT_EQ(Kb2::isKeyDown(53), 0);
    EXPECT_EQ(asked, 112);
    asked = -1;
    EXPECT_EQ(Kb2::isKeyDown(77), 0);
    EXPECT_EQ(Kb2::isKeyDown(-1), 0);
    EXPECT_EQ(asked, -1); // out of range: not asked at all
    Kb2SetKeyStateProvider(previous, nullptr);
}

TEST(SystemServices, ClipboardText)
{
    // The clipboard must be empty when the test starts.
    EXPECT_EQ(Kb2::getClipboardText().bytes(), "");
    Kb2::setClipboardText(Kb2::UTF8String("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"));
    EXPECT_EQ(Kb2::getClipboardText().bytes(), "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC");

    // Text only in the 8-bit format is converted.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard is emptied first, so the 8-bit entry set below is the only one present.
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    // Six bytes copy "ansi!" together with its terminating zero.
    std::char_traits<char>::copy(static_cast<char*>(GlobalLock(block)), "ansi!", 6);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    EXPECT_EQ(Kb2::getClipboardText().bytes(), "ansi!");
}

namespace {

// Records what the message-box hook received and holds the button id the hook returns; the default
// answer is IDOK.
struct Box {
    std::string text, caption;
    UINT type = 0;
    int answer = IDOK;
};

// Hook body: stores text, caption and style in the Box passed as context, then returns its planned
// answer.
int answerBox(const char* text, const char* caption, UINT type, void* context)
{
    auto* box = static_cast<Box*>(context);
    box->text = text;
    box->caption = caption;
    box->type = type;
    return box->answer;
}

} // namespace

TEST(SystemServices, MessageBoxStyleAndResults)
{
    Box box;
    auto previous = Kb2SetMessageBoxHook(answerBox, &box);
    EXPECT_EQ(Kb2::showMessageBox("Type not found: Sprit", ""), 0);
    EXPECT_EQ(box.text, "Type not found: Sprit");
    EXPECT_EQ(box.caption, "");
    // The style value passed to the hook is fixed and is compared as a whole.
    EXPECT_EQ(box.type, 0x50030u);
    // OK maps to 0, Yes to 2 and No to 3; both Cancel and Abort map to 1.
    const std::pair<int, int> results[] = {{IDOK, 0}, {IDYES, 2}, {IDNO, 3}, {IDCANCEL, 1}, {IDABORT, 1}};
    for (auto r : results) {
        box.answer = r.first;
        EXPECT_EQ(Kb2::showMessageBox("t", "c"), r.second);
    }
    Kb2SetMessageBoxHook(previous, nullptr);
}

TEST(SystemServices, DebugOutputAndPlatformName)
{
    std::string seen;
    int calls = 0;
    // A capture-less lambda cannot reach the locals, so their addresses travel through the context
    // pointer.
    struct Sink {
        std::string* seen;
        int* calls;
    } sink{&seen, &calls};
    auto previous = Kb2SetDebugOutputHook([](const char* text, void* context) {
        auto* s = static_cast<Sink*>(context);
        *s->seen += text;
        ++*s->calls;
    }, &sink);
    Kb2::debugOutput("Loader", "missing file");
    // A titled message arrives as three hook calls, which together read title, newline, tab, text.
    EXPECT_EQ(seen, "Loader\n\tmissing file");
    EXPECT_EQ(calls, 3);
    seen.clear();
    Kb2::debugOutput("", "plain");
    // With an empty title, only the text is sent.
    EXPECT_EQ(seen, "plain");
    seen.clear();
    Kb2::debugPrintf("%s=%d", "x", 5);
    EXPECT_EQ(seen, "x=5");
    seen.clear();
    Kb2::debugPrintf("%s", std::string(2000, 'y').c_str());
    // Formatted output is cut to 1023 characters.
    EXPECT_EQ(seen, std::string(1023, 'y'));
    // A line cut short keeps its end, so the next one does not run on
    // from it (a long path in "The file '...' could not be found.").
    seen.clear();
    Kb2::debugPrintf("%s\n", std::string(2000, 'y').c_str());
    // With a trailing newline, 1022 characters plus the newline fit within the same limit.
    EXPECT_EQ(seen, std::string(1022, 'y') + "\n");
    Kb2SetDebugOutputHook(previous, nullptr);

    EXPECT_STREQ(Kb2::getPlatformName(), "WIN");
}
