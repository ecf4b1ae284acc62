// The mixing engine behind one DirectSound device: it holds the device's
// buffers, the listener and the environmental reverb, mixes every playing
// secondary buffer into the primary format and hands the result to SDL2's
// audio callback (or to Kb2DirectSoundRender in manual mode).
#pragma once

#include "platform/dsound/DsReverb.h"
#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DsBuffer;

struct DsListenerState {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    D3DVECTOR front{0, 0, 1};
    D3DVECTOR top{0, 1, 0};
    float distanceFactor = 1.0f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
};

class DsMixer {
public:
    // `device`: SDL2's name of the playback device, empty for the default.
    DsMixer(const std::string& device, bool manual);
    ~DsMixer();
    DsMixer(const DsMixer&) = delete;
    DsMixer& operator=(const DsMixer&) = delete;

    // Every buffer and listener call and the mixing itself run under this.
    std::recursive_mutex& lock() { return m_lock; }

    bool start();
    void add(DsBuffer* buffer);
    void remove(DsBuffer* buffer);
    size_t bufferCount(bool only3d) const;

    HRESULT setFormat(const WAVEFORMATEX& format);
    const WAVEFORMATEX& format() const { return m_format; }
    DWORD speakerConfig = DSSPEAKER_STEREO;

    DsListenerState listener;
    DsListenerState pendingListener;
    bool listenerPending = false;
    void commitDeferred();

    // The environmental reverb (listener record of version 2; a version 3
    // record is mapped onto it).
    EAXLISTENERPROPERTIES eax{};
    EAX30LISTENERPROPERTIES eax3{};
    void eaxChanged();

    // Mixes `frames` frames of the primary format into `output`.
    void render(void* output, int frames);

private:
    static void SDLCALL callback(void* self, Uint8* stream, int bytes);
    bool openDevice();
    void closeDevice();

    std::recursive_mutex m_lock;
    std::string m_deviceName;
    bool m_manual = false;
    SDL_AudioDeviceID m_device = 0;
    WAVEFORMATEX m_format{};
    std::vector<DsBuffer*> m_buffers;
    std::vector<float> m_mix;
    std::vector<float> m_voice;
    std::vector<float> m_send;
    std::vector<float> m_wet;
    DsReverb m_reverb;
    bool m_reverbOn = false;
    int m_reverbRate = 0;
};
