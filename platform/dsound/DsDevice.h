// A DirectSound device: creates and duplicates buffers on its mixer, and
// reports the capabilities of a card that mixes every buffer itself.
#pragma once

#include "platform/dsound/DsMixer.h"
#include "platform/dsound/dsound.h"

#include <atomic>
#include <memory>

class DsDevice final : public IDirectSound8 {
public:
    // `deviceName`: SDL2's name of the output, empty for the default one.
    DsDevice(const std::string& deviceName, bool manual);
    bool start() { return m_mixer->start(); }
    DsMixer& mixer() { return *m_mixer; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override;
    HRESULT GetCaps(DSCAPS* caps) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT GetSpeakerConfig(DWORD* config) override;
    HRESULT SetSpeakerConfig(DWORD config) override;

    // Buffers the device offers as hardware buffers (2D and 3D each).
    static constexpr DWORD kHardwareBuffers = 64;

private:
    ~DsDevice() = default;

    std::atomic<ULONG> m_references{1};
    std::shared_ptr<DsMixer> m_mixer;
    DWORD m_level = 0;
};
