// The FluidSynth functions the DirectMusic synthesizer calls, opened on
// first use.
#pragma once

#include <fluidsynth.h>

#include "platform/delayload/LazyLibrary.h"

// X-macro list: F is applied to each name, and the same list feeds KB2_LAZY_DECLARATIONS below and
// KB2_LAZY_DEFINITIONS in the source file, so both expansions stay in step. A FluidSynth function
// can be called as FluidSynth::name only once its entry is here, and one added entry updates both
// sides.
#define KB2_FLUIDSYNTH_FUNCTIONS(F)  \
    F(delete_fluid_audio_driver)     \
    F(delete_fluid_player)           \
    F(delete_fluid_settings)         \
    F(delete_fluid_synth)            \
    F(fluid_is_soundfont)            \
    F(fluid_player_add_mem)          \
    F(fluid_player_get_current_tick) \
    F(fluid_player_get_status)       \
    F(fluid_player_get_total_ticks)  \
    F(fluid_player_play)             \
    F(fluid_player_set_loop)         \
    F(fluid_player_stop)             \
    F(fluid_set_log_function)        \
    F(fluid_settings_getnum_default) \
    F(fluid_settings_setint)         \
    F(fluid_settings_setnum)         \
    F(fluid_settings_setstr)         \
    F(fluid_synth_all_sounds_off)    \
    F(fluid_synth_process)           \
    F(fluid_synth_set_gain)          \
    F(fluid_synth_sfload)            \
    F(fluid_synth_write_s16)         \
    F(new_fluid_audio_driver2)       \
    F(new_fluid_player)              \
    F(new_fluid_settings)            \
    F(new_fluid_synth)

namespace FluidSynth {

// FluidSynth's library with the functions above:
// FluidSynth::library().load() opens them.
KB2_LAZY_DECLARATIONS(KB2_FLUIDSYNTH_FUNCTIONS)

} // namespace FluidSynth
