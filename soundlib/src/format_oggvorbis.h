// The Ogg Vorbis bridge: vorbisfile driven through read, seek and tell
// callbacks over the library's own file layer (the file stays the caller's).
#pragma once

#include "soundlib/src/sndx_format.h"

struct SNDX_TAG;

// Start-up hook; the system's Vorbis decoder prepares its own tables.
void SNDX_OGG_Init();
// Whether a Vorbis stream of `channels` at `rate` can be played: one or two
// channels, from 1 Hz to the highest rate a channel plays
// (SNDX_STREAM_MAXRATE). The identification header gives the rate 32 bits,
// up to 4,294,967,295 Hz; a rate past what a channel plays would size a
// stream's buffers for sound no channel plays, or past what an int holds,
// so such a file, local or from a server, is refused (error 10).
bool SNDX_OGG_Playable(int channels, long rate);
// Whether the file begins as an Ogg Vorbis file: a first Ogg page that
// begins a logical stream and whose first packet starts as a Vorbis
// identification header. Another codec in Ogg (Speex, FLAC, Opus) is not.
bool SNDX_OGG_IsVorbisFile(SNDX_FILE* file);
bool SNDX_OGG_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* filesize, int* lengthpcm, void** decoder,
                   int* reserved, int* dataoffset, int* lengthms, SNDX_TAG** tags);
// The stream codec's read step: *bytes in, bytes decoded out.
bool SNDX_OGG_Decode(void* decoder, void* unused1, void* unused2, void* buffer, int* bytes);
// Releases the decoder without touching the library's file.
bool SNDX_OGG_Free(void* decoder);
SNDX_SAMPLE* SNDX_OGG_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error);
bool SNDX_OGG_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);
