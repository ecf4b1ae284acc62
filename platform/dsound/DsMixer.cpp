/*
 * Mixes the playing secondary buffers into one output block, either for an SDL audio device or, in
 * manual mode, for a caller of render. The SDL callback and render share a recursive lock with
 * add, remove, setFormat, commitDeferred and the device's GetCaps, so the buffer list and format
 * stay fixed during a block. Each block sums every buffer's stereo voice at its own gains and
 * sends 3D buffers into an environmental reverb that eaxChanged builds from the listener's EAX
 * settings. It then converts the mix to the current 8- or 16-bit format.
 */
#include "platform/dsound/DsMixer.h"

#include "platform/dsound/DsBuffer.h"
#include "platform/dsound/DsI3DL2ReverbEffect.h"
#include "platform/user32/SdlMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// This file has its own copy with its own once flag, and later calls return the first result.
bool AudioReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        SdlMemory::install();
        ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return ready;
}

WAVEFORMATEX DefaultFormat()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    // This is 2 channels times 2 bytes, which makes 176400 bytes a second.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    return format;
}

}  // namespace

DsMixer::DsMixer(const std::string& device, bool manual) : m_deviceName(device), m_manual(manual)
{
    m_format = DefaultFormat();
    // lRoom at -10000 keeps eaxChanged from turning the reverb on until the room level is raised.
    eax.lRoom = -10000;
    eax.lRoomHF = -100;
    eax.flDecayTime = 1.49f;
    eax.flDecayHFRatio = 0.83f;
    eax.lReflections = -2602;
    eax.flReflectionsDelay = 0.007f;
    eax.lReverb = 200;
    eax.flReverbDelay = 0.011f;
    eax.flEnvironmentSize = 7.5f;
    eax.flEnvironmentDiffusion = 1.0f;
    eax.flAirAbsorptionHF = -5.0f;
}

DsMixer::~DsMixer()
{
    closeDevice();
}

bool DsMixer::start()
{
    // A manual mixer opens nothing and waits for render calls.
    return m_manual || openDevice();
}

bool DsMixer::openDevice()
{
    if (!AudioReady())
        return false;
    SDL_AudioSpec want{};
    want.freq = (int)m_format.nSamplesPerSec;
    want.format = m_format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = (Uint8)m_format.nChannels;
    want.samples = 512;
    want.callback = &DsMixer::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // With no allowed changes, SDL converts to the requested spec, so the callback always sees
    // m_format. An empty name opens the default output.
    m_device = SDL_OpenAudioDevice(m_deviceName.empty() ? nullptr : m_deviceName.c_str(), 0, &want, &have, 0);
    if (!m_device)
        return false;
    // Unpausing starts the callback at once.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void DsMixer::closeDevice()
{
    if (m_device)
        SDL_CloseAudioDevice(m_device);
    m_device = 0;
}

void SDLCALL DsMixer::callback(void* self, Uint8* stream, int bytes)
{
    DsMixer* mixer = (DsMixer*)self;
    // For example, 2048 bytes at a block align of 4 is 512 frames; a zero align falls back to 4.
    const int align = mixer->m_format.nBlockAlign ? mixer->m_format.nBlockAlign : 4;
    mixer->render(stream, bytes / align);
}

void DsMixer::add(DsBuffer* buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_buffers.push_back(buffer);
}

void DsMixer::remove(DsBuffer* buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
}

size_t DsMixer::bufferCount(bool only3d) const
{
    // This takes no lock; GetCaps holds the mixer lock around it. The primary buffer is never
    // counted.
    size_t count = 0;
    for (DsBuffer* buffer : m_buffers)
        if (!buffer->isPrimary() && (!only3d || buffer->is3d()))
            count++;
    return count;
}

HRESULT DsMixer::setFormat(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || (format.nChannels != 1 && format.nChannels != 2)
        || (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) || format.nSamplesPerSec < 100
        || format.nSamplesPerSec > 200000)
        return DSERR_BADFORMAT;
    // The device is reopened outside the lock: its callback takes it.
    const bool reopen = m_device != 0;
    if (reopen)
        closeDevice();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_format = format;
        // The block align is derived rather than taken from the caller: mono 8-bit gives 1 and
        // stereo 16-bit gives 4, and 22050 Hz stereo 16-bit averages 88200 bytes a second.
        m_format.nBlockAlign = (WORD)(format.nChannels * format.wBitsPerSample / 8);
        m_format.nAvgBytesPerSec = m_format.nBlockAlign * format.nSamplesPerSec;
        m_format.cbSize = 0;
    }
    // If reopening fails, the new format stays and no device runs.
    if (reopen && !openDevice())
        return DSERR_GENERIC;
    return DS_OK;
}

void DsMixer::commitDeferred()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Each pending copy is applied once and its flag cleared, so a second commit changes nothing.
    if (listenerPending)
        listener = pendingListener;
    listenerPending = false;
    for (DsBuffer* buffer : m_buffers) {
        if (buffer->pending3dSet)
            buffer->params3d = buffer->pending3d;
        buffer->pending3dSet = false;
    }
}

void DsMixer::eaxChanged()
{
    // -10000 is the floor, so only a room level above it turns the reverb on.
    m_reverbOn = eax.lRoom > -10000;
    DSFXI3DL2Reverb p{};
    p.lRoom = 0;  // the room level scales the sends instead
    // Values are clamped into the I3DL2 ranges: an lRoomHF of -12000 becomes -10000, and a decay
    // time of 0.05 becomes 0.1.
    p.lRoomHF = std::min<LONG>(0, std::max<LONG>(-10000, eax.lRoomHF));
    p.flDecayTime = std::max(0.1f, eax.flDecayTime);
    p.flDecayHFRatio = std::max(0.1f, eax.flDecayHFRatio);
    p.lReflections = eax.lReflections;
    p.flReflectionsDelay = eax.flReflectionsDelay;
    p.lReverb = eax.lReverb;
    p.flReverbDelay = eax.flReverbDelay;
    // An environment diffusion of 1.0 becomes 100 percent.
    p.flDiffusion = eax.flEnvironmentDiffusion * 100.0f;
    p.flDensity = 100.0f;
    p.flHFReference = 5000.0f;
    // The reverb is cleared only on its first configure, and later calls keep the tail. Recording
    // the rate lets render reconfigure when setFormat changes it.
    m_reverb.configure((int)m_format.nSamplesPerSec, DsI3DL2ReverbEffect::settingsOf(p), m_reverbRate == 0);
    m_reverbRate = (int)m_format.nSamplesPerSec;
}

void DsMixer::render(void* output, int frames)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int rate = (int)m_format.nSamplesPerSec;
    // m_mix starts at zero for summing, while m_voice is overwritten by each buffer, so resizing
    // it is enough.
    m_mix.assign((size_t)frames * 2, 0.0f);
    m_voice.resize((size_t)frames * 2);
    if (m_reverbOn) {
        m_send.assign((size_t)frames, 0.0f);
        m_wet.resize((size_t)frames * 2);
        // The reverb is reconfigured whenever the output rate differs from the one it was last
        // configured at.
        if (m_reverbRate != rate)
            eaxChanged();
    }
    const float room = DsReverb::gainOf((float)eax.lRoom);
    for (DsBuffer* buffer : m_buffers) {
        // Primary and stopped buffers add nothing to the mix.
        if (buffer->isPrimary() || !buffer->isPlaying())
            continue;
        float left = 0.0f;
        float right = 0.0f;
        // Fills m_voice with the buffer's stereo frames and sets the left and right gains it is
        // mixed at.
        buffer->renderVoice(m_voice.data(), frames, rate, listener, left, right);
        for (int n = 0; n < frames; n++) {
            m_mix[(size_t)(2 * n)] += m_voice[(size_t)(2 * n)] * left;
            m_mix[(size_t)(2 * n + 1)] += m_voice[(size_t)(2 * n + 1)] * right;
        }
        // 3D buffers feed the environmental reverb by the listener's room
        // level and their own room level.
        if (m_reverbOn && buffer->is3d()) {
            // For example, with both room levels at unity gain and side gains of 0.8 and 0.4, the
            // send is 0.6.
            const float send = room * DsReverb::gainOf((float)buffer->eax.lRoom) * (left + right) * 0.5f;
            for (int n = 0; n < frames; n++)
                m_send[(size_t)n] += (m_voice[(size_t)(2 * n)] + m_voice[(size_t)(2 * n + 1)]) * 0.5f * send;
        }
    }
    if (m_reverbOn) {
        // The wet output is stereo and is added to the dry mix.
        m_reverb.process(m_send.data(), m_wet.data(), frames);
        for (size_t i = 0; i < m_mix.size(); i++)
            m_mix[i] += m_wet[i];
    }
    // A mono output averages the two mixed channels.
    const bool mono = m_format.nChannels == 1;
    if (m_format.wBitsPerSample == 8) {
        uint8_t* out = (uint8_t*)output;
        for (int n = 0; n < frames; n++) {
            for (int c = 0; c < (mono ? 1 : 2); c++) {
                float v = mono ? (m_mix[(size_t)(2 * n)] + m_mix[(size_t)(2 * n + 1)]) * 0.5f : m_mix[(size_t)(2 * n + c)];
                // Values are clamped to ±1, after which -1 maps to 1, 0 to 128 and 1 to 255.
                v = std::max(-1.0f, std::min(1.0f, v));
                *out++ = (uint8_t)std::lrint(v * 127.0f + 128.0f);
            }
        }
    } else {
        int16_t* out = (int16_t*)output;
        for (int n = 0; n < frames; n++) {
            for (int c = 0; c < (mono ? 1 : 2); c++) {
                float v = mono ? (m_mix[(size_t)(2 * n)] + m_mix[(size_t)(2 * n + 1)]) * 0.5f : m_mix[(size_t)(2 * n + c)];
                // There is no clamp before scaling; the integer clamp turns 1.0, which scales to
                // 32768, into 32767.
                long s = std::lrint(v * 32768.0f);
                *out++ = (int16_t)std::max(-32768L, std::min(32767L, s));
            }
        }
    }
}
