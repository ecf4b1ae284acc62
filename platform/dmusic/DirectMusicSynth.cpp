/*
 * Wraps one FluidSynth synthesizer. Create loads the library, silences its logging, sets up the
 * settings and loads the first General MIDI SoundFont that works, then opens an audio device
 * unless the run is silent. Play feeds a MIDI file to a FluidSynth player. Sound comes from the
 * device callback or from Render, and both call Watch under the same mutex, which turns the
 * player's loop wraps and end into Repeated and Ended events for the listener. One global pointer
 * marks the synthesizer of the active port.
 */
#include "platform/dmusic/DirectMusicSynth.h"

#include "platform/dmusic/FluidSynthFunctions.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// The destructor clears this when it points at the synthesizer being destroyed, so Active stops
// returning it.
std::atomic<DirectMusicSynth*> ActiveSynth{nullptr};

// General MIDI SoundFonts of the system's packages, the smallest first.
const char* const SoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
};

// Either variable means no audio device is opened; playback then advances only through Render.
bool Silent()
{
    const char* headless = getenv("KB2_HEADLESS");
    const char* audio = getenv("SDL_AUDIODRIVER");
    return (headless && !strcmp(headless, "1")) || (audio && !strcmp(audio, "dummy"));
}

void Quiet(int, const char*, void*) {}

}  // namespace

DirectMusicSynth* DirectMusicSynth::Create()
{
    if (!FluidSynth::library().load())
        return nullptr;
    static std::once_flag logs;
    // FluidSynth's log functions are set per process, so a no-op is installed for every level just
    // once.
    std::call_once(logs, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; level++)
            FluidSynth::fluid_set_log_function(level, Quiet, nullptr);
    });
    DirectMusicSynth* s = new DirectMusicSynth();
    s->settings = FluidSynth::new_fluid_settings();
    if (!s->settings) {
        delete s;
        return nullptr;
    }
    // Read before any setting changes, so SetLevel can scale against FluidSynth's default gain.
    FluidSynth::fluid_settings_getnum_default(s->settings, "synth.gain", &s->defaultgain);
    FluidSynth::fluid_settings_setnum(s->settings, "synth.sample-rate", Rate);
    // Player timing follows the samples synthesized rather than the wall clock, so playback
    // advances with Render even without a device.
    FluidSynth::fluid_settings_setstr(s->settings, "player.timing-source", "sample");
    FluidSynth::fluid_settings_setint(s->settings, "synth.reverb.active", 0);
    FluidSynth::fluid_settings_setint(s->settings, "synth.chorus.active", 0);
    s->synth = FluidSynth::new_fluid_synth(s->settings);
    bool loaded = false;
    // The first font that passes the check and loads wins, and !loaded prevents any later load. A
    // null synth leaves loaded false, so Create fails.
    for (const char* font : SoundFonts)
        if (s->synth && !loaded && FluidSynth::fluid_is_soundfont(font))
            loaded = FluidSynth::fluid_synth_sfload(s->synth, font, 1) != FLUID_FAILED;
    if (!loaded) {
        delete s;
        return nullptr;
    }
    if (!Silent())
        s->device = FluidSynth::new_fluid_audio_driver2(s->settings, DeviceCallback, s);
    return s;
}

DirectMusicSynth::~DirectMusicSynth()
{
    if (ActiveSynth == this)
        ActiveSynth = nullptr;
    // The device is deleted first so that its callback, which uses synth, has stopped before the
    // synthesizer is deleted.
    if (device)
        FluidSynth::delete_fluid_audio_driver(device);
    Stop();
    if (synth)
        FluidSynth::delete_fluid_synth(synth);
    if (settings)
        FluidSynth::delete_fluid_settings(settings);
}

DirectMusicSynth* DirectMusicSynth::Active()
{
    return ActiveSynth;
}

void DirectMusicSynth::SetActive(DirectMusicSynth* synth)
{
    ActiveSynth = synth;
}

bool DirectMusicSynth::Play(const void* data, int bytes, int loops)
{
    // Stop takes the lock itself, so it must run before this guard; std::mutex is not recursive.
    Stop();
    std::lock_guard<std::mutex> guard(lock);
    player = FluidSynth::new_fluid_player(synth);
    if (!player)
        return false;
    if (FluidSynth::fluid_player_add_mem(player, data, (size_t)bytes) != FLUID_OK) {
        FluidSynth::delete_fluid_player(player);
        player = nullptr;
        return false;
    }
    // loops goes to FluidSynth, where -1 repeats endlessly, and also seeds playsleft, so Watch
    // counts down from the same number.
    FluidSynth::fluid_player_set_loop(player, loops);
    lasttick = 0;
    playsleft = loops;
    ended = false;
    return FluidSynth::fluid_player_play(player) == FLUID_OK;
}

void DirectMusicSynth::Stop()
{
    std::lock_guard<std::mutex> guard(lock);
    if (player) {
        FluidSynth::fluid_player_stop(player);
        FluidSynth::delete_fluid_player(player);
        player = nullptr;
    }
    // Channel -1 silences every channel, cutting notes the player left sounding.
    if (synth)
        FluidSynth::fluid_synth_all_sounds_off(synth, -1);
}

void DirectMusicSynth::SetLevel(float level)
{
    // A default gain of 0.2 and a level of 0.5 give 0.1. This runs without the lock.
    FluidSynth::fluid_synth_set_gain(synth, (float)(defaultgain * level));
}

bool DirectMusicSynth::Render(int16_t* interleaved, int frames)
{
    std::lock_guard<std::mutex> guard(lock);
    // Left samples go to the even slots and right samples to the odd slots of one buffer (offsets
    // 0 and 1, stride 2), so the buffer needs 2 * frames values.
    const bool ok = FluidSynth::fluid_synth_write_s16(synth, frames, interleaved, 0, 2, interleaved, 1, 2) == FLUID_OK;
    Watch();
    return ok;
}

int DirectMusicSynth::DeviceCallback(void* data, int frames, int nfx, float* fx[], int nout, float* out[])
{
    DirectMusicSynth* s = (DirectMusicSynth*)data;
    std::lock_guard<std::mutex> guard(s->lock);
    int result;
    // With no effect buffers, the four effect outputs are pointed at the two main outputs twice
    // over, so any effect signal is mixed into them.
    if (nfx == 0 && nout >= 2) {
        float* dry[4] = {out[0], out[1], out[0], out[1]};
        result = FluidSynth::fluid_synth_process(s->synth, frames, 4, dry, nout, out);
    } else {
        result = FluidSynth::fluid_synth_process(s->synth, frames, nfx, fx, nout, out);
    }
    // Called with the lock still held, as in Render.
    s->Watch();
    return result;
}

void DirectMusicSynth::SetListener(Listener heard, void* context)
{
    std::lock_guard<std::mutex> guard(lock);
    listener = heard;
    listenercontext = context;
}

void DirectMusicSynth::Watch()
{
    // Once ended is set, no further events are sent until Play resets it.
    if (!player || ended)
        return;
    // The player goes on sounding the last notes for a while after the
    // file's end: the end is the last play reaching the file's last tick.
    const int tick = FluidSynth::fluid_player_get_current_tick(player);
    // A tick lower than the last one means the player wrapped to the start of the file for another
    // play.
    const bool repeated = tick < lasttick;
    lasttick = tick;
    // A playsleft of -1 (endless) or 0 is left alone. For example, loops 2 starts playsleft at 2
    // and the first wrap makes it 1; on that last play, reaching the total tick count ends the
    // file even while notes still ring.
    if (repeated && playsleft > 0)
        playsleft--;
    const bool done = FluidSynth::fluid_player_get_status(player) == FLUID_PLAYER_DONE
        || (playsleft == 1 && tick >= FluidSynth::fluid_player_get_total_ticks(player));
    if (done)
        ended = true;
    if (listener && (done || repeated))
        listener(listenercontext, done ? Ended : Repeated);
}

unsigned DirectMusicSynth::Milliseconds()
{
    // Measured on the steady clock from construction and truncated to unsigned.
    return (unsigned)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
        .count();
}
