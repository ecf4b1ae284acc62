/*
 * Builds key strokes and matches them on the extra word and the lower-cased text bytes, so the raw
 * code never decides a match.
 */
#include "engine/core/KeyStroke.h"

#include "engine/core/CaseMapping.h"

namespace Kb2 {

KeyStroke::KeyStroke(int32_t keyCode, uint32_t extra)
    : m_keyCode(keyCode), m_text(toLowerCase(static_cast<uint32_t>(keyCode))), m_extra(extra)
{
}

bool KeyStroke::matches(const KeyStroke& other) const
{
    return m_extra == other.m_extra && m_text.bytes() == other.m_text.bytes();
}

} // namespace Kb2
