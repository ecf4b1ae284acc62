// The library's sample banks ("SXB2" and "SXB3"): one or more pre-encoded
// samples behind a table of sample headers.
#pragma once

#include "soundlib/src/sndx_dsp.h"
#include "soundlib/src/sndx_format.h"

struct SNDX_SYNCLIST;

constexpr int SNDX_SXB_NAMELEN = 30;
constexpr unsigned SNDX_SXB_SYNCFLAG = 0x80000000u;
enum : unsigned { SNDX_SXB_EMBEDDED = 0x1, SNDX_SXB_SHORTHEADERS = 0x2 };

struct SNDX_SXBSYNC {
    unsigned offset;
    char name[256];
};

// One sample of a bank (short headers take every other value from the first).
struct SNDX_SXBSAMPLE {
    char name[SNDX_SXB_NAMELEN + 1];
    unsigned length;       // samples
    unsigned datasize;     // bytes in the file
    int dataoffset;        // file offset of the data
    unsigned loopstart;
    unsigned loopend;
    unsigned mode;
    int frequency;
    int volume;
    int pan;
    int priority;
    int channels;
    int synccount;
    SNDX_SXBSYNC* syncs;
};

struct SNDX_SXBBANK {
    char magic[4];
    int count;
    int headerbytes;
    unsigned version;
    unsigned flags;
    int dataoffset;        // where the first sample's data begins
    SNDX_SXBSAMPLE* samples;
};

bool SNDX_SXB_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int* length, int* bytes, SNDX_SXBBANK** bank,
                   int* blocksize, int* dataoffset, SNDX_SYNCLIST* synclist);
SNDX_SAMPLE* SNDX_SXB_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error);
// Loads sample `which` of an opened bank.
SNDX_SAMPLE* SNDX_SXB_LoadBankSample(int index, SNDX_FILE* file, unsigned mode, const SNDX_SXBBANK* bank, int which,
                                     int* error);
void SNDX_SXB_Free(SNDX_SXBBANK* bank);
bool SNDX_SXB_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);
// Points a bank stream at one of its samples (same format as the current one).
bool SNDX_SXB_SelectSample(SNDX_STREAM* stream, int index);
// Appends a node to a list whose head is a sentinel ring link.
bool SNDX_List_Append(SNDX_LINK* head, SNDX_LINK* node);
