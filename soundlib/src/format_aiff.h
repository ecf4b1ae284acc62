// The AIFF reader: big-endian PCM (8 and 16 bits), markers as sync points
// and the instrument chunk's sustain loop.
#pragma once

#include "soundlib/src/sndx_format.h"

struct SNDX_SYNCLIST;

// *refused (when given) is set when the file, an AIFF file, claims no
// channels or a rate no channel plays (error 10): no other reader is to try
// it.
bool SNDX_AIFF_ReadChunks(SNDX_FILE* file, int* dataoffset, int* datalength, unsigned* mode, int* frequency,
                          SNDX_SYNCLIST* synclist, SNDX_LOOPINFO* loop, bool* refused = nullptr);
// As the chunk walk, plus the bytes of one sample frame.
bool SNDX_AIFF_Open(SNDX_FILE* file, int* dataoffset, int* datalength, unsigned* mode, int* frequency,
                    int* framebytes, SNDX_SYNCLIST* synclist, SNDX_LOOPINFO* loop, bool* refused = nullptr);
SNDX_SAMPLE* SNDX_AIFF_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error);
bool SNDX_AIFF_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);
bool SNDX_AIFF_StreamFill(SNDX_STREAM* stream, void* destination, int bytes, int* produced);
// The 80-bit extended float of the "COMM" chunk (10 big-endian bytes).
float SNDX_AIFF_ExtendedToFloat(const unsigned char* bytes);
