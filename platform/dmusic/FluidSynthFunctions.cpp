/*
 * Defines the lazily opened FluidSynth functions listed in the header.
 */
#include "platform/dmusic/FluidSynthFunctions.h"

namespace FluidSynth {

KB2_LAZY_DEFINITIONS(KB2_FLUIDSYNTH_FUNCTIONS, KB2_FLUIDSYNTH_SONAMES)

} // namespace FluidSynth
