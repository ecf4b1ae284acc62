// The software synthesizer behind the DirectMusic ports: FluidSynth with a
// General MIDI SoundFont, playing to an audio device of its own or, where
// there is none, rendered on request.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
struct _fluid_player_t;

class DirectMusicSynth {
public:
    static constexpr int Rate = 44100;

    // Null when FluidSynth or every SoundFont is missing.
    static DirectMusicSynth* Create();
    ~DirectMusicSynth();

    // The synthesizer of the active port (null when none is active).
    static DirectMusicSynth* Active();
    static void SetActive(DirectMusicSynth* synth);

    // Plays MIDI file bytes from the start; `loops` plays, -1 endless.
    bool Play(const void* data, int bytes, int loops);
    void Stop();
    void SetGain(float gain);
    bool Render(int16_t* interleaved, int frames);
    bool HasDevice() const { return device != nullptr; }
    // Milliseconds since the synthesizer started.
    unsigned Milliseconds();

private:
    DirectMusicSynth() = default;

    _fluid_hashtable_t* settings = nullptr;
    _fluid_synth_t* synth = nullptr;
    _fluid_audio_driver_t* device = nullptr;
    _fluid_player_t* player = nullptr;
    std::mutex lock;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
