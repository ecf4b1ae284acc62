// The mixer table: one record per mixer type. Types 5 (floating point) and
// 6/7 (16-bit saturating integer) carry routines; the rest only a name.
#pragma once

#include "soundlib/src/sndx_dsp.h"

struct SNDX_CRITICALSECTION;

typedef bool (*SNDX_MIXER_INITOP)();
typedef void (*SNDX_MIXER_CLOSEOP)();
typedef void (*SNDX_MIXER_CLEAROP)(void* buffer, int frames);
typedef void (*SNDX_MIXER_MIXOP)(void* buffer, SNDX_LINK* channels, int frames, int unused);
typedef void (*SNDX_MIXER_CONVERTOP)(void* output, const void* buffer, int frames);

struct SNDX_MIXERDESC {
    const char* name;
    SNDX_MIXER_INITOP init;
    SNDX_MIXER_CLOSEOP close;
    SNDX_MIXER_CLEAROP clear;
    SNDX_MIXER_MIXOP mix;
    SNDX_MIXER_CONVERTOP convert;
    int bits;              // per mix-buffer sample: 32 float, 16 integer
    int channels;          // 2
    void* rawbuffer;       // the mix buffer as allocated
    void* buffer;          // 16-byte aligned
    int blockindex;        // next block to mix
    int alignment;
    SNDX_CRITICALSECTION* lock;
};

extern SNDX_MIXERDESC SNDX_Mixers[SNDX_MIXER_COUNT];

// Whether the inner loops use the processor's vector instructions where they
// have a form for the source (true, the default) or the scalar loops alone.
// Both give the same output to the bit; tests compare them.
extern bool SNDX_Mixer_Vectors;

// Ramp length in samples (mix rate x 128 / 44100) and its reciprocal.
extern int SNDX_Mixer_RampLength;
extern float SNDX_Mixer_RampReciprocal;

bool SNDX_MixerFPU_Init();
void SNDX_MixerFPU_Close();
void SNDX_MixerFPU_Clear(void* buffer, int frames);
void SNDX_MixerFPU_Mix(void* buffer, SNDX_LINK* channels, int frames, int unused);
void SNDX_MixerFPU_Convert(void* output, const void* buffer, int frames);

void SNDX_MixerMMX_Clear(void* buffer, int frames);
void SNDX_MixerMMX_Convert(void* output, const void* buffer, int frames);
void SNDX_MixerMMXP5_Mix(void* buffer, SNDX_LINK* channels, int frames, int unused);
void SNDX_MixerMMXP6_Mix(void* buffer, SNDX_LINK* channels, int frames, int unused);

// The pan law P[i] = floor(sqrt(256 i)).
extern const int SNDX_Mixer_PanTable[256];
