// The non-blocking loader's hooks into start-up and shut-down. Opens queued
// with SNDX_NONBLOCKING come with the stream layer; until then there is no
// queue and no loader thread.
#pragma once

bool SNDX_NonBlocking_Start();
void SNDX_NonBlocking_Shutdown();
