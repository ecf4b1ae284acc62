/*
 * Records from an SDL2 capture device into a fixed ring of bytes. create checks the format, sizes
 * the ring to whole frames and opens the device paused, with callback as the sink. Start sets the
 * flags and unpauses the device; Stop pauses it and clears capturing. The callback runs on SDL's
 * audio thread and shares position and flags with the other methods through m_lock. Lock hands out
 * pointers straight into the ring, so Unlock has nothing to copy.
 */
#include "platform/dsound/DsCaptureBuffer.h"

#include <algorithm>
#include <cstring>

HRESULT DsCaptureBuffer::create(const std::string& deviceName, const DSCBUFFERDESC& desc, DsCaptureBuffer** out)
{
    *out = nullptr;
    const WAVEFORMATEX* format = desc.lpwfxFormat;
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM || (format->nChannels != 1 && format->nChannels != 2)
        || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) || format->nSamplesPerSec < 100
        || format->nSamplesPerSec > 200000)
        return DSERR_BADFORMAT;
    // The buffer must hold at least one frame. For example, stereo 16-bit gives 4-byte frames, and
    // 1001 bytes round down to 1000.
    const WORD align = (WORD)(format->nChannels * format->wBitsPerSample / 8);
    if (desc.dwBufferBytes < align || desc.dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    DsCaptureBuffer* buffer = new DsCaptureBuffer;
    buffer->m_format = *format;
    buffer->m_format.nBlockAlign = align;
    buffer->m_format.nAvgBytesPerSec = align * format->nSamplesPerSec;
    buffer->m_data.assign(desc.dwBufferBytes - desc.dwBufferBytes % align, format->wBitsPerSample == 8 ? 0x80 : 0);
    SDL_AudioSpec want{};
    want.freq = (int)format->nSamplesPerSec;
    want.format = format->wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = (Uint8)format->nChannels;
    want.samples = 512;
    want.callback = &DsCaptureBuffer::callback;
    want.userdata = buffer;
    SDL_AudioSpec have{};
    // SDL opens the device paused, so nothing is recorded before Start. A failed open drops the
    // only reference, which deletes the buffer.
    buffer->m_device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 1, &want, &have, 0);
    if (!buffer->m_device) {
        buffer->Release();
        return DSERR_NODRIVER;
    }
    *out = buffer;
    return DS_OK;
}

DsCaptureBuffer::~DsCaptureBuffer()
{
    if (m_device)
        SDL_CloseAudioDevice(m_device);
}

void SDLCALL DsCaptureBuffer::callback(void* self, Uint8* stream, int bytes)
{
    DsCaptureBuffer* buffer = (DsCaptureBuffer*)self;
    std::lock_guard<std::mutex> guard(buffer->m_lock);
    const DWORD size = (DWORD)buffer->m_data.size();
    int done = 0;
    // Incoming audio is dropped while not capturing. Example: with size 1000, position 900 and 256
    // bytes, 100 bytes fill the end and the position wraps to 0. The other 156 bytes are written
    // only when looping; otherwise capturing stops and they are discarded.
    while (buffer->m_capturing && done < bytes) {
        const DWORD piece = std::min<DWORD>((DWORD)(bytes - done), size - buffer->m_position);
        memcpy(buffer->m_data.data() + buffer->m_position, stream + done, piece);
        done += (int)piece;
        buffer->m_position += piece;
        if (buffer->m_position >= size) {
            buffer->m_position = 0;
            if (!buffer->m_looping)
                buffer->m_capturing = false;
        }
    }
}

HRESULT DsCaptureBuffer::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        AddRef();
        *object = static_cast<IDirectSoundCaptureBuffer*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DsCaptureBuffer::AddRef()
{
    return ++m_references;
}

ULONG DsCaptureBuffer::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// Capture and read cursors are both the next write position.
HRESULT DsCaptureBuffer::GetCurrentPosition(DWORD* capture, DWORD* read)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (capture)
        *capture = m_position;
    if (read)
        *read = m_position;
    return DS_OK;
}

HRESULT DsCaptureBuffer::GetStatus(DWORD* status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(m_lock);
    *status = m_capturing ? (DSCBSTATUS_CAPTURING | (m_looping ? DSCBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
}

HRESULT DsCaptureBuffer::Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                              DWORD)
{
    if (!ptr1 || !bytes1)
        return DSERR_INVALIDPARAM;
    *ptr1 = nullptr;
    *bytes1 = 0;
    if (ptr2)
        *ptr2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    // Wrapped ranges split at the end of the ring, as in the playback buffer, and then need both
    // second-part out-pointers.
    const DWORD size = (DWORD)m_data.size();
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    *ptr1 = m_data.data() + offset;
    if (offset + bytes <= size) {
        *bytes1 = bytes;
        return DS_OK;
    }
    if (!ptr2 || !bytes2)
        return DSERR_INVALIDPARAM;
    *bytes1 = size - offset;
    *ptr2 = m_data.data();
    *bytes2 = bytes - *bytes1;
    return DS_OK;
}

HRESULT DsCaptureBuffer::Start(DWORD flags)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The flags are set before unpausing, so the first callback already sees capturing.
        m_looping = (flags & DSCBSTART_LOOPING) != 0;
        m_capturing = true;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return DS_OK;
}

HRESULT DsCaptureBuffer::Stop()
{
    // Pausing first keeps further callbacks from recording before the flag is cleared.
    SDL_PauseAudioDevice(m_device, 1);
    std::lock_guard<std::mutex> guard(m_lock);
    m_capturing = false;
    return DS_OK;
}

HRESULT DsCaptureBuffer::Unlock(void*, DWORD, void*, DWORD)
{
    return DS_OK;
}
