// The stream layer's hooks into start-up, shut-down and the periodic update.
// Streams themselves (SNDX_STREAM, the streamer thread, sync points) come
// with the format readers; until then there is no stream to serve.
#pragma once

bool SNDX_Stream_StartStreamer();
void SNDX_Stream_ShutdownStreamer();
void SNDX_Stream_StopAll();
void SNDX_Stream_Update(int elapsedms);
