/*
 * Sets the mixer's global defaults and a table describing each mixer kind: every row has a name,
 * and only the FPU, MMXP5 and MMXP6 quality rows supply function pointers, the last two without
 * the first two slots. Every other row keeps null pointers and the same default values. A
 * 256-entry pan table follows, built by macros that expand 16 groups of 16 calls to P. For
 * example, entry 1 is 16, entry 64 is floor(sqrt(16384)) = 128, and entry 255 is
 * floor(sqrt(65280)) = 255.
 */
#include "soundlib/x86common/src/mixer.h"

bool SNDX_Mixer_Vectors = true;
// The ramp length and its reciprocal are set separately. Changing one does not update the other.
int SNDX_Mixer_RampLength = 128;
// This is the constant 1/128, not a value computed from SNDX_Mixer_RampLength, so any change to
// the ramp length must also change this value.
float SNDX_Mixer_RampReciprocal = 1.0f / 128.0f;

// The array is sized by SNDX_MIXER_COUNT, and fourteen rows are written. If the count is larger,
// the rows past these are zero-initialized.
SNDX_MIXERDESC SNDX_Mixers[SNDX_MIXER_COUNT] = {
    {"SNDX_MIXER_AUTODETECT", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_BLENDMODE", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_MMXP5", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_MMXP6", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_QUALITY_AUTODETECT", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0,
     nullptr},
    {"SNDX_MIXER_QUALITY_FPU", SNDX_MixerFPU_Init, SNDX_MixerFPU_Close, SNDX_MixerFPU_Clear, SNDX_MixerFPU_Mix,
     SNDX_MixerFPU_Convert, 32, 2, nullptr, nullptr, 0, 7, nullptr},
    {"SNDX_MIXER_QUALITY_MMXP5", nullptr, nullptr, SNDX_MixerMMX_Clear, SNDX_MixerMMXP5_Mix, SNDX_MixerMMX_Convert,
     16, 2, nullptr, nullptr, 0, 3, nullptr},
    {"SNDX_MIXER_QUALITY_MMXP6", nullptr, nullptr, SNDX_MixerMMX_Clear, SNDX_MixerMMXP6_Mix, SNDX_MixerMMX_Convert,
     16, 2, nullptr, nullptr, 0, 3, nullptr},
    {"SNDX_MIXER_MONO", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_QUALITY_MONO", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_C", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_QUALITY_C", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0, nullptr},
    {"SNDX_MIXER_QUALITY_C_CUBIC", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0,
     nullptr},
    {"SNDX_MIXER_QUALITY_C_SPLINE", nullptr, nullptr, nullptr, nullptr, nullptr, 16, 2, nullptr, nullptr, 0, 0,
     nullptr},
};

// P[i] = floor(sqrt(256 i)).
const int SNDX_Mixer_PanTable[256] = {
#define P(i) (int)__builtin_floor(__builtin_sqrt(256.0 * (i)))
#define P4(i) P(i), P(i + 1), P(i + 2), P(i + 3)
#define P16(i) P4(i), P4(i + 4), P4(i + 8), P4(i + 12)
    P16(0), P16(16), P16(32), P16(48), P16(64), P16(80), P16(96), P16(112),
    P16(128), P16(144), P16(160), P16(176), P16(192), P16(208), P16(224), P16(240)
#undef P16
#undef P4
#undef P
};
