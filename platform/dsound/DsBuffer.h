// A DirectSound buffer: a secondary buffer the device's mixer plays (its
// data shared with its duplicates), or the primary buffer, which only
// carries the output format and the listener.
#pragma once

#include "platform/dsound/DsEffect.h"
#include "platform/dsound/DsMixer.h"
#include "platform/dsound/dsound.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class DsBuffer final : public IDirectSoundBuffer8 {
public:
    // Made by the device: a primary buffer (desc flag) or a secondary one
    // with its own zeroed data.
    static HRESULT create(const std::shared_ptr<DsMixer>& mixer, const DSBUFFERDESC& desc, DsBuffer** out);
    HRESULT duplicate(DsBuffer** out);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) override;
    HRESULT Restore() override;
    HRESULT SetFX(DWORD count, const DSEFFECTDESC* effects, DWORD* results) override;
    HRESULT GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, void** out) override;

    // The 3D and reverb state, set through the buffer's 3D and property-set
    // interfaces (under the mixer's lock).
    DS3DBUFFER params3d{};
    DS3DBUFFER pending3d{};
    bool pending3dSet = false;
    EAXBUFFERPROPERTIES eax{};

    bool is3d() const { return (m_flags & DSBCAPS_CTRL3D) != 0 && !m_primary; }
    bool isPrimary() const { return m_primary; }
    bool isPlaying() const { return m_playing; }
    const std::shared_ptr<DsMixer>& mixer() const { return m_mixer; }

    // Renders this buffer's next `frames` output frames (stereo floats at
    // `rate`, effects applied, before volume, pan and 3D) and advances it;
    // `left`/`right` get its gains and `send` its share for the reverb.
    void renderVoice(float* stereo, int frames, int rate, const DsListenerState& listener, float& left,
                     float& right);

private:
    DsBuffer(const std::shared_ptr<DsMixer>& mixer, DWORD flags, bool primary);
    ~DsBuffer();
    float sampleAt(uint32_t frame, int channel) const;
    void gains(const DsListenerState& listener, float& left, float& right, double& pitch) const;
    void clearEffects();

    std::atomic<ULONG> m_references{1};
    std::shared_ptr<DsMixer> m_mixer;
    DWORD m_flags = 0;
    bool m_primary = false;
    std::shared_ptr<std::vector<uint8_t>> m_data;
    // What a lock hands out: the locked bytes are copied here from the data
    // and back when unlocked, both under the mixer's lock, so the mixer never
    // reads bytes while they are written. Shared by duplicates, like the data.
    std::shared_ptr<std::vector<uint8_t>> m_staging;
    WAVEFORMATEX m_format{};
    LONG m_volume = 0;
    LONG m_pan = 0;
    DWORD m_frequency = 0;
    bool m_playing = false;
    bool m_looping = false;
    double m_position = 0.0;  // frames
    std::vector<DsEffect*> m_effects;
    int m_effectRate = 0;
};
