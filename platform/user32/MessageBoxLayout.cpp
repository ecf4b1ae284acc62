#include "platform/user32/MessageBoxLayout.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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

// One wrapped line of a paragraph: its text (indent first), and the spaces
// dropped at the break after it ("" when a long word was cut there, or at
// the paragraph's end).
struct WrappedLine {
    std::string text;
    std::string spacesAfter;
};

// A paragraph of more than one line whose last line would hold a single
// word takes the word before it down from the line above, when the two fit
// on a line and that line keeps a word: no word stands alone at the end.
void keepLastWordCompany(std::vector<WrappedLine>& lines, const std::string& indent, size_t columns)
{
    if (lines.size() < 2)
        return;
    WrappedLine& above = lines[lines.size() - 2];
    const std::string last = lines.back().text.substr(indent.size());
    // A cut word's end, or a last line of more than one word, stays.
    if (above.spacesAfter.empty() || last.find(' ') != std::string::npos)
        return;
    const size_t wordEnd = above.text.find_last_not_of(' ') + 1;
    const size_t spaceBefore = above.text.rfind(' ', wordEnd - 1);
    if (spaceBefore == std::string::npos || spaceBefore < indent.size())
        return;
    const size_t keptEnd = above.text.find_last_not_of(' ', spaceBefore);
    if (keptEnd == std::string::npos || keptEnd < indent.size())
        return;
    const std::string moved = above.text.substr(spaceBefore + 1, wordEnd - spaceBefore - 1);
    const std::string joined = indent + moved + above.spacesAfter + last;
    if (charactersIn(joined) > columns)
        return;
    above.spacesAfter = above.text.substr(keptEnd + 1, spaceBefore + 1 - keptEnd - 1);
    above.text.erase(keptEnd + 1);
    lines.back().text = joined;
}

void wrapLine(const std::string& line, size_t columns, std::string& out)
{
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return;
    const std::string indent = first * 2 <= columns ? line.substr(0, first) : std::string();
    std::vector<WrappedLine> lines;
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
            lines.push_back({current, spaces});
            current = indent;
            used = indent.size();
        }
        while (length > columns - used) {
            const size_t cut = cutOf(word, columns - used);
            const size_t bytes = offsetAfter(word, cut);
            lines.push_back({current + word.substr(0, bytes), std::string()});
            word.erase(0, bytes);
            length -= cut;
            current = indent;
            used = indent.size();
        }
        current += word;
        used += length;
        holdsWord = true;
    }
    lines.push_back({current, std::string()});
    keepLastWordCompany(lines, indent, columns);
    for (size_t i = 0; i < lines.size(); ++i)
        out += lines[i].text + (i + 1 < lines.size() ? "\n" : "");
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
