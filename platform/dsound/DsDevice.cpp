/*
 * Implements the DirectSound device object over a DsMixer that it shares with its buffers. The
 * constructor makes the mixer for the named output. Buffer creation and duplication hand that
 * mixer to DsBuffer, and the capability and speaker calls read or write mixer state. Reference
 * counting is atomic, and the object deletes itself on its last Release, its destructor being
 * private. CreateSoundBuffer refuses to make buffers until SetCooperativeLevel has stored a level.
 */
#include "platform/dsound/DsDevice.h"

#include "platform/dsound/DsBuffer.h"

#include <algorithm>

DsDevice::DsDevice(const std::string& deviceName, bool manual)
    : m_mixer(std::make_shared<DsMixer>(deviceName, manual))
{
}

HRESULT DsDevice::QueryInterface(REFIID iid, void** object)
{
    // Only IUnknown is answered here; any other IID leaves *object null and returns E_NOINTERFACE.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        AddRef();
        *object = static_cast<IDirectSound8*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DsDevice::AddRef()
{
    return ++m_references;
}

ULONG DsDevice::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DsDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    // Aggregation is refused, and both the current descriptor size and the older, shorter one are
    // accepted.
    if (!desc || outer || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != DSBUFFERDESC_OLDSIZE))
        return DSERR_INVALIDPARAM;
    // m_level stays 0 until a SetCooperativeLevel call succeeds.
    if (m_level == 0)
        return DSERR_PRIOLEVELNEEDED;
    DsBuffer* made = nullptr;
    const HRESULT result = DsBuffer::create(m_mixer, *desc, &made);
    // *buffer stays null when creation fails.
    if (SUCCEEDED(result))
        *buffer = made;
    return result;
}

HRESULT DsDevice::GetCaps(DSCAPS* caps)
{
    // The caller's dwSize is kept and every other field is cleared before filling. The mixer lock
    // holds the buffer list still while it is counted.
    if (!caps || caps->dwSize < sizeof(DSCAPS))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    const DWORD size = caps->dwSize;
    *caps = DSCAPS{};
    caps->dwSize = size;
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT
        | DSCAPS_CONTINUOUSRATE | DSCAPS_CERTIFIED | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO
        | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    const DWORD used = (DWORD)m_mixer->bufferCount(false);
    const DWORD used3d = (DWORD)m_mixer->bufferCount(true);
    caps->dwMaxHwMixingAllBuffers = caps->dwMaxHwMixingStaticBuffers = caps->dwMaxHwMixingStreamingBuffers =
        kHardwareBuffers;
    // Free counts never go below zero: with 70 non-primary buffers, min(70, 64) leaves 0 free.
    caps->dwFreeHwMixingAllBuffers = caps->dwFreeHwMixingStaticBuffers = caps->dwFreeHwMixingStreamingBuffers =
        kHardwareBuffers - std::min(used, kHardwareBuffers);
    caps->dwMaxHw3DAllBuffers = caps->dwMaxHw3DStaticBuffers = caps->dwMaxHw3DStreamingBuffers = kHardwareBuffers;
    caps->dwFreeHw3DAllBuffers = caps->dwFreeHw3DStaticBuffers = caps->dwFreeHw3DStreamingBuffers =
        kHardwareBuffers - std::min(used3d, kHardwareBuffers);
    return DS_OK;
}

HRESULT DsDevice::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate)
{
    if (!original || !duplicate)
        return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    // The cast rejects buffers of other types, and the mixer check rejects buffers made by another
    // device.
    DsBuffer* source = dynamic_cast<DsBuffer*>(original);
    if (!source || source->mixer() != m_mixer)
        return DSERR_INVALIDPARAM;
    DsBuffer* made = nullptr;
    const HRESULT result = source->duplicate(&made);
    if (SUCCEEDED(result))
        *duplicate = made;
    return result;
}

HRESULT DsDevice::SetCooperativeLevel(HWND, DWORD level)
{
    // Levels from DSSCL_NORMAL to 3 are accepted, and the window is ignored.
    if (level < DSSCL_NORMAL || level > 3)
        return DSERR_INVALIDPARAM;
    m_level = level;
    return DS_OK;
}

HRESULT DsDevice::GetSpeakerConfig(DWORD* config)
{
    if (!config)
        return DSERR_INVALIDPARAM;
    *config = m_mixer->speakerConfig;
    return DS_OK;
}

HRESULT DsDevice::SetSpeakerConfig(DWORD config)
{
    // Only the low byte, the speaker kind, is checked. The whole value, upper bits included, is
    // stored and returned as it is by GetSpeakerConfig.
    const DWORD kind = config & 0xFF;
    if (kind < DSSPEAKER_HEADPHONE || kind > DSSPEAKER_7POINT1)
        return DSERR_INVALIDPARAM;
    m_mixer->speakerConfig = config;
    return DS_OK;
}
