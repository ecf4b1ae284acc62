/*
 * Converts between UTF-8, the system code page and wide text through the Windows conversion calls;
 * ansiToUtf8 goes through wide text on its way to UTF-8. Each conversion passes the terminator
 * along and reads the result as zero-terminated, so text stops at its first zero, and a failed
 * conversion gives empty text.
 */
#include "engine/core/WideText.h"

#include <vector>

#include "platform/kernel32/kernel32.h"

namespace Kb2 {

namespace {

std::wstring toWide(UINT codePage, const std::string& text)
{
    // The bytes and their terminator, into four wide units per byte.
    int length = static_cast<int>(text.size()) + 1;
    std::vector<wchar_t> buffer(static_cast<size_t>(length) * 4, 0);
    int written = MultiByteToWideChar(codePage, 0, text.c_str(), length, buffer.data(),
                                      static_cast<int>(buffer.size()));
    if (written <= 0)
        return std::wstring();
    return std::wstring(buffer.data()); // up to the first zero unit
}

} // namespace

std::wstring utf8ToWide(const std::string& text)
{
    return toWide(CP_UTF8, text);
}

UTF8String wideToUtf8(const std::wstring& text)
{
    int length = static_cast<int>(text.size()) + 1;
    // Four bytes per wide unit covers the longest UTF-8 form a unit or surrogate pair can produce.
    std::vector<char> buffer(static_cast<size_t>(length) * 4, 0);
    int written = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, buffer.data(),
                                      static_cast<int>(buffer.size()), nullptr, nullptr);
    if (written <= 0)
        return UTF8String();
    return UTF8String(buffer.data());
}

UTF8String ansiToUtf8(const std::string& text)
{
    return wideToUtf8(toWide(CP_ACP, text));
}

} // namespace Kb2
