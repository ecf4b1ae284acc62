#include "soundlib/src/music.h"

#include "soundlib/src/sndx_system.h"

bool SNDX_MIDI_Load(SNDX_SONG*, const char*, SNDX_FILE*)
{
    SNDX_SetError(SNDX_ERR_FILE_FORMAT);
    return false;
}

void SNDX_MIDI_Shutdown() {}

bool SNDX_MIDI_Stop(SNDX_SONG*)
{
    return true;
}

void SNDX_MIDI_Free(SNDX_SONG*) {}
