// The Windows Media bridge: ASF files (typically Windows Media Audio) are
// decoded by the system's Windows Media runtime ("wmvcore.dll"), which reads
// the library's own file through a read-only stream and hands back 16-bit
// PCM of the audio stream.
#pragma once

#include <cstdint>

#include "soundlib/src/sndx_format.h"

struct IWMSyncReader;
struct IWMProfile;
struct INSSBuffer;
class CROStream;

struct SNDX_ASF_STATE {
    IWMSyncReader* reader;
    CROStream* stream;
    unsigned short audiostream;
    unsigned short videostream;
    uint64_t lasttime;  // 100-ns units
    // What the last runtime sample held beyond the caller's request; served
    // by the next read.
    INSSBuffer* pending;
    unsigned pendingoffset;
};

// True when the runtime is bound ("wmvcore.dll" and its "WMCreateSyncReader").
bool SNDX_ASF_LoadRuntime();
bool SNDX_ASF_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* reserved, int* lengthbytes, void** decoder,
                   int* framebytes, int* blocksize, int* dataoffset, int* lengthms);
// Reads the next decoded bytes of the audio stream, at most *bytes; *bytes
// becomes the count delivered. False at the end of the data.
bool SNDX_ASF_ReadBlock(void* decoder, void* unused1, void* unused2, void* destination, int* bytes);
bool SNDX_ASF_SetTime(void* decoder, unsigned milliseconds);
bool SNDX_ASF_Free(void* decoder);
bool SNDX_ASF_FindStreams(SNDX_ASF_STATE* state, IWMProfile* profile);
SNDX_SAMPLE* SNDX_ASF_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error);
bool SNDX_ASF_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);
