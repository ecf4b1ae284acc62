// The DirectShow bridge: the last resort for a stream no reader knows. A
// filter graph renders the file to the system's output and plays it by
// itself; one of the extra channel records (behind the pooled channels)
// stands for it, with its stop, volume, pan, pause and is-playing routines
// forwarded to the graph.
#pragma once

#include "soundlib/include/sndx.h"

struct SNDX_FILE;
struct SNDX_CHANNEL;
struct IGraphBuilder;
struct IMediaControl;
struct IBasicAudio;
struct IMediaSeeking;
struct IVideoWindow;

struct SNDX_DSHOW_STATE {
    SNDX_CHANNEL* channel;
    IGraphBuilder* graph;
    IMediaControl* control;
    IBasicAudio* audio;
    IMediaSeeking* seeking;
    IVideoWindow* window;
    // The graph plays the file only from its start: a seek elsewhere fails
    // (a chained Ogg file, a Sun AU file).
    bool startonly;
};

// The channel volume 0..255 in hundredths of a decibel (-10000 .. 0).
int SNDX_DShow_Volume(int volume);
// The channel pan (0..255, -1 stereo) as a balance in hundredths of a decibel.
int SNDX_DShow_Balance(int pan);

// Builds the graph for the file named `name` (the caller's text is not
// changed); `file`, when given, has its size measured.
bool SNDX_DShow_Open(SNDX_FILE* file, const char* name, int* filesize, int* lengthms, SNDX_DSHOW_STATE** state);
void SNDX_DShow_InitChannelTable(SNDX_CHANNEL* channel);
// Runs the graph, or pauses it when `paused`; the channel's index, or -1.
int SNDX_DShow_Play(SNDX_DSHOW_STATE* state, bool paused);
bool SNDX_DShow_Stop(SNDX_CHANNEL* channel);
bool SNDX_DShow_SetVolume(SNDX_CHANNEL* channel, int volume);
bool SNDX_DShow_SetPan(SNDX_CHANNEL* channel, int pan, int unused);
// Pauses a running graph or runs a paused one; a stopped graph stays so.
bool SNDX_DShow_SetPaused(SNDX_CHANNEL* channel, bool paused);
// Whether the graph has been run or paused and is not stopped: stopped
// also before it is first run or paused, at its end and after a failure.
// Paused it plays, as a paused channel of the library's own does.
bool SNDX_DShow_IsPlaying(SNDX_CHANNEL* channel);
bool SNDX_DShow_SetTime(SNDX_DSHOW_STATE* state, unsigned milliseconds);
bool SNDX_DShow_SetPCMPosition(SNDX_DSHOW_STATE* state, unsigned position);
unsigned SNDX_DShow_GetTime(SNDX_DSHOW_STATE* state);
bool SNDX_DShow_Free(SNDX_DSHOW_STATE* state);
// The stream reader: the file named by the stream's source name, rendered by
// a graph that plays it; the stream counts in the rendered audio's sample
// frames.
bool SNDX_DShow_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error);
