/*
 * Finds the deepest element nesting in XML text without building a tree. The scan jumps from one
 * "<" to the next, decides from the bytes after it what kind of markup starts there, and skips
 * comments, CDATA sections, declarations, processing instructions and tag bodies, stepping over
 * quoted values. Depth rises at each open tag that is not self-closing and falls at each closing
 * tag, and the scan returns as soon as the limit is passed.
 */
#include "engine/core/XmlNesting.h"

#include <cstring>

namespace Kb2 {

namespace {

bool startsWith(const std::string& text, std::size_t at, const char* prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

bool startsWithCaseless(const std::string& text, std::size_t at, const char* prefix)
{
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (at + i >= text.size())
            return false;
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The position after the end marker found from `from`, or the text's end.
std::size_t after(const std::string& text, std::size_t from, const char* marker)
{
    std::size_t found = text.find(marker, from);
    // A missing end marker moves the scan to the text's end, so nothing after an unclosed comment
    // or tag is counted.
    return found == std::string::npos ? text.size() : found + std::strlen(marker);
}

// The position after the ">" that ends a tag begun before `from`, stepping
// over quoted values; `selfClosing` tells whether "/" came right before it.
std::size_t afterTag(const std::string& text, std::size_t from, bool& selfClosing)
{
    selfClosing = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            // A ">" inside a quoted value does not end the tag; an unclosed quote ends the scan.
            std::size_t close = text.find(c, i + 1);
            if (close == std::string::npos)
                return text.size();
            i = close;
        } else if (c == '>') {
            // "<br/>" is self-closing, while in <a href="x/"> the "/" sits inside the quoted value
            // and the byte before ">" is the quote, so the tag opens an element.
            selfClosing = i > from && text[i - 1] == '/';
            return i + 1;
        }
    }
    return text.size();
}

bool startsElementName(unsigned char c)
{
    // As the parser reads UTF-8: any byte from 0x7F up may start a name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x7F;
}

} // namespace

int32_t xmlNestingDepth(const std::string& text, int32_t stopAbove)
{
    int32_t depth = 0;
    int32_t deepest = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find('<', i);
        if (open == std::string::npos)
            break;
        bool selfClosing = false;
        if (startsWith(text, open, "<!--")) {
            i = after(text, open + 4, "-->");
        } else if (startsWith(text, open, "<![CDATA[")) {
            i = after(text, open + 9, "]]>");
        } else if (startsWithCaseless(text, open, "<?xml")) {
            i = afterTag(text, open + 5, selfClosing);
        } else if (startsWith(text, open, "<!") || startsWith(text, open, "<?")) {
            i = after(text, open + 2, ">");
        } else if (startsWith(text, open, "</")) {
            // Stray closing tags never take the depth below 0, so they cannot hide nesting that
            // follows.
            if (depth > 0)
                --depth;
            i = after(text, open + 2, ">");
        } else if (open + 1 < text.size() && startsElementName(static_cast<unsigned char>(text[open + 1]))) {
            i = afterTag(text, open + 1, selfClosing);
            if (!selfClosing) {
                ++depth;
                if (depth > deepest) {
                    deepest = depth;
                    if (deepest > stopAbove)
                        return stopAbove + 1;
                }
            } else if (depth + 1 > deepest) {
                deepest = depth + 1;
                if (deepest > stopAbove)
                    return stopAbove + 1;
            }
        } else {
            // Anything else after "<" is read up to the next ">".
            i = after(text, open + 1, ">");
        }
    }
    return deepest;
}

} // namespace Kb2
