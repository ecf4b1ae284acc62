// The engine's own terms for a few system services: key codes, the
// clipboard, a message box for errors the user must see, debug output and
// the platform name.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/UTF8String.h"

namespace Kb2 {

// Engine key codes: 0 is no key; 1 to 76 as in the table of the .cpp file.
enum { KEYCODE_NONE = 0, KEYCODE_COUNT = 77 };

// The engine code of a virtual key; 0 for keys the engine does not name
// (letters and digits included). Code 26 is never produced.
int32_t virtualKeyToKeyCode(uint32_t virtualKey);
// 1 while the key of an engine code is held, else 0 (also for codes outside
// 0 to 76). Codes 26 and 27 both read the left Windows key.
int32_t isKeyDown(int32_t keyCode);

// Text on the clipboard (wide text preferred, else text in the system code
// page); empty when there is none or the clipboard cannot be opened.
UTF8String getClipboardText();
void setClipboardText(const UTF8String& text);

// A modal box with an OK button and an exclamation icon, in the foreground
// and top-most. Returns 0 for OK, 2 for Yes, 3 for No and 1 otherwise.
int showMessageBox(const std::string& text, const std::string& caption);

// Diagnostic output to the debugger stream: with a context, the context,
// a line break and a tab, then the message.
void debugOutput(const std::string& context, const std::string& message);
// printf-style into 1024 bytes (longer output is cut), then debugOutput
// without context. The format must be the program's own text.
void debugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "WIN": the prefix of platform-specific text keys.
const char* getPlatformName();

} // namespace Kb2
