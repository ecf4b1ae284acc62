/*
 * Describes the single software-synthesizer port and owns its DirectMusicSynth, which is created
 * on the first activation and deleted with the port. Activate makes that synthesizer the process's
 * active one, which the render hooks read. Deactivation clears the active synthesizer only while
 * it is still this port's.
 */
#include "platform/dmusic/DirectMusicPort.h"

#include <cstring>

// The one port: the software synthesizer.
const GUID SynthPortGuid = {0x6b2f5d31, 0x1c4e, 0x4a7b, {0x9e, 0x10, 0x53, 0x79, 0x6e, 0x74, 0x68, 0x31}};

void DirectMusicPort::Describe(DMUS_PORTCAPS* caps)
{
    // dwSize is the caller's and survives the reset; every other field is rewritten.
    const DWORD size = caps->dwSize;
    memset(caps, 0, sizeof(*caps));
    caps->dwSize = size;
    caps->dwFlags = DMUS_PC_DLS;
    caps->guidPort = SynthPortGuid;
    caps->dwClass = DMUS_PC_OUTPUTCLASS;
    caps->dwMaxChannelGroups = 1;
    caps->dwMaxVoices = 256;
    caps->dwMaxAudioChannels = 2;
    const char* name = "Software Synthesizer (General MIDI)";
    // The ASCII name is widened one character at a time, at most 127 of them. The memset supplies
    // the terminator.
    for (int i = 0; name[i] && i < 127; i++)
        caps->wszDescription[i] = (WCHAR)name[i];
}

DirectMusicPort::~DirectMusicPort()
{
    delete synth;
}

HRESULT DirectMusicPort::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDirectMusicPort)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDirectMusicPort*>(this);
    AddRef();
    return S_OK;
}

ULONG DirectMusicPort::AddRef()
{
    return ++references;
}

ULONG DirectMusicPort::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectMusicPort::Activate(BOOL active)
{
    if (!active) {
        // Another port's active synthesizer is left alone.
        if (synth && DirectMusicSynth::Active() == synth)
            DirectMusicSynth::SetActive(nullptr);
        return S_OK;
    }
    // Creation is retried on each activation until it succeeds.
    if (!synth)
        synth = DirectMusicSynth::Create();
    if (!synth)
        return E_FAIL;
    DirectMusicSynth::SetActive(synth);
    return S_OK;
}

HRESULT DirectMusicPort::GetCaps(DMUS_PORTCAPS* caps)
{
    if (!caps)
        return E_POINTER;
    Describe(caps);
    return S_OK;
}
