// The RIFF WAVE reader: PCM (8 and 16 bits) and IMA ADPCM data, cue points
// and their labels as sync points, and the sampler chunk's first loop.
#pragma once

#include "soundlib/src/sndx_format.h"

struct SNDX_SYNCLIST;

// The block decoder of IMA ADPCM data (also used by sample-bank streams).
struct SNDX_WAVDECODER {
    int tag;                 // 17
    int channels;
    int blockalign;          // bytes per coded block
    int samplesperblock;
    unsigned char* source;   // read buffer of the stream fill
    int sourcesize;
};

// Walks the chunks. *fmt is allocated (at least 40 bytes) and owned by the
// caller; *fmtsize is the chunk's size.
bool SNDX_WAV_ReadChunks(SNDX_FILE* file, unsigned char** fmt, int* fmtsize, int* dataoffset, int* datalength,
                         int* fact, SNDX_SYNCLIST* synclist, SNDX_LOOPINFO* loop);
bool SNDX_WAV_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* datalength, int* decodedlength,
                   SNDX_WAVDECODER** decoder, int* blocksize, int* dataoffset, SNDX_SYNCLIST* synclist,
                   SNDX_LOOPINFO* loop);
// Decodes whole blocks of the source into 16-bit PCM.
bool SNDX_WAV_Decode(SNDX_WAVDECODER* decoder, const void* source, int sourcebytes, void* destination,
                     int* decodedbytes);
void SNDX_WAV_FreeDecoder(SNDX_WAVDECODER* decoder);
SNDX_SAMPLE* SNDX_WAV_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error);
bool SNDX_WAV_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);

// The stream read, seek and close of data read straight from the file
// (WAV, AIFF, sample banks): stream->datastart and stream->databytes frame
// the data, stream->codec decodes IMA ADPCM blocks when set.
bool SNDX_WAV_StreamFill(SNDX_STREAM* stream, void* destination, int bytes, int* produced);
bool SNDX_WAV_StreamSeek(SNDX_STREAM* stream, unsigned pcm);
void SNDX_WAV_StreamClose(SNDX_STREAM* stream);
