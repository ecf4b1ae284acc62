// The format readers and the probe chain. Each reader answers a file with
// "mine" (a sample, or an opened stream decoder), or "not my format" (error
// 10), which lets the chain ask the next reader. A reader that is not built
// answers "not my format".
#pragma once

#include "soundlib/src/sndx.h"

struct SNDX_FILE;

// Loads the whole file into a new sample; stores the error code in *error
// (0 on success).
typedef SNDX_SAMPLE* (*SNDX_READER_LOADSAMPLE)(int index, SNDX_FILE* file, unsigned mode, int* error);
// Opens the file for streaming; fills the stream's format and decoder.
typedef bool (*SNDX_READER_OPENSTREAM)(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);

struct SNDX_READER {
    const char* name;
    SNDX_READER_LOADSAMPLE loadSample;
    SNDX_READER_OPENSTREAM openStream;
};

enum {
    SNDX_READER_SAMPLEBANK = 0,
    SNDX_READER_AIFF,
    SNDX_READER_OGGVORBIS,
    SNDX_READER_MPEG,
    SNDX_READER_WAV,
    SNDX_READER_WINDOWSMEDIA,
    SNDX_READER_DIRECTSHOW,
    SNDX_READER_COUNT
};

// The readers by kind; a reader built later fills its entry.
extern SNDX_READER SNDX_Readers[SNDX_READER_COUNT];

// Probe orders.
extern const int SNDX_Format_SampleOrder[6];
extern const int SNDX_Format_StreamOrder[7];

// Tries the sample readers in order; each next one only after error 10.
// The error left is the last reader's.
SNDX_SAMPLE* SNDX_Format_LoadSample(int index, SNDX_FILE* file, unsigned mode);

// Skips a leading ID3v2 block; without one, seeks back to where reading
// began and answers false.
bool SNDX_Tag_SkipID3v2(SNDX_FILE* file);

// Decoders that sample conversion uses (IMA ADPCM, IT-compressed samples).
bool SNDX_IMAADPCM_DecodeMono(const void* source, void* destination, int blocks, int blockbytes,
                              int samplesperblock, int outputstride);
bool SNDX_IMAADPCM_DecodeStereo(const void* source, void* destination, int blocks, int blockbytes,
                                int samplesperblock);
bool SNDX_IT_Decompress8(const void* source, void* destination, int samples, int variant);
bool SNDX_IT_Decompress16(const void* source, void* destination, int samples, int variant);
