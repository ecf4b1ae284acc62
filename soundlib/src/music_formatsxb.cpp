// Sample banks played as songs: every sample of the bank, one after another.
#include "soundlib/src/music.h"

#include "soundlib/src/format_sxb.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"

#include <cstring>

// Opens the bank, loads each entry as an unmanaged SNDX_SAMPLE and builds an order list that plays
// them by index. The bank record is freed on every path.
bool SNDX_Music_LoadSampleBank(SNDX_SONG* song, SNDX_FILE* file, unsigned mode)
{
    // The memory-load flag is removed before opening the bank.
    unsigned bankmode = mode & ~(unsigned)SNDX_LOADMEMORY;
    int frequency = 0, length = 0, bytes = 0, blocksize = 0, dataoffset = 0;
    SNDX_SXBBANK* bank = nullptr;
    if (!SNDX_SXB_Open(file, &bankmode, &frequency, &length, &bytes, &bank, &blocksize, &dataoffset, nullptr))
        return false;
    // The upper limit of 256 keeps every order index within the unsigned char entries written
    // below.
    if (bank->count < 1 || bank->count > 256) {
        SNDX_SXB_Free(bank);
        SNDX_SetError(SNDX_ERR_FILE_BAD);
        return false;
    }
    song->format = SNDX_SONG_SAMPLEBANK;
    strcpy(song->name, "SNDX Sample Bank");
    song->samples = (SNDX_MUSIC_SAMPLE*)SNDX_Music_Alloc(sizeof(SNDX_MUSIC_SAMPLE) * bank->count);
    if (!song->samples) {
        SNDX_SXB_Free(bank);
        return false;
    }
    song->samplecount = bank->count;
    // Loop and memory-load flags are cleared from the mode each sample is loaded with.
    const unsigned samplemode = mode & ~(unsigned)(SNDX_LOADMEMORY | SNDX_LOOP_OFF | SNDX_LOOP_NORMAL | SNDX_LOOP_BIDI);
    for (int i = 0; i < bank->count; i++) {
        unsigned m = samplemode;
        // Stereo samples asked for as mono lose the hardware 3D bit.
        if ((bank->samples[i].mode & SNDX_STEREO) && (mode & SNDX_FORCEMONO))
            m &= ~(unsigned)SNDX_HW3D;
        int error = 0;
        SNDX_SAMPLE* sample = SNDX_SXB_LoadBankSample(SNDX_UNMANAGED, file, m, bank, i, &error);
        if (!sample) {
            SNDX_SXB_Free(bank);
            // The loader's own error code is used when it gives one, and SNDX_ERR_FILE_BAD
            // otherwise.
            SNDX_SetError(error ? error : SNDX_ERR_FILE_BAD);
            return false;
        }
        song->samples[i].sample = sample;
        song->samples[i].length = sample->length;
        SNDX_Music_CopyName(song->samples[i].name, sizeof(song->samples[i].name),
                            (const unsigned char*)bank->samples[i].name, SNDX_SXB_NAMELEN);
    }
    SNDX_SXB_Free(bank);
    song->ordercount = song->samplecount;
    for (int i = 0; i < song->ordercount; i++)
        song->orders[i] = (unsigned char)i;
    song->defaultspeed = 100;
    song->defaulttempo = 125;
    song->channelcount = 0;
    song->tickroutine = SNDX_Music_TickSampleBank;
    return true;
}
