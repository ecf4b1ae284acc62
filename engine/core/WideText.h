// Conversion between the engine's UTF-8 text and the wide text of the
// system calls.
#pragma once

#include <string>

#include "engine/core/UTF8String.h"

namespace Kb2 {

// Ends at the first zero unit.
std::wstring utf8ToWide(const std::string& text);
UTF8String wideToUtf8(const std::wstring& text);
// Text in the system code page, through wide text.
UTF8String ansiToUtf8(const std::string& text);

} // namespace Kb2
