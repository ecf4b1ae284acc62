// Conversion between 8-bit text (UTF-8; the system code page is UTF-8 too)
// and wide text (UTF-32).
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/kernel32.h"

namespace {

// Accepts the UTF-8, system and OEM code page numbers alike; both conversions below treat each of
// them as UTF-8.
bool supportedCodePage(UINT codePage)
{
    return codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_OEMCP;
}

} // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                               LPWSTR wide, int wideLength)
{
    // A zero output length with a null buffer is allowed, because that combination is the size
    // query handled further down.
    if (!supportedCodePage(codePage) || !multiByte || multiByteLength < -1 || wideLength < 0 ||
        (wideLength > 0 && !wide)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is counted, so "ab" gives length 3 and the result includes a wide 0.
    size_t length = multiByteLength == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteLength);
    // An explicit length of 0 is rejected rather than giving an empty result.
    if (length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool valid = true;
    std::u32string decoded = kb2layer::decodeUtf8(multiByte, length, &valid);
    // Without MB_ERR_INVALID_CHARS, ill-formed input is still converted and returned.
    if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Size query: the needed count of wide units is returned and nothing is written.
    if (wideLength == 0)
        return static_cast<int>(decoded.size());
    // All or nothing: when the buffer is too small, no unit is written.
    if (decoded.size() > static_cast<size_t>(wideLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // wchar_t is 32 bits here, so each decoded code point fits one unit.
    for (size_t i = 0; i < decoded.size(); ++i)
        wide[i] = static_cast<wchar_t>(decoded[i]);
    return static_cast<int>(decoded.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideLength, LPSTR multiByte,
                               int multiByteLength, LPCSTR, LPBOOL usedDefaultChar)
{
    if (!supportedCodePage(codePage) || !wide || wideLength < -1 || multiByteLength < 0 ||
        (multiByteLength > 0 && !multiByte)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // As above, -1 includes the terminator, so it is encoded as a 0 byte too.
    size_t length = wideLength == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideLength);
    if (length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Set unconditionally, since this code never substitutes a default character.
    if (usedDefaultChar)
        *usedDefaultChar = FALSE;
    std::string out;
    out.reserve(length);
    // Each wide unit is encoded on its own; L"é" with -1 has length 2, and U+00E9 takes 2 bytes
    // plus 1 for the terminator, giving 3.
    for (size_t i = 0; i < length; ++i)
        kb2layer::appendUtf8(out, static_cast<char32_t>(wide[i]));
    // Size query: the needed byte count is returned and nothing is written.
    if (multiByteLength == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(multiByteLength)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // No terminator is added; with an explicit length that lacks one, the output is not
    // NUL-terminated.
    std::memcpy(multiByte, out.data(), out.size());
    return static_cast<int>(out.size());
}
