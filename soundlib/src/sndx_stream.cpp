#include "soundlib/src/sndx_stream.h"

#include "soundlib/src/sndx_system.h"

bool SNDX_Stream_StartStreamer()
{
    // With SNDX_INIT_USEUPDATE the caller drives the streams by SNDX_Update
    // and no streamer thread runs.
    SNDX_State->streamerstop = 0;
    return true;
}

void SNDX_Stream_ShutdownStreamer()
{
    SNDX_State->streamerstop = 2;
}

void SNDX_Stream_StopAll()
{
}

void SNDX_Stream_Update(int)
{
}
