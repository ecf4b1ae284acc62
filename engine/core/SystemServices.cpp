#include "engine/core/SystemServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "engine/core/WideText.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

namespace Kb2 {

namespace {

// The virtual key of each engine code, by code.
const uint8_t kVirtualKeys[KEYCODE_COUNT] = {
    0,                                          // 0: no key
    8, 9, 45, 46, 13,                           // 1-5: Backspace, Tab, Insert, Delete, Return
    16, 160, 161, 17, 162, 163, 18, 164, 165,   // 6-14: Shift, Control, Alt (either, left, right)
    19, 27, 32, 35, 36,                         // 15-19: Pause, Escape, Space, End, Home
    37, 38, 39, 40,                             // 20-23: Left, Up, Right, Down
    34, 33,                                     // 24-25: Page Down, Page Up
    91, 91, 92, 93,                             // 26-29: left Windows (read only), left and right Windows, Applications
    20, 144, 145,                               // 30-32: Caps Lock, Num Lock, Scroll Lock
    96, 97, 98, 99, 100, 101, 102, 103, 104, 105, // 33-42: numeric pad 0-9
    106, 107, 108, 109, 110, 111,               // 43-48: numeric pad * + separator - . /
    187, 188, 189, 190,                         // 49-52: plus, comma, minus, full stop
    112, 113, 114, 115, 116, 117, 118, 119,     // 53-76: F1-F24
    120, 121, 122, 123, 124, 125, 126, 127,
    128, 129, 130, 131, 132, 133, 134, 135,
};

const size_t kDebugBufferSize = 1024;

} // namespace

int32_t virtualKeyToKeyCode(uint32_t virtualKey)
{
    if (virtualKey == 0)
        return KEYCODE_NONE;
    // From the right, so the left Windows key gives 27 and never 26.
    for (int32_t code = KEYCODE_COUNT - 1; code > 0; --code) {
        if (kVirtualKeys[code] == virtualKey)
            return code;
    }
    return KEYCODE_NONE;
}

int32_t isKeyDown(int32_t keyCode)
{
    if (keyCode < 0 || keyCode >= KEYCODE_COUNT)
        return 0;
    return (GetKeyState(kVirtualKeys[keyCode]) & 0x80) ? 1 : 0;
}

UTF8String getClipboardText()
{
    UINT formats[2] = {CF_UNICODETEXT, CF_TEXT};
    int format = GetPriorityClipboardFormat(formats, 2);
    if (format != static_cast<int>(CF_UNICODETEXT) && format != static_cast<int>(CF_TEXT))
        return UTF8String();
    // The game window owns the clipboard when it exists; none until then.
    if (!OpenClipboard(nullptr))
        return UTF8String();
    UTF8String text;
    HANDLE data = GetClipboardData(static_cast<UINT>(format));
    if (data) {
        const void* bytes = GlobalLock(data);
        if (bytes) {
            if (format == static_cast<int>(CF_UNICODETEXT))
                text = wideToUtf8(static_cast<const wchar_t*>(bytes));
            else
                text = ansiToUtf8(static_cast<const char*>(bytes));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void setClipboardText(const UTF8String& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    std::wstring wide = utf8ToWide(text.bytes());
    // Four bytes per byte of the text plus four: room for the wide form.
    SIZE_T size = static_cast<SIZE_T>(text.byteLength()) * 4 + 4;
    if (size < (wide.size() + 1) * sizeof(wchar_t))
        size = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block) {
        auto* out = static_cast<wchar_t*>(GlobalLock(block));
        std::wmemcpy(out, wide.c_str(), wide.size() + 1);
        GlobalUnlock(block);
        if (!SetClipboardData(CF_UNICODETEXT, block))
            GlobalFree(block);
    }
    CloseClipboard();
}

int showMessageBox(const std::string& text, const std::string& caption)
{
    int result = MessageBoxW(nullptr, utf8ToWide(text).c_str(), utf8ToWide(caption).c_str(),
                             MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST);
    switch (result) {
    case IDOK: return 0;
    case IDYES: return 2;
    case IDNO: return 3;
    default: return 1;
    }
}

void debugOutput(const std::string& context, const std::string& message)
{
    if (context.empty()) {
        OutputDebugStringA(message.c_str());
        return;
    }
    OutputDebugStringA(context.c_str());
    OutputDebugStringA("\n\t");
    OutputDebugStringA(message.c_str());
}

void debugPrintf(const char* format, ...)
{
    char buffer[kDebugBufferSize];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // A line cut short at the buffer's end still ends there, so that the
    // next line does not run on from it.
    if (length >= static_cast<int>(sizeof(buffer))) {
        std::string whole(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(&whole[0], whole.size(), format, again);
        if (whole[static_cast<size_t>(length) - 1] == '\n')
            buffer[sizeof(buffer) - 2] = '\n';
    }
    va_end(again);
    debugOutput(std::string(), buffer);
}

const char* getPlatformName()
{
    static const char kName[] = "WIN";
    return kName;
}

} // namespace Kb2
