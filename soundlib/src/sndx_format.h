// The format readers and the probe chains. Each reader answers a file with
// "mine" (a sample, or an opened stream decoder), or "not my format" (error
// 10), which lets the chain ask the next reader; 11 is a damaged file of the
// reader's format and 12 a lack of memory. A file the reader knows as its
// own but refuses (its header breaks the format's rules, or claims a rate
// or a channel count no channel plays) is answered with
// SNDX_ERR_FILE_REFUSED: the chain asks no later reader and reports 10.
// Every reader is handed the file at its beginning. A reader whose system
// component is missing or cannot decode the file answers "not my format".
#pragma once

#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_tag.h"

struct SNDX_FILE;

// A reader's answer, never a caller's: the file is the reader's own and it
// refuses it. The probe chains report it as SNDX_ERR_FILE_FORMAT.
constexpr int SNDX_ERR_FILE_REFUSED = 0x100 | SNDX_ERR_FILE_FORMAT;

// Whether a channel plays sound at `rate` Hz: from 1 Hz to the highest rate
// a channel plays (SNDX_STREAM_MAXRATE). Every reader refuses a file of its
// own that claims another rate.
bool SNDX_Format_RatePlayable(long long rate);

// Loads the whole file into a new sample; stores the error code in *error
// (0 on success).
typedef SNDX_SAMPLE* (*SNDX_READER_LOADSAMPLE)(int index, SNDX_FILE* file, unsigned mode, int* error);
// Opens the file for streaming; fills the stream's format (mode, frequency,
// channels, lengths, data window), its decoder operations and sync points.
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
// The error left is the last reader's (a refusal as 10).
SNDX_SAMPLE* SNDX_Format_LoadSample(int index, SNDX_FILE* file, unsigned mode);

// Tries the stream readers in order from the file's beginning; each next
// one only after error 10. The error left is the last reader's (a refusal
// as 10).
bool SNDX_Format_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode);

// Mode bits that describe the data's format.
constexpr unsigned SNDX_FORMAT_BITS = 0x1F8;

// A loop a file carries, in sample frames (end inclusive).
struct SNDX_LOOPINFO {
    bool set;
    unsigned start;
    unsigned end;
};

// Decoders that sample conversion uses (IMA ADPCM, IT-compressed samples).
// One IMA ADPCM step: the new predictor; *index moves by the code.
int SNDX_IMAADPCM_Step(int code, int predictor, int step);
int SNDX_IMAADPCM_NextIndex(int code, int index);
bool SNDX_IMAADPCM_DecodeMono(const void* source, void* destination, int blocks, int blockbytes,
                              int samplesperblock, int outputstride);
bool SNDX_IMAADPCM_DecodeStereo(const void* source, void* destination, int blocks, int blockbytes,
                                int samplesperblock);
// IT 2.14 (variant 0) and 2.15 (variant 1) compressed samples: blocks of a
// 16-bit byte count and that many bytes. The forms with a source size never
// read past it; the others trust the source to hold every block.
bool SNDX_IT_Decompress8(const void* source, void* destination, int samples, int variant);
bool SNDX_IT_Decompress16(const void* source, void* destination, int samples, int variant);
bool SNDX_IT_Decompress8Ex(const void* source, int sourcebytes, void* destination, int samples, int variant);
bool SNDX_IT_Decompress16Ex(const void* source, int sourcebytes, void* destination, int samples, int variant);
