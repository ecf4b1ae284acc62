// The MPEG audio reader: MPEG-1, 2 and 2.5, layers II and III, decoded by
// the library's own floating-point decoder into signed 16-bit PCM. Files
// may be plain frame sequences (with junk or tags before the first frame)
// or RIFF WAVE files whose format tag is 80 or 85.
#pragma once

#include "soundlib/src/sndx_format.h"

struct SNDX_MPEG_STATE;
struct SNDX_SYNCLIST;

// Open mode bit: the length is counted exactly by a scan of every frame, and
// stream seeks use the frame-offset table.
constexpr unsigned SNDX_MPEG_ACCURATE = 0x20000;

// Frame offsets, relative to the file's start.
struct SNDX_MPEG_FRAMELIST {
    int* offsets;
    int count;
    int capacity;
};

// Starts building the decoder's shared tables (on a thread of their own
// when one can be had); SNDX_MPEG_JoinTables waits until that thread ends.
bool SNDX_MPEG_InitTables();
void SNDX_MPEG_JoinTables();
SNDX_MPEG_STATE* SNDX_MPEG_AllocState();
bool SNDX_MPEG_FreeState(SNDX_MPEG_STATE* state);
bool SNDX_MPEG_ResetState(SNDX_MPEG_STATE* state);
// Clears the layer lock, so that the next header may be of any layer.
void SNDX_MPEG_ClearLayerLock(SNDX_MPEG_STATE* state);

// 1 for a valid header (which the state then holds), 0 otherwise.
int SNDX_MPEG_DecodeHeader(SNDX_MPEG_STATE* state, const unsigned char* bytes, int* frequency, int* channels,
                           int* bodysize);
// Decodes one frame (header and body); `output` takes up to 4608 bytes.
// 1 with the PCM bytes written, 0 for a frame that is not valid.
int SNDX_MPEG_DecodeFrame(SNDX_MPEG_STATE* state, const unsigned char* frame, void* output, int* bytes);

// Total PCM bytes of the frames between the file's position and `bytelength`
// (0 on failure); fills the optional frame list; leaves the file where it was.
unsigned SNDX_MPEG_ScanFrames(SNDX_FILE* file, int bytelength, int pcmperframe, SNDX_MPEG_FRAMELIST* list);

bool SNDX_MPEG_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* datalength, int* decodedlength,
                    SNDX_MPEG_STATE** state, int* fixedvalue, int* dataoffset, int* lengthms,
                    SNDX_MPEG_FRAMELIST* list, SNDX_LOOPINFO* loop, SNDX_SYNCLIST* synclist);
SNDX_SAMPLE* SNDX_MPEG_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error);
bool SNDX_MPEG_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);
void SNDX_MPEG_FreeFrameList(SNDX_MPEG_FRAMELIST* list);
