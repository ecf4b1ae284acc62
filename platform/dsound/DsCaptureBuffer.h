// A capture buffer: a ring SDL2's capture device records into while it is
// started, looping or stopping at its end.
#pragma once

#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class DsCaptureBuffer final : public IDirectSoundCaptureBuffer {
public:
    static HRESULT create(const std::string& deviceName, const DSCBUFFERDESC& desc, DsCaptureBuffer** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Start(DWORD flags) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) override;

private:
    // Only create makes these, and only Release frees them.
    DsCaptureBuffer() = default;
    ~DsCaptureBuffer();
    // SDL's audio callback, which gets the buffer as its userdata.
    static void SDLCALL callback(void* self, Uint8* stream, int bytes);

    std::atomic<ULONG> m_references{1};
    // Guards the position and flags shared between SDL's audio thread and callers.
    std::mutex m_lock;
    SDL_AudioDeviceID m_device = 0;
    WAVEFORMATEX m_format{};
    std::vector<uint8_t> m_data;
    // Byte offset of the next write into m_data. It is reset to 0 on reaching the size.
    DWORD m_position = 0;
    bool m_capturing = false;
    // When clear, capturing stops after the ring fills once.
    bool m_looping = false;
};
