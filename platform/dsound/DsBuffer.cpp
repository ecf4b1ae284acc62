/*
 * Implements a DirectSound buffer on a shared software mixer. Each buffer registers with the mixer
 * when it is constructed. Every method that reads or changes playback state takes the mixer's
 * recursive lock. Writes go through a staging copy: Lock copies the data into staging, the caller
 * edits it, and Unlock copies it back. renderVoice resamples the data with linear interpolation
 * and runs the effect chain. It also reports per-side gains, which gains() derives from volume,
 * pan, distance and listener orientation, along with a Doppler pitch that scales the resampling
 * step.
 */
#include "platform/dsound/DsBuffer.h"

#include "platform/dsound/Ds3DBuffer.h"
#include "platform/dsound/Ds3DListener.h"
#include "platform/dsound/DsEffectFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Speed of sound in metres per second.
constexpr float kSpeedOfSound = 343.3f;

// Vector helpers for the 3D maths in gains().
float Dot(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return D3DVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero-length vector comes back unchanged instead of being divided by zero, so a degenerate
// listener axis gives a zero axis rather than NaNs.
D3DVECTOR Normalised(const D3DVECTOR& v)
{
    const float length = std::sqrt(Dot(v, v));
    if (length <= 0.0f)
        return v;
    return D3DVECTOR{v.x / length, v.y / length, v.z / length};
}

// Accepts only PCM with one or two channels of 8 or 16 bits at 100 to 200000 Hz, and a null format
// fails. sampleAt and renderVoice read exactly these layouts.
bool ValidFormat(const WAVEFORMATEX* format)
{
    return format && format->wFormatTag == WAVE_FORMAT_PCM && (format->nChannels == 1 || format->nChannels == 2)
        && (format->wBitsPerSample == 8 || format->wBitsPerSample == 16) && format->nSamplesPerSec >= 100
        && format->nSamplesPerSec <= 200000;
}

}  // namespace

// The defaults give full 360-degree cones, a minimum distance of 1 and an effectively unlimited
// maximum. The buffer registers with the mixer before create fills in its format and data.
DsBuffer::DsBuffer(const std::shared_ptr<DsMixer>& mixer, DWORD flags, bool primary)
    : m_mixer(mixer), m_flags(flags), m_primary(primary)
{
    params3d.dwSize = sizeof(DS3DBUFFER);
    params3d.dwInsideConeAngle = 360;
    params3d.dwOutsideConeAngle = 360;
    params3d.vConeOrientation = D3DVECTOR{0, 0, 1};
    params3d.flMinDistance = 1.0f;
    params3d.flMaxDistance = 1e9f;
    params3d.dwMode = DS3DMODE_NORMAL;
    eax.flAirAbsorptionFactor = 1.0f;
    m_mixer->add(this);
}

// Unregisters from the mixer first, then releases each effect's COM object.
DsBuffer::~DsBuffer()
{
    m_mixer->remove(this);
    clearEffects();
}

HRESULT DsBuffer::create(const std::shared_ptr<DsMixer>& mixer, const DSBUFFERDESC& desc, DsBuffer** out)
{
    *out = nullptr;
    const bool primary = (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    // A primary buffer has no data of its own. Its size and format must both be absent, and it
    // takes the mixer's current format.
    if (primary) {
        if (desc.dwBufferBytes != 0 || desc.lpwfxFormat)
            return DSERR_INVALIDPARAM;
        *out = new DsBuffer(mixer, desc.dwFlags, true);
        (*out)->m_format = mixer->format();
        return DS_OK;
    }
    if (!ValidFormat(desc.lpwfxFormat) || desc.dwBufferBytes < DSBSIZE_MIN || desc.dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    // 3D buffers are mono; panning and 3D exclude each other.
    if ((desc.dwFlags & DSBCAPS_CTRL3D) && (desc.lpwfxFormat->nChannels != 1 || (desc.dwFlags & DSBCAPS_CTRLPAN)))
        return DSERR_INVALIDPARAM;
    // Requesting both hardware and software location is rejected.
    if ((desc.dwFlags & DSBCAPS_LOCHARDWARE) && (desc.dwFlags & DSBCAPS_LOCSOFTWARE))
        return DSERR_INVALIDPARAM;
    DsBuffer* buffer = new DsBuffer(mixer, desc.dwFlags, false);
    buffer->m_format = *desc.lpwfxFormat;
    // Block align and byte rate are recomputed rather than taken from the caller. For example,
    // stereo 16-bit gives 2*16/8 = 4 bytes per frame, and at 44100 Hz that is 176400 bytes a
    // second.
    buffer->m_format.nBlockAlign = (WORD)(buffer->m_format.nChannels * buffer->m_format.wBitsPerSample / 8);
    buffer->m_format.nAvgBytesPerSec = buffer->m_format.nBlockAlign * buffer->m_format.nSamplesPerSec;
    buffer->m_format.cbSize = 0;
    // The size is rounded down to whole frames, so 1001 bytes with 4-byte frames becomes 1000. The
    // data starts as silence: 0x80 for unsigned 8-bit and 0 for signed 16-bit.
    const DWORD bytes = desc.dwBufferBytes - desc.dwBufferBytes % buffer->m_format.nBlockAlign;
    buffer->m_data = std::make_shared<std::vector<uint8_t>>(bytes, buffer->m_format.wBitsPerSample == 8 ? 0x80 : 0);
    // Staging only needs the same size as the data, because Lock fills the part it hands out from
    // the data before returning it.
    buffer->m_staging = std::make_shared<std::vector<uint8_t>>(bytes);
    *out = buffer;
    return DS_OK;
}

HRESULT DsBuffer::duplicate(DsBuffer** out)
{
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    // Duplicates share the data and staging vectors, so writes through one appear in both. Each
    // duplicate still has its own position, play state and effects. The primary buffer and buffers
    // with effect control cannot be duplicated.
    if (m_primary || (m_flags & DSBCAPS_CTRLFX))
        return DSERR_INVALIDCALL;
    // Volume, pan, frequency and 3D parameters are copied. EAX properties, pending 3D state,
    // looping and position start fresh.
    DsBuffer* copy = new DsBuffer(m_mixer, m_flags, false);
    copy->m_format = m_format;
    copy->m_data = m_data;
    copy->m_staging = m_staging;
    copy->m_volume = m_volume;
    copy->m_pan = m_pan;
    copy->m_frequency = m_frequency;
    copy->params3d = params3d;
    *out = copy;
    return DS_OK;
}

HRESULT DsBuffer::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The buffer interfaces all return this object with an AddRef.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDirectSoundBuffer)
        || IsEqualGUID(iid, IID_IDirectSoundBuffer8)) {
        AddRef();
        *object = static_cast<IDirectSoundBuffer8*>(this);
        return S_OK;
    }
    // Each 3D query makes a new Ds3DBuffer on this buffer, with no AddRef on the buffer here. Only
    // non-primary buffers created with DSBCAPS_CTRL3D qualify.
    if (IsEqualGUID(iid, IID_IDirectSound3DBuffer) && is3d()) {
        *object = static_cast<IDirectSound3DBuffer*>(new Ds3DBuffer(this));
        return S_OK;
    }
    // The listener is reachable only through a primary buffer created with 3D control, and it
    // wraps the mixer rather than this buffer.
    if (IsEqualGUID(iid, IID_IDirectSound3DListener) && m_primary && (m_flags & DSBCAPS_CTRL3D)) {
        *object = static_cast<IDirectSound3DListener*>(new Ds3DListener(m_mixer));
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DsBuffer::AddRef()
{
    return ++m_references;
}

// Deletes the object on the last release; the destructor is private, so nothing else may delete
// it.
ULONG DsBuffer::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DsBuffer::GetCaps(DSBCAPS* caps)
{
    if (!caps || caps->dwSize < sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    // Always reports hardware location and drops the deferred and software flags. The primary
    // buffer reports zero bytes.
    caps->dwFlags = (m_flags & ~(DSBCAPS_LOCDEFER | DSBCAPS_LOCSOFTWARE)) | DSBCAPS_LOCHARDWARE;
    caps->dwBufferBytes = m_data ? (DWORD)m_data->size() : 0;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT DsBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    DWORD position = 0;
    DWORD size = 0;
    if (m_data && !m_data->empty()) {
        size = (DWORD)m_data->size();
        // m_position counts frames as a double. Truncating it and scaling by block align gives a
        // frame-aligned byte offset, which is then wrapped to the buffer size.
        position = ((DWORD)m_position * m_format.nBlockAlign) % size;
    }
    if (play)
        *play = position;
    // Example of the lead: 44100 Hz stereo 16-bit gives 176400/100 = 1764 bytes, divided by 4 to
    // 441 frames and back to 1764, so the cursor stays frame-aligned. A stopped buffer reports
    // write equal to play.
    if (write) {
        // The write cursor runs 10 ms ahead while playing.
        const DWORD ahead = m_playing ? m_format.nAvgBytesPerSec / 100 / std::max<WORD>(1, m_format.nBlockAlign)
                                            * m_format.nBlockAlign
                                      : 0;
        *write = size ? (position + ahead) % size : 0;
    }
    return DS_OK;
}

HRESULT DsBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written)
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    // For the primary buffer the format is read live from the mixer, so a SetFormat shows here at
    // once.
    const WAVEFORMATEX current = m_primary ? m_mixer->format() : m_format;
    if (written)
        *written = sizeof(WAVEFORMATEX);
    // A null format with written set is a size query and succeeds; with neither pointer the call
    // fails. A smaller size gets a truncated copy.
    if (!format)
        return written ? DS_OK : DSERR_INVALIDPARAM;
    memcpy(format, &current, std::min<DWORD>(size, sizeof(WAVEFORMATEX)));
    return DS_OK;
}

HRESULT DsBuffer::GetVolume(LONG* volume)
{
    if (!volume)
        return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    *volume = m_volume;
    return DS_OK;
}

HRESULT DsBuffer::GetPan(LONG* pan)
{
    if (!pan)
        return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    *pan = m_pan;
    return DS_OK;
}

// A stored frequency of zero means the format's own rate, and it is reported as that rate.
HRESULT DsBuffer::GetFrequency(DWORD* frequency)
{
    if (!frequency)
        return DSERR_INVALIDPARAM;
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    *frequency = m_frequency ? m_frequency : m_format.nSamplesPerSec;
    return DS_OK;
}

HRESULT DsBuffer::GetStatus(DWORD* status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    *status = 0;
    // Only a playing buffer reports any status bits, and it always includes the hardware location
    // bit.
    if (m_playing)
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOCHARDWARE | (m_looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT DsBuffer::Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                       DWORD flags)
{
    if (!ptr1 || !bytes1)
        return DSERR_INVALIDPARAM;
    *ptr1 = nullptr;
    *bytes1 = 0;
    if (ptr2)
        *ptr2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    // The primary buffer has no data to lock. Pointers handed out point into staging, never into
    // the live data.
    if (m_primary || !m_data)
        return DSERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    const DWORD size = (DWORD)m_data->size();
    // The mixer lock is recursive, so this nested GetCurrentPosition can take it again on the same
    // thread.
    if (flags & DSBLOCK_FROMWRITECURSOR)
        GetCurrentPosition(nullptr, &offset);
    if (flags & DSBLOCK_ENTIREBUFFER)
        bytes = size;
    // Offsets past the end, and empty or oversized ranges, fail.
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    // A range that wraps past the end needs both second-part out-pointers.
    if (offset + bytes > size && (!ptr2 || !bytes2))
        return DSERR_INVALIDPARAM;
    uint8_t* base = m_staging->data();
    *ptr1 = base + offset;
    // Wrapped example: with size 1000, offset 900 and 300 bytes, the caller gets 100 bytes at 900
    // and 200 bytes from the start.
    if (offset + bytes <= size) {
        *bytes1 = bytes;
    } else {
        *bytes1 = size - offset;
        *ptr2 = base;
        *bytes2 = bytes - (size - offset);
    }
    // The locked bytes as they are now, for a caller that reads them.
    memcpy(*ptr1, m_data->data() + offset, *bytes1);
    if (ptr2 && *ptr2)
        memcpy(*ptr2, m_data->data(), *bytes2);
    return DS_OK;
}

// The reserved and priority arguments are ignored.
HRESULT DsBuffer::Play(DWORD, DWORD, DWORD flags)
{
    if ((flags & DSBPLAY_LOCHARDWARE) && (flags & DSBPLAY_LOCSOFTWARE))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    // Playing the primary buffer succeeds but changes nothing.
    if (m_primary)
        return DS_OK;
    m_looping = (flags & DSBPLAY_LOOPING) != 0;
    // Effects are prepared for the mixer's rate only when starting from stopped. Play on a buffer
    // that is already playing only updates looping and keeps the position.
    if (!m_playing) {
        for (DsEffect* effect : m_effects)
            effect->prepare((int)m_mixer->format().nSamplesPerSec);
        m_effectRate = (int)m_mixer->format().nSamplesPerSec;
    }
    m_playing = true;
    return DS_OK;
}

HRESULT DsBuffer::SetCurrentPosition(DWORD position)
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    if (m_primary || !m_data)
        return DSERR_INVALIDCALL;
    if (position >= m_data->size())
        return DSERR_INVALIDPARAM;
    // The byte position is truncated to a frame, so byte 1003 with 4-byte frames becomes frame
    // 250.
    m_position = (double)(position / m_format.nBlockAlign);
    return DS_OK;
}

HRESULT DsBuffer::SetFormat(const WAVEFORMATEX* format)
{
    if (!m_primary)
        return DSERR_INVALIDCALL;
    if (!format)
        return DSERR_INVALIDPARAM;
    // Only the primary buffer accepts a format, and setting it changes the mixer's output format.
    return m_mixer->setFormat(*format);
}

HRESULT DsBuffer::SetVolume(LONG volume)
{
    if (!(m_flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    m_volume = volume;
    return DS_OK;
}

HRESULT DsBuffer::SetPan(LONG pan)
{
    if (!(m_flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    m_pan = pan;
    return DS_OK;
}

HRESULT DsBuffer::SetFrequency(DWORD frequency)
{
    // The primary buffer's frequency is fixed, even if the flag was given.
    if (!(m_flags & DSBCAPS_CTRLFREQUENCY) || m_primary)
        return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL passes the range check and is stored as is. GetFrequency and
    // renderVoice treat a stored zero as the format's rate.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    m_frequency = frequency;
    return DS_OK;
}

HRESULT DsBuffer::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    // The position is kept, so a later Play resumes from it.
    m_playing = false;
    return DS_OK;
}

HRESULT DsBuffer::Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2)
{
    if (!m_data)
        return DSERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    // Unlock accepts only ranges inside staging and skips null pointers. Staging and data have the
    // same size, so a pointer's offset in staging is its offset in the data.
    const uint8_t* begin = m_staging->data();
    const uint8_t* end = begin + m_staging->size();
    auto inside = [begin, end](void* p, DWORD n) {
        return !p || ((const uint8_t*)p >= begin && (const uint8_t*)p + n <= end);
    };
    if (!inside(ptr1, bytes1) || !inside(ptr2, bytes2))
        return DSERR_INVALIDPARAM;
    // What the caller wrote reaches the data the mixer reads.
    for (const auto& [p, n] : {std::pair<void*, DWORD>{ptr1, bytes1}, {ptr2, bytes2}})
        if (p && n)
            memcpy(m_data->data() + ((const uint8_t*)p - begin), p, n);
    return DS_OK;
}

// There is no lost state to restore, so this always succeeds.
HRESULT DsBuffer::Restore()
{
    return DS_OK;
}

void DsBuffer::clearEffects()
{
    // Effects are released through their COM objects before the list is emptied.
    for (DsEffect* effect : m_effects)
        effect->object()->Release();
    m_effects.clear();
}

// Effects can change only on a stopped, non-primary buffer with effect control. The new chain is
// built in full before the old one goes. If any class fails, the effects made so far are released,
// the old chain stays, and results is filled only up to the failing entry. A count of zero clears
// the chain.
HRESULT DsBuffer::SetFX(DWORD count, const DSEFFECTDESC* effects, DWORD* results)
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    if (!(m_flags & DSBCAPS_CTRLFX) || m_primary)
        return DSERR_CONTROLUNAVAIL;
    if (m_playing)
        return DSERR_INVALIDCALL;
    if (count > 0 && !effects)
        return DSERR_INVALIDPARAM;
    std::vector<DsEffect*> made;
    for (DWORD i = 0; i < count; i++) {
        DsEffect* effect = DsCreateEffect(effects[i].guidDSFXClass);
        if (results)
            results[i] = effect ? DSFXR_PRESENT : DSFXR_FAILED;
        if (!effect) {
            for (DsEffect* undo : made)
                undo->object()->Release();
            return REGDB_E_CLASSNOTREG;
        }
        made.push_back(effect);
    }
    clearEffects();
    // The new effects are prepared at the next Play, not here.
    m_effects = made;
    return DS_OK;
}

HRESULT DsBuffer::GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    DWORD seen = 0;
    for (DsEffect* effect : m_effects) {
        // index counts only effects of the given class, or all effects for GUID_All_Objects. For
        // example, index 1 with a class picks the second effect of that class.
        if (!IsEqualGUID(object, GUID_All_Objects) && !DsEffectIsOfClass(effect, object))
            continue;
        if (seen++ == index)
            return effect->object()->QueryInterface(iid, out);
    }
    return DSERR_INVALIDPARAM;
}

// Returns one sample as a float in about -1 to 1. For mono data any channel maps to channel 0, so
// both sides get the same sample. 8-bit data is unsigned and centred on 128. A 16-bit sample is
// copied out with memcpy, which avoids an unaligned read.
float DsBuffer::sampleAt(uint32_t frame, int channel) const
{
    const uint8_t* p = m_data->data() + (size_t)frame * m_format.nBlockAlign;
    if (m_format.nChannels == 1)
        channel = 0;
    if (m_format.wBitsPerSample == 8)
        return ((int)p[channel] - 128) / 128.0f;
    int16_t value;
    memcpy(&value, p + channel * 2, 2);
    return value / 32768.0f;
}

// Computes per-side gains and a pitch factor. The pitch stays 1 unless a 3D buffer is at a nonzero
// distance.
void DsBuffer::gains(const DsListenerState& listener, float& left, float& right, double& pitch) const
{
    const float volume = DsReverb::gainOf((float)m_volume);
    left = volume;
    right = volume;
    pitch = 1.0;
    // Pan lowers only the opposite side: a negative pan lowers the right, and a positive pan
    // lowers the left by gainOf of the negated pan.
    if (m_pan < 0)
        right *= DsReverb::gainOf((float)m_pan);
    else if (m_pan > 0)
        left *= DsReverb::gainOf((float)-m_pan);
    // Non-3D buffers and DS3DMODE_DISABLE skip the direct-path level, distance, side and Doppler
    // steps.
    if (!is3d() || params3d.dwMode == DS3DMODE_DISABLE)
        return;
    // eax.lDirect is applied as an extra level on both sides, through the same conversion as
    // volume.
    left *= DsReverb::gainOf((float)eax.lDirect);
    right *= DsReverb::gainOf((float)eax.lDirect);

    // The source in the listener's frame: x right, y up, z ahead.
    D3DVECTOR relative = params3d.vPosition;
    D3DVECTOR listenerVelocity{0, 0, 0};
    // In normal mode the offset from the listener is projected onto the listener's axes, with side
    // = top x front. In head-relative mode the position is already in that frame, and listener
    // velocity counts as zero.
    if (params3d.dwMode == DS3DMODE_NORMAL) {
        relative = D3DVECTOR{params3d.vPosition.x - listener.position.x, params3d.vPosition.y - listener.position.y,
                             params3d.vPosition.z - listener.position.z};
        const D3DVECTOR front = Normalised(listener.front);
        const D3DVECTOR top = Normalised(listener.top);
        const D3DVECTOR side = Normalised(Cross(top, front));
        relative = D3DVECTOR{Dot(relative, side), Dot(relative, top), Dot(relative, front)};
        listenerVelocity = D3DVECTOR{Dot(listener.velocity, side), Dot(listener.velocity, top),
                                     Dot(listener.velocity, front)};
    }
    const float distance = std::sqrt(Dot(relative, relative));
    // The minimum is kept above zero so the ratio never divides by zero, and the maximum is at
    // least the minimum. Example: with min 1, distance 4 and rolloff 1, attenuation is 1/4 = 0.25.
    // Beyond the maximum the level stops falling.
    const float minimum = std::max(params3d.flMinDistance, 1e-6f);
    const float clamped = std::min(distance, std::max(params3d.flMaxDistance, minimum));
    float attenuation = 1.0f;
    if (clamped > minimum)
        attenuation = std::pow(minimum / clamped, listener.rolloffFactor);
    left *= attenuation;
    right *= attenuation;
    if (distance > 0.0f) {
        // The far ear loses level as the source turns to the side.
        const float side = relative.x / distance;
        // Example: a side value of 0.75, with the source to the right, leaves the right side alone
        // and multiplies the left by sqrt(0.25) = 0.5.
        if (side > 0)
            left *= std::sqrt(1.0f - side);
        else
            right *= std::sqrt(1.0f + side);
        // Doppler shift from the speeds along the line between them.
        const float speed = kSpeedOfSound / std::max(listener.distanceFactor, 1e-6f);
        const D3DVECTOR toSource{relative.x / distance, relative.y / distance, relative.z / distance};
        // toSource points from the listener to the source, and each speed term is positive when
        // that party moves toward the other. The speed of sound is divided by distanceFactor to
        // convert it into the caller's units.
        const float listenerTowards = Dot(listenerVelocity, toSource) * listener.dopplerFactor;
        const float sourceTowards = -Dot(params3d.vVelocity, toSource) * listener.dopplerFactor;
        // Both terms are floored at a tenth of the speed, so neither reaches zero or below and the
        // pitch stays positive. Example: a source approaching at 34.33 gives 343.3/308.97, about
        // 1.11.
        const float numerator = std::max(speed + listenerTowards, speed * 0.1f);
        const float denominator = std::max(speed - sourceTowards, speed * 0.1f);
        pitch = numerator / denominator;
    }
}

// Fills every frame of stereo: first the played frames, then silence once the buffer stops or has
// no data. The effect chain then runs over all the frames.
void DsBuffer::renderVoice(float* stereo, int frames, int rate, const DsListenerState& listener, float& left,
                           float& right)
{
    double pitch = 1.0;
    gains(listener, left, right, pitch);
    const uint32_t total = m_data ? (uint32_t)(m_data->size() / m_format.nBlockAlign) : 0;
    const double frequency = m_frequency ? m_frequency : m_format.nSamplesPerSec;
    // Each output frame advances the source by step frames. For example, 22050 Hz data at 44100 Hz
    // output with pitch 1 moves 0.5 frames per output frame.
    const double step = frequency * pitch / rate;
    int n = 0;
    const bool fast = m_format.wBitsPerSample == 16;
    const int16_t* data16 = m_data ? (const int16_t*)m_data->data() : nullptr;
    const int channels = m_format.nChannels;
    constexpr float kScale = 1.0f / 32768.0f;
    for (; n < frames && m_playing && total > 0; n++) {
        const uint32_t whole = (uint32_t)m_position;
        const float fraction = (float)(m_position - whole);
        // At the last frame, interpolation wraps to frame 0 when looping and otherwise holds the
        // last sample.
        uint32_t next = whole + 1;
        if (next >= total)
            next = m_looping ? 0 : whole;
        // 16-bit data is read directly as int16, with mono copied to both sides. 8-bit data goes
        // through sampleAt.
        if (fast && channels == 1) {
            const float a = data16[whole];
            const float v = (a + (data16[next] - a) * fraction) * kScale;
            stereo[2 * n] = v;
            stereo[2 * n + 1] = v;
        } else if (fast) {
            for (int c = 0; c < 2; c++) {
                const float a = data16[2 * whole + c];
                stereo[2 * n + c] = (a + (data16[2 * next + c] - a) * fraction) * kScale;
            }
        } else {
            for (int c = 0; c < 2; c++) {
                const float a = sampleAt(whole, c);
                const float b = sampleAt(next, c);
                stereo[2 * n + c] = a + (b - a) * fraction;
            }
        }
        m_position += step;
        // Looping keeps the fractional overshoot, so 1000.5 in a 1000-frame buffer resumes at 0.5.
        // A one-shot buffer stops and rewinds to 0.
        if (m_position >= total) {
            if (m_looping) {
                m_position = std::fmod(m_position, (double)total);
            } else {
                m_position = 0.0;
                m_playing = false;
            }
        }
    }
    for (; n < frames; n++)
        stereo[2 * n] = stereo[2 * n + 1] = 0.0f;
    if (!m_effects.empty()) {
        // Effects are prepared again if the output rate differs from the rate they were last
        // prepared for.
        if (m_effectRate != rate) {
            for (DsEffect* effect : m_effects)
                effect->prepare(rate);
            m_effectRate = rate;
        }
        for (DsEffect* effect : m_effects)
            effect->process(stereo, frames);
    }
}
