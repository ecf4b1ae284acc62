// Samples: a block of PCM sound held by the software mixer or the output,
// with its playback defaults, and the system state's sample table.
#pragma once

#include "soundlib/include/sndx.h"

struct SNDX_FILE;

constexpr int SNDX_SAMPLE_NAMELEN = 256;
constexpr int SNDX_SAMPLE_MAXCHANNELS = 16;

typedef bool (*SNDX_SAMPLE_ALLOCOP)(SNDX_SAMPLE* sample);
typedef void (*SNDX_SAMPLE_FREEOP)(SNDX_SAMPLE* sample);
typedef bool (*SNDX_SAMPLE_UPLOADOP)(SNDX_SAMPLE* sample, const void* source, int offset, int bytes,
                                     unsigned mode);
typedef bool (*SNDX_SAMPLE_LOCKOP)(SNDX_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2,
                                   unsigned* len1, unsigned* len2);
typedef bool (*SNDX_SAMPLE_UNLOCKOP)(SNDX_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1,
                                     unsigned len2);

struct SNDX_SAMPLE {
    char name[SNDX_SAMPLE_NAMELEN];
    int index;            // table slot, or -2 / -1000 outside the table
    void* data;           // sample memory (software samples)
    unsigned length;      // samples
    unsigned loopstart;
    unsigned looplength;
    int loopguard;        // where a guard sample is written, -1 = none
    int maxplaybacks;     // -1 = unlimited
    int channels;         // multichannel samples
    unsigned mode;
    int deffreq;
    int defvol;
    int defpan;
    int defpri;
    int varfreq;
    int varvol;
    int varpan;
    unsigned char songsample;  // loaded by a song: the master volume leaves it alone
    int reserved;
    int refrate;
    float mindistance;
    float maxdistance;
    void* decoder;        // decoder-private state (streams)
    int hardware;
    int driverword;

    SNDX_SAMPLE_ALLOCOP opAlloc;
    SNDX_SAMPLE_FREEOP opFree;
    SNDX_SAMPLE_UPLOADOP opUpload;
    SNDX_SAMPLE_LOCKOP opLock;
    SNDX_SAMPLE_UNLOCKOP opUnlock;

    // Driver-private: the software mixer's block, staging buffer and lock
    // offset, and the values the loop guard replaced (one per channel plane).
    void* block;
    void* staging;
    int lockoffset;
    unsigned guardsaved[SNDX_SAMPLE_MAXCHANNELS];
};

SNDX_SAMPLE* SNDX_Sample_Create(int index, unsigned mode);
SNDX_SAMPLE* SNDX_Sample_AllocEx(int index, int length, unsigned mode, int deffreq, int defvol, int defpan,
                                 int defpri, int channels);
// A sample for `frames` frames of data read from a file, in the data's
// mode: full volume, centred when mono (stereo keeps its own placement),
// priority 255. When the caller's mode forces mono, stereo data is kept out
// of hardware 3D.
SNDX_SAMPLE* SNDX_Sample_AllocForData(int index, int frames, unsigned callermode, unsigned datamode,
                                      int frequency);
SNDX_SAMPLE* SNDX_Sample_LoadInternal(int index, const char* nameordata, unsigned mode, int offset, int length,
                                      SNDX_FILE* file);
void SNDX_Sample_FixLoop(SNDX_SAMPLE* sample);
// Converts `bytes` bytes of source data into the sample's format; false
// when compressed data is damaged or runs past those bytes.
bool SNDX_Sample_ConvertData(void* destination, const void* source, int bytes, unsigned samplemode,
                             unsigned sourcemode, int channels);
// Bytes per sample frame of a sample with this mode (one plane of a multichannel sample).
int SNDX_Sample_FrameBytes(unsigned mode);
// The whole sample's byte length.
int SNDX_Sample_ByteLength(const SNDX_SAMPLE* sample);
// Number of channels that currently play the sample.
int SNDX_Sample_CountPlaying(SNDX_SAMPLE* sample);
// Puts back the values the loop guard replaced and forgets the guard.
void SNDX_Sample_RestoreGuard(SNDX_SAMPLE* sample);
// True for a sample record that exists (stale pointers are ignored).
bool SNDX_Sample_IsLive(const SNDX_SAMPLE* sample);
