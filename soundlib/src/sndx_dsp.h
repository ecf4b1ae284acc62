// DSP units (routines the software mixer runs over each block in priority
// order), per-channel 3D attributes, recording into a sample and the
// processor tests behind the mixer choice.
#pragma once

#include "soundlib/include/sndx.h"

struct SNDX_CHANNEL;

// A ring link: a sentinel (owner null) heads a ring of items.
struct SNDX_LINK {
    SNDX_LINK* next;
    SNDX_LINK* prev;
    void* owner;
};

void SNDX_Link_Init(SNDX_LINK* head);
void SNDX_Link_Remove(SNDX_LINK* item);
void SNDX_Link_AddBefore(SNDX_LINK* item, SNDX_LINK* before);
bool SNDX_Link_IsEmpty(const SNDX_LINK* head);

struct SNDX_DSPUNIT {
    SNDX_LINK link;        // in the state's DSP list (owner = this unit)
    SNDX_DSPCALLBACK callback;
    int priority;
    unsigned char active;
    void* userdata;
    SNDX_LINK items;       // attached channels (the effects unit's play list)
};

void SNDX_DSP_Init();
// Unlinks and frees every unit of the list (the mixer's close).
void SNDX_DSP_FreeAll();

float SNDX_3D_NearestListenerDistance(SNDX_CHANNEL* channel);
bool SNDX_3D_UpdateChannel(SNDX_CHANNEL* channel);
void SNDX_3D_UpdateAll();

// Starts the output's recording into the sample (the library's callers
// have no recording; no output of this system records).
bool SNDX_Record_StartSample(SNDX_SAMPLE* sample, bool loop);
void SNDX_Record_WriteToSample(int offset, int length);

bool SNDX_CPU_HasCPUID();
bool SNDX_CPU_HasMMX();
bool SNDX_CPU_IsP6();
