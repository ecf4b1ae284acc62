#include "soundlib/src/music.h"

#include "soundlib/src/sndx_system.h"

bool SNDX_Music_LoadS3M(SNDX_SONG*, SNDX_FILE*)
{
    SNDX_SetError(SNDX_ERR_FILE_FORMAT);
    return false;
}
