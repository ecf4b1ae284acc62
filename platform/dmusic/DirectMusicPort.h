// An output port: the software synthesizer, made when the port is activated.
#pragma once

#include "platform/dmusic/DirectMusicSynth.h"
#include "platform/dmusic/dmusic.h"

#include <atomic>

// Reference-counted COM object whose count starts at 1 for its creator; the private destructor
// leaves deletion to Release.
class DirectMusicPort final : public IDirectMusicPort {
public:
    static void Describe(DMUS_PORTCAPS* caps);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Activate(BOOL active) override;
    HRESULT GetCaps(DMUS_PORTCAPS* caps) override;

    DirectMusicSynth* Synth() const { return synth; }

private:
    ~DirectMusicPort();

    std::atomic<ULONG> references{1};
    // Stays null until a synthesizer is made; Synth() hands out the raw pointer without a
    // reference.
    DirectMusicSynth* synth = nullptr;
};
