#include "platform/user32/MessageBoxLayout.h"

#include <algorithm>
#include <cstddef>

namespace kb2layer {

namespace {

bool startsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u;
}

size_t charactersIn(const std::string& text)
{
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
}

// The byte offset after the first `count` characters of the text.
size_t offsetAfter(const std::string& text, size_t count)
{
    size_t offset = 0;
    for (size_t seen = 0; offset < text.size(); ++offset) {
        if (startsCharacter(text[offset]) && seen++ == count)
            break;
    }
    return offset;
}

// How many characters of a word longer than `room` go on the line: up to
// and with its last "/" or "\" that fits, else `room`.
size_t cutOf(const std::string& word, size_t room)
{
    size_t cut = 0;
    size_t count = 0;
    for (char byte : word) {
        if (!startsCharacter(byte))
            continue;
        if (++count > room)
            break;
        if (byte == '/' || byte == '\\')
            cut = count;
    }
    return cut > 0 ? cut : room;
}

void wrapLine(const std::string& line, size_t columns, std::string& out)
{
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return;
    const std::string indent = first * 2 <= columns ? line.substr(0, first) : std::string();
    std::string current = indent;
    size_t used = indent.size();
    bool holdsWord = false;
    size_t at = first;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(line.find(' ', start), line.size());
        const std::string spaces = line.substr(at, start - at);
        std::string word = line.substr(start, end - start);
        size_t length = charactersIn(word);
        at = end;
        if (holdsWord && used + spaces.size() + length <= columns) {
            current += spaces + word;
            used += spaces.size() + length;
            continue;
        }
        if (holdsWord && length > columns - indent.size() && used + spaces.size() < columns) {
            // It is cut wherever it begins: it fills this line first.
            current += spaces;
            used += spaces.size();
        } else if (holdsWord) {
            out += current + "\n";
            current = indent;
            used = indent.size();
        }
        while (length > columns - used) {
            const size_t cut = cutOf(word, columns - used);
            const size_t bytes = offsetAfter(word, cut);
            out += current + word.substr(0, bytes) + "\n";
            word.erase(0, bytes);
            length -= cut;
            current = indent;
            used = indent.size();
        }
        current += word;
        used += length;
        holdsWord = true;
    }
    out += current;
}

} // namespace

int messageBoxColumns(int screenWidth)
{
    const int width = screenWidth > 0 ? screenWidth : 800;
    return std::max(1, width * 5 / 8 / kMessageBoxCharWidth);
}

std::string wrapMessageBoxText(const std::string& text, int columns)
{
    const size_t width = static_cast<size_t>(std::max(columns, 1));
    std::string out;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        size_t lineEnd = end;
        if (!last && lineEnd > start && text[lineEnd - 1] == '\r')
            --lineEnd;
        wrapLine(text.substr(start, lineEnd - start), width, out);
        if (last)
            break;
        out += "\n";
        start = end + 1;
    }
    return out;
}

} // namespace kb2layer
