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

    // What the synthesizer tells about the file it plays.
    enum Happening { Repeated = 1, Ended = 2 };
    typedef void (*Listener)(void* context, Happening what);

    // Null when FluidSynth or every SoundFont is missing.
    static DirectMusicSynth* Create();
    ~DirectMusicSynth();

    // The synthesizer of the active port (null when none is active).
    static DirectMusicSynth* Active();
    static void SetActive(DirectMusicSynth* synth);

    // Plays MIDI file bytes from the start; `loops` plays, -1 endless.
    bool Play(const void* data, int bytes, int loops);
    void Stop();
    // Sets the output level as a factor of FluidSynth's default gain.
    void SetLevel(float level);
    bool Render(int16_t* interleaved, int frames);
    bool HasDevice() const { return device != nullptr; }
    // Milliseconds since the synthesizer started.
    unsigned Milliseconds();
    // Told when the playing file starts a repeat or reaches its end (on the
    // thread that renders); null for nobody.
    void SetListener(Listener listener, void* context);

private:
    DirectMusicSynth() = default;

    // Sees the player's repeats and end; with the lock held.
    void Watch();
    static int DeviceCallback(void* data, int frames, int nfx, float* fx[], int nout, float* out[]);

    _fluid_hashtable_t* settings = nullptr;
    _fluid_synth_t* synth = nullptr;
    _fluid_audio_driver_t* device = nullptr;
    _fluid_player_t* player = nullptr;
    std::mutex lock;
    Listener listener = nullptr;
    void* listenercontext = nullptr;
    int lasttick = 0;
    int playsleft = 0;  // plays of the file still to come, this one counted; -1 endless
    bool ended = false;
    double defaultgain = 0.2;  // FluidSynth's own, read from its settings
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
