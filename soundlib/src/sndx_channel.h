// Channels: one voice that plays one sample. The record carries the core's
// fields, the driver operations bound per channel, and the software mixer's
// fields.
#pragma once

#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_dsp.h"

struct SNDX_CHANNEL;

typedef void (*SNDX_CHANNEL_RESETOP)(SNDX_CHANNEL* channel);
typedef void (*SNDX_CHANNEL_RELEASEOP)(SNDX_CHANNEL* channel);
typedef bool (*SNDX_CHANNEL_SETSAMPLEOP)(SNDX_CHANNEL* channel, SNDX_SAMPLE* sample);
typedef bool (*SNDX_CHANNEL_STARTOP)(SNDX_DSPUNIT* unit, SNDX_CHANNEL* channel, SNDX_SAMPLE* sample);
typedef bool (*SNDX_CHANNEL_STOPOP)(SNDX_CHANNEL* channel);
typedef bool (*SNDX_CHANNEL_SETFREQUENCYOP)(SNDX_CHANNEL* channel, int frequency);
typedef bool (*SNDX_CHANNEL_SETFREQUENCYFLOATOP)(SNDX_CHANNEL* channel, float frequency);
typedef bool (*SNDX_CHANNEL_SETVOLUMEOP)(SNDX_CHANNEL* channel, int volume);
typedef bool (*SNDX_CHANNEL_SETPANOP)(SNDX_CHANNEL* channel, int pan, int unused);
typedef bool (*SNDX_CHANNEL_SETPAUSEDOP)(SNDX_CHANNEL* channel, bool paused);
typedef bool (*SNDX_CHANNEL_SETPOSITIONOP)(SNDX_CHANNEL* channel, unsigned position);
typedef unsigned (*SNDX_CHANNEL_GETPOSITIONOP)(SNDX_CHANNEL* channel);
typedef bool (*SNDX_CHANNEL_GETLEVELSOP)(SNDX_CHANNEL* channel, float* left, float* right);
typedef bool (*SNDX_CHANNEL_ISPLAYINGOP)(SNDX_CHANNEL* channel);
typedef bool (*SNDX_CHANNEL_SETLOOPMODEOP)(SNDX_CHANNEL* channel, unsigned loopmode);
typedef bool (*SNDX_CHANNEL_3DUPDATEOP)(SNDX_CHANNEL* channel, int frequency, int volume, int pan);

// Channel flags.
enum : unsigned {
    SNDX_CHANNEL_ABSOLUTEVOLUME = 0x1,
    SNDX_CHANNEL_MUTED = 0x2,
    SNDX_CHANNEL_SURROUND = 0x4,
    SNDX_CHANNEL_RESERVED = 0x8,
    SNDX_CHANNEL_PAUSED = 0x10,
    SNDX_CHANNEL_INLIST = 0x20,
    SNDX_CHANNEL_DRIVERBIT = 0x40,
    SNDX_CHANNEL_STARTING = 0x200,
    SNDX_CHANNEL_STOPPING = 0x2000
};

constexpr int SNDX_CHANNEL_SERIALMAX = 0x7FFFF;
constexpr int SNDX_CHANNEL_EXTRA = 16;

struct SNDX_CHANNEL {
    SNDX_LINK link;       // in a DSP unit's play list or in the stopped list (owner = this channel)

    int index;            // -1000 for the system channel
    int handle;           // serial << 12 | index
    int serial;           // 1..0x7FFFF
    int volume;
    int frequency;        // -1 right after a play
    int pan;              // 0..255, -1 stereo pass-through
    int priority;         // 0 when stopped
    unsigned flags;
    unsigned loopmode;    // 1 off, 2 normal, 4 bidirectional
    int levelleft;
    int levelright;
    int levelaverage;
    int volumescale;      // 255
    float floatscale;     // 1.0
    float mindistance;
    float maxdistance;
    SNDX_SAMPLE* sample;  // bound sample; null = not playing
    SNDX_CHANNEL* chainnext;
    int chainmember;
    void* mediaplayer;    // the DirectShow graph that holds an extra record (flag 0x40)

    // 3D.
    float position3d[3];
    float velocity3d[3];
    float distancefactor;
    int volume3d;

    SNDX_CHANNEL_RESETOP opReset;
    SNDX_CHANNEL_RELEASEOP opRelease;
    SNDX_CHANNEL_SETSAMPLEOP opSetSample;
    SNDX_CHANNEL_STARTOP opStart;
    SNDX_CHANNEL_STOPOP opStop;
    SNDX_CHANNEL_SETFREQUENCYOP opSetFrequency;
    SNDX_CHANNEL_SETFREQUENCYFLOATOP opSetFrequencyFloat;
    SNDX_CHANNEL_SETVOLUMEOP opSetVolume;
    SNDX_CHANNEL_SETPANOP opSetPan;
    SNDX_CHANNEL_SETPAUSEDOP opSetPaused;
    SNDX_CHANNEL_SETPOSITIONOP opSetPosition;
    SNDX_CHANNEL_GETPOSITIONOP opGetPosition;
    SNDX_CHANNEL_GETLEVELSOP opGetLevels;
    SNDX_CHANNEL_ISPLAYINGOP opIsPlaying;
    SNDX_CHANNEL_SETLOOPMODEOP opSetLoopMode;
    SNDX_CHANNEL_3DUPDATEOP op3DUpdate;

    // Software mixer.
    unsigned startoffset;
    int swvolume;         // after muting
    int swpan;
    SNDX_DSPUNIT* dspunit;
    SNDX_CHANNEL* subchannel;  // next plane of a multichannel sample
    int targetleft;
    int targetright;
    int targetmono;
    int volumefactor;     // 0..255
    float frequencyfactor;
    unsigned positionwhole;
    unsigned positionfraction;
    unsigned speedfraction;
    unsigned speedwhole;
    int direction;        // 1 forward, 2 backward
    unsigned* leveltable; // two peaks per ring block (level metering)
    void* data;           // this plane's sample data
    int ramptargetleft;
    int ramptargetright;
    int rampleft;         // current volume, 8.8
    int rampright;
    int rampstepleft;     // per sample, 8.8
    int rampstepright;
    int rampcount;        // samples of ramp left

    // The output's own state of a hardware channel.
    void* driverdata;
};

SNDX_CHANNEL* SNDX_Channel_Get(int handle);
int SNDX_Channel_NewHandle(int index);
SNDX_CHANNEL* SNDX_PlaySoundInternal(int index, int pool, SNDX_SAMPLE* sample, int priority, int excluded,
                                     bool stopsame);
void SNDX_Channel_ResetRecord(SNDX_CHANNEL* channel);

// Pools of the free search.
enum { SNDX_POOL_SOFTWARE = 0, SNDX_POOL_HW3D = 1, SNDX_POOL_HW2D = 2 };
