// The mixer calls over the current backend: ALSA, or the fake one tests
// install.
#include "platform/winmm/Mixer.h"

#include "platform/winmm/AlsaMixerBackend.h"
#include "platform/winmm/FakeMixerBackend.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>

// A handle holds only the card index given to mixerOpen; it stays in Handles() until mixerClose
// deletes it.
struct HMIXER__ {
    int card;
};

namespace {

constexpr DWORD kControlBase = 0x100;

// Guards the backend pointer and the handle set; every entry point takes it before calling
// Backend(), so installing or removing the fake cannot swap the backend in the middle of a call.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<MixerBackend>& Backend()
{
    // ALSA by default; Kb2FakeMixerInstall and Kb2FakeMixerRemove replace it.
    static std::unique_ptr<MixerBackend> backend(new AlsaMixerBackend);
    return backend;
}

std::set<HMIXER>& Handles()
{
    // Looked up before any handle is dereferenced, so a closed or foreign pointer is refused
    // rather than read.
    static std::set<HMIXER> handles;
    return handles;
}

// The card a mixer object names: an open handle, or a device index.
bool CardOf(HMIXEROBJ object, DWORD flags, int& card)
{
    // With MIXER_OBJECTF_HMIXER the object must be a live handle; without it, the pointer value
    // itself is the device index, checked against cardCount.
    if (flags & MIXER_OBJECTF_HMIXER) {
        HMIXER mixer = (HMIXER)object;
        if (!Handles().count(mixer))
            return false;
        card = mixer->card;
        return true;
    }
    card = (int)(uintptr_t)object;
    return card >= 0 && card < Backend()->cardCount();
}

// Line and control identifiers: card * 2 + line, the control above the
// base.
bool Decode(DWORD id, int& card, MixerBackend::Line& line)
{
    // Example: id 5 gives card 2 and line value 1. id is unsigned, so id / 2 is never negative and
    // only the upper bound needs checking.
    card = (int)(id / 2);
    line = (MixerBackend::Line)(id % 2);
    return card < Backend()->cardCount();
}

}  // namespace

UINT WINAPI mixerGetNumDevs()
{
    std::lock_guard<std::mutex> guard(Lock());
    return (UINT)Backend()->cardCount();
}

MMRESULT WINAPI mixerOpen(LPHMIXER mixer, UINT deviceId, DWORD_PTR, DWORD_PTR, DWORD flags)
{
    if (!mixer)
        return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    // Only MIXER_OBJECTF_MIXER is accepted; *mixer was nulled first, so every failure leaves it
    // null. The callback and instance arguments are ignored.
    if (flags != MIXER_OBJECTF_MIXER)
        return MMSYSERR_INVALFLAG;
    std::lock_guard<std::mutex> guard(Lock());
    if ((int)deviceId < 0 || (int)deviceId >= Backend()->cardCount())
        return MMSYSERR_BADDEVICEID;
    HMIXER made = new HMIXER__{(int)deviceId};
    Handles().insert(made);
    *mixer = made;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerClose(HMIXER mixer)
{
    std::lock_guard<std::mutex> guard(Lock());
    // A second close of the same handle no longer finds it and returns MMSYSERR_INVALHANDLE
    // without deleting again.
    if (!Handles().erase(mixer))
        return MMSYSERR_INVALHANDLE;
    delete mixer;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineInfoA(HMIXEROBJ object, LPMIXERLINEA line, DWORD flags)
{
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    // The query kind sits in the low four bits; the upper bits carry MIXER_OBJECTF_HMIXER for
    // CardOf.
    if ((flags & 0xF) != MIXER_GETLINEINFOF_COMPONENTTYPE)
        return MMSYSERR_NOTSUPPORTED;
    std::lock_guard<std::mutex> guard(Lock());
    int card = 0;
    if (!CardOf(object, flags, card))
        return MMSYSERR_INVALHANDLE;
    MixerBackend::Line which;
    if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC)
        which = MixerBackend::CompactDisc;
    else if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER)
        which = MixerBackend::Synthesizer;
    else
        return MIXERR_INVALLINE;
    long minimum = 0;
    long maximum = 0;
    long value = 0;
    if (!Backend()->volume(card, which, minimum, maximum, value))
        return MIXERR_INVALLINE;
    const DWORD size = line->cbStruct;
    const DWORD type = line->dwComponentType;
    // Clears the whole structure, then restores the two fields the caller passed in; line ids are
    // card * 2 + line, which Decode takes apart later.
    memset(line, 0, sizeof(MIXERLINEA));
    line->cbStruct = size;
    line->dwComponentType = type;
    line->dwLineID = (DWORD)card * 2 + which;
    line->dwSource = which;
    line->cChannels = 2;
    line->cControls = 1;
    const char* name = which == MixerBackend::CompactDisc ? "CD" : "Synth";
    // Copying at most size - 1 characters leaves the last byte zero from the memset.
    strncpy(line->szShortName, name, MIXER_SHORT_NAME_CHARS - 1);
    strncpy(line->szName, name, MIXER_LONG_NAME_CHARS - 1);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineControlsA(HMIXEROBJ object, LPMIXERLINECONTROLSA controls, DWORD flags)
{
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA) || !controls->pamxctrl
        || controls->cbmxctrl < sizeof(MIXERCONTROLA) || controls->cControls < 1)
        return MMSYSERR_INVALPARAM;
    if ((flags & 0xF) != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_NOTSUPPORTED;
    std::lock_guard<std::mutex> guard(Lock());
    int card = 0;
    if (!CardOf(object, flags, card))
        return MMSYSERR_INVALHANDLE;
    int lineCard = 0;
    MixerBackend::Line line;
    // The line id must name the same card as the object, so a line from one card cannot be queried
    // through another card's handle.
    if (!Decode(controls->dwLineID, lineCard, line) || lineCard != card)
        return MIXERR_INVALLINE;
    if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME)
        return MIXERR_INVALCONTROL;
    long minimum = 0;
    long maximum = 0;
    long value = 0;
    if (!Backend()->volume(card, line, minimum, maximum, value))
        return MIXERR_INVALLINE;
    MIXERCONTROLA* control = controls->pamxctrl;
    memset(control, 0, sizeof(MIXERCONTROLA));
    control->cbStruct = sizeof(MIXERCONTROLA);
    // Fills only the first control structure, whatever cControls says; the bounds are the
    // backend's range cast to DWORD.
    control->dwControlID = kControlBase + controls->dwLineID;
    control->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    control->Bounds.dwMinimum = (DWORD)minimum;
    control->Bounds.dwMaximum = (DWORD)maximum;
    strncpy(control->szShortName, "Volume", MIXER_SHORT_NAME_CHARS - 1);
    strncpy(control->szName, "Volume", MIXER_LONG_NAME_CHARS - 1);
    return MMSYSERR_NOERROR;
}

namespace {

// Shared by get and set: the control id minus kControlBase is decoded like a line id, and only the
// first MIXERCONTROLDETAILS_UNSIGNED is read or written, whatever cChannels holds.
MMRESULT Details(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags, bool set)
{
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails
        || details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || details->cChannels < 1)
        return MMSYSERR_INVALPARAM;
    if ((flags & 0xF) != MIXER_GETCONTROLDETAILSF_VALUE)
        return MMSYSERR_NOTSUPPORTED;
    std::lock_guard<std::mutex> guard(Lock());
    int card = 0;
    if (!CardOf(object, flags, card))
        return MMSYSERR_INVALHANDLE;
    int controlCard = 0;
    MixerBackend::Line line;
    if (details->dwControlID < kControlBase || !Decode(details->dwControlID - kControlBase, controlCard, line)
        || controlCard != card)
        return MIXERR_INVALCONTROL;
    MIXERCONTROLDETAILS_UNSIGNED* value = (MIXERCONTROLDETAILS_UNSIGNED*)details->paDetails;
    if (set)
        return Backend()->setVolume(card, line, (long)value->dwValue) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
    long minimum = 0;
    long maximum = 0;
    long current = 0;
    if (!Backend()->volume(card, line, minimum, maximum, current))
        return MIXERR_INVALCONTROL;
    value->dwValue = (DWORD)current;
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT WINAPI mixerGetControlDetailsA(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags)
{
    return Details(object, details, flags, false);
}

MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags)
{
    return Details(object, details, flags, true);
}

void Kb2FakeMixerInstall(const Kb2FakeMixerCard* cards, int count)
{
    std::lock_guard<std::mutex> guard(Lock());
    // A negative count installs no cards; the cards are copied into a vector, and reset destroys
    // the old backend under the lock.
    Backend().reset(new FakeMixerBackend(std::vector<Kb2FakeMixerCard>(cards, cards + (count > 0 ? count : 0))));
}

void Kb2FakeMixerRemove()
{
    std::lock_guard<std::mutex> guard(Lock());
    // A fresh ALSA backend replaces the fake, and the fake's values are lost.
    Backend().reset(new AlsaMixerBackend);
}

bool Kb2FakeMixerRead(int card, Kb2FakeMixerCard* out)
{
    std::lock_guard<std::mutex> guard(Lock());
    // The cast is null while ALSA is in place, so reading then returns false.
    FakeMixerBackend* fake = dynamic_cast<FakeMixerBackend*>(Backend().get());
    return fake && out && fake->read(card, *out);
}
