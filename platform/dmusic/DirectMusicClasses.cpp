// The identifiers of the DirectMusic classes, interfaces and parameters
// (the layer's own values), the class registration and the test hooks.
#include "platform/dmusic/DirectMusicLoader.h"
#include "platform/dmusic/DirectMusicPerformance.h"
#include "platform/dmusic/DirectMusicSynth.h"
#include "platform/dmusic/dmusic.h"

#include <mutex>

// The identifiers share all fields except the last byte, n. Classes, interfaces and parameters
// each take their own range of n.
#define KB2_DMUSIC_GUID(n) {0x4b32444d, 0x7573, 0x6963, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, n}}

const CLSID CLSID_DirectMusicPerformance = KB2_DMUSIC_GUID(0x01);
const CLSID CLSID_DirectMusicLoader = KB2_DMUSIC_GUID(0x02);
const CLSID CLSID_DirectMusicSegment = KB2_DMUSIC_GUID(0x03);
const IID IID_IDirectMusicPerformance2 = KB2_DMUSIC_GUID(0x11);
const IID IID_IDirectMusicLoader = KB2_DMUSIC_GUID(0x12);
const IID IID_IDirectMusicSegment = KB2_DMUSIC_GUID(0x13);
const IID IID_IDirectMusic = KB2_DMUSIC_GUID(0x14);
const IID IID_IDirectMusicPort = KB2_DMUSIC_GUID(0x15);
const IID IID_IDirectMusicSegmentState = KB2_DMUSIC_GUID(0x16);
const GUID GUID_StandardMIDIFile = KB2_DMUSIC_GUID(0x21);
const GUID GUID_Download = KB2_DMUSIC_GUID(0x22);
const GUID GUID_Unload = KB2_DMUSIC_GUID(0x23);
const GUID GUID_PerfMasterVolume = KB2_DMUSIC_GUID(0x24);
const GUID GUID_NOTIFICATION_SEGMENT = KB2_DMUSIC_GUID(0x25);

// Registers the performance and loader factories under their class identifiers. call_once makes
// repeated or concurrent calls register them once.
void dmusicRegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Kb2RegisterClass(CLSID_DirectMusicPerformance, &DirectMusicPerformance::Create);
        Kb2RegisterClass(CLSID_DirectMusicLoader, &DirectMusicLoader::Create);
    });
}

// Fills frames of interleaved 16-bit samples from whichever synthesizer is active. It is false
// when none is active, the buffer is null, frames is zero or negative, or Render fails.
bool Kb2DirectMusicRender(int16_t* interleaved, int frames)
{
    DirectMusicSynth* synth = DirectMusicSynth::Active();
    return synth && interleaved && frames > 0 && synth->Render(interleaved, frames);
}

// False when no synthesizer is active; otherwise it is what that synthesizer reports.
bool Kb2DirectMusicHasDevice()
{
    DirectMusicSynth* synth = DirectMusicSynth::Active();
    return synth && synth->HasDevice();
}
