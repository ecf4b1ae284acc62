// What the mixer calls need of a sound system: its cards and, per card,
// the CD and synthesizer lines' volume range and value.
#pragma once

#include <string>

class MixerBackend {
public:
    enum Line { CompactDisc = 0, Synthesizer = 1 };

    virtual ~MixerBackend() = default;
    virtual int cardCount() = 0;
    virtual std::string cardName(int card) = 0;
    // False when the card has no such line with a playback volume.
    virtual bool volume(int card, Line line, long& minimum, long& maximum, long& value) = 0;
    virtual bool setVolume(int card, Line line, long value) = 0;
};
