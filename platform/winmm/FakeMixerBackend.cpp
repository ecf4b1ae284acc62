/*
 * Keeps the mixer lines of fake cards in memory in place of a sound system. Each card has a CD
 * line and a synthesizer line, and a line whose minimum is above its maximum counts as missing.
 */
#include "platform/winmm/FakeMixerBackend.h"

Kb2FakeMixerLine* FakeMixerBackend::find(int card, Line line)
{
    if (card < 0 || card >= (int)m_cards.size())
        return nullptr;
    Kb2FakeMixerLine* found = line == CompactDisc ? &m_cards[(size_t)card].cd : &m_cards[(size_t)card].synthesizer;
    return found->minimum <= found->maximum ? found : nullptr;
}

bool FakeMixerBackend::volume(int card, Line line, long& minimum, long& maximum, long& value)
{
    const Kb2FakeMixerLine* found = find(card, line);
    if (!found)
        return false;
    minimum = found->minimum;
    maximum = found->maximum;
    value = found->value;
    return true;
}

bool FakeMixerBackend::setVolume(int card, Line line, long value)
{
    Kb2FakeMixerLine* found = find(card, line);
    // A value outside the line's range is refused, and the stored value stays as it was.
    if (!found || value < found->minimum || value > found->maximum)
        return false;
    found->value = value;
    return true;
}

bool FakeMixerBackend::read(int card, Kb2FakeMixerCard& out) const
{
    if (card < 0 || card >= (int)m_cards.size())
        return false;
    out = m_cards[(size_t)card];
    return true;
}
