#include "soundlib/src/sndx_nonblocking.h"

bool SNDX_NonBlocking_Start()
{
    return true;
}

void SNDX_NonBlocking_Shutdown()
{
}
