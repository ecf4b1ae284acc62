// How deeply the elements of XML text nest, found by a scan of its own
// before any parser sees the text. The XML parser and the property reader
// recurse once per level, so text nested past a limit is refused up front.
#pragma once

#include <cstdint>
#include <string>

namespace Kb2 {

// The deepest level of element nesting in the text (0 for none), or
// stopAbove + 1 as soon as it is found to be deeper than stopAbove. The scan
// reads tags the way the parser does (comments, CDATA sections, processing
// instructions, declarations and quoted attribute values hold no elements);
// where the two could disagree on broken text it counts the deeper level.
int32_t xmlNestingDepth(const std::string& text, int32_t stopAbove);

} // namespace Kb2
