// How the window layer lays out the text of a message box before the box is
// shown: wrapped to a part of the screen's width, as the system does, since
// SDL2's own box (on X11) takes the width of the longest line, however long.
#pragma once

#include <string>

namespace kb2layer {

// The width, in pixels, that the layer reckons for a character of a box's
// text. The box draws with a font the X server picks (a 12-point one; at
// 100 dpi, 17 pixels high), whose measures the layer cannot ask for: in
// messages with long paths its characters average about 8.5 pixels; 9
// leaves room.
constexpr int kMessageBoxCharWidth = 9;

// How many characters a line of a box's text holds on a screen of that
// width: 5/8 of it, as the system wraps a box's text. A width below 1 (the
// screen could not be asked) counts as 800.
int messageBoxColumns(int screenWidth);

// The text with each of its lines (ends: "\n", or "\r\n", which becomes
// "\n") wrapped at spaces to lines of at most `columns` characters (UTF-8
// code points). A line's leading spaces, when they take at most half a
// line, begin each of its wrapped lines (else they are dropped). A word
// longer than a line fills the line it begins on and is cut after its last
// "/" or "\" that fits (a path), else where the line is full. No word
// stands alone on a wrapped line's last line: the word before it comes down
// to it when both fit there and a word stays above (not where a word was
// cut). Spaces at a break are dropped; none of the other characters is.
std::string wrapMessageBoxText(const std::string& text, int columns);

} // namespace kb2layer
