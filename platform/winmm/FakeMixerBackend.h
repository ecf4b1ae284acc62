// The fake mixer tests install: cards held in memory.
#pragma once

#include "platform/winmm/Mixer.h"
#include "platform/winmm/MixerBackend.h"

#include <vector>

// Mixer backend whose cards are values held in m_cards, so the mixer calls read and write them
// instead of ALSA; Mixer.cpp swaps it in under its lock.
class FakeMixerBackend : public MixerBackend {
public:
    // m_cards is a vector member, so the cards are copied here and the caller's array can go away.
    explicit FakeMixerBackend(const std::vector<Kb2FakeMixerCard>& cards) : m_cards(cards) {}
    int cardCount() override { return (int)m_cards.size(); }
    std::string cardName(int card) override { return "Fake card " + std::to_string(card); }
    bool volume(int card, Line line, long& minimum, long& maximum, long& value) override;
    bool setVolume(int card, Line line, long value) override;
    bool read(int card, Kb2FakeMixerCard& out) const;

private:
    Kb2FakeMixerLine* find(int card, Line line);

    // Indexed by card number; cardCount is its size.
    std::vector<Kb2FakeMixerCard> m_cards;
};
