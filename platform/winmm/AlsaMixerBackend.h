// The mixer lines of ALSA's cards: the "CD" and "Synth" simple elements.
#pragma once

#include "platform/winmm/MixerBackend.h"

class AlsaMixerBackend : public MixerBackend {
public:
    int cardCount() override;
    std::string cardName(int card) override;
    bool volume(int card, Line line, long& minimum, long& maximum, long& value) override;
    bool setVolume(int card, Line line, long value) override;

private:
    // The card numbers ALSA gives, in order.
    bool cardNumber(int card, int& number);
};
