#include "soundlib/src/format_dshow.h"

#include "platform/kernel32/kernel32.h"
#include "platform/quartz/AudioHeaderCheck.h"
#include "platform/quartz/quartz.h"
#include "soundlib/src/OggFirstPacketCheck.h"
#include "soundlib/src/format_aiff.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_volumetable.h"
#include "soundlib/src/sound_software.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

constexpr int DSHOW_MAXPATH = 260;
// The stream reports the rate the graph plays at: the graph's bound on a
// header's rate is a stream's.
static_assert(AudioHeaderCheck::MAX_RATE == SNDX_STREAM_MAXRATE, "the graph plays what a stream reports");

// Whether a file of a kind the system's decoder is there for claims, in the
// headers that decoder trusts, a rate and a channel count a channel plays:
// RIFF WAVE ("fmt "), AIFF and AIFF-C ("COMM"), native FLAC (STREAMINFO)
// and every logical stream of an Ogg file (OggFirstPacketCheck, which also
// refuses Ogg files past a local open's bounds on links and streams). A
// header that claims 2^31 Hz or more sends the decoder's own thread into a
// division by zero that ends the process; one past what a channel plays
// would play at a rate the stream cannot report. The bounds are the
// graph's own (AudioHeaderCheck). Files of other kinds pass. `startonly`
// tells a file the decoder cannot seek in: a chained Ogg file (once moved,
// GStreamer's demultiplexer no longer links the next link) or a Sun AU
// file (its parser goes to its end).
bool ShapePlayable(SNDX_FILE* file, bool* startonly)
{
    unsigned char head[12 + 8 + 18];
    *startonly = false;
    SNDX_File_Seek(file, 0, 0);
    if (SNDX_File_Read(head, 1, 12, file) != 12)
        return true;
    if (memcmp(head, "OggS", 4) == 0) {
        OggFirstPacketCheck check(file);
        const bool passes = check.Passes();
        *startonly = check.Chained();
        return passes;
    }
    if (memcmp(head, ".snd", 4) == 0) {
        *startonly = true;
        return true;
    }
    if (memcmp(head, "fLaC", 4) == 0) {
        // The first metadata block's header and what STREAMINFO holds of
        // the rate and channels.
        const int more = SNDX_File_Read(head + 12, 1, 8 + 18 - 12, file);
        return AudioHeaderCheck::Judge(head, (unsigned long)(12 + (more > 0 ? more : 0)), false)
               != AudioHeaderCheck::Verdict::Refused;
    }
    const bool riff = memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0;
    const bool aiff =
        memcmp(head, "FORM", 4) == 0 && (memcmp(head + 8, "AIFF", 4) == 0 || memcmp(head + 8, "AIFC", 4) == 0);
    if (!riff && !aiff)
        return true;
    // The chunk walk: the first "fmt " or "COMM" is the one decoders read.
    int at = 12;
    for (int chunks = 0; chunks < 4096; chunks++) {
        SNDX_File_Seek(file, at, 0);
        unsigned char* chunk = head + 12;
        if (SNDX_File_Read(chunk, 1, 8, file) != 8)
            return true;
        const unsigned size = riff ? SNDX_File_U32LE(chunk + 4) : SNDX_File_U32BE(chunk + 4);
        if (riff && memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char fmt[8];
            return SNDX_File_Read(fmt, 1, 8, file) != 8
                   || AudioHeaderCheck::Playable(SNDX_File_U16LE(fmt + 2), SNDX_File_U32LE(fmt + 4));
        }
        if (aiff && memcmp(chunk, "COMM", 4) == 0) {
            unsigned char comm[18];
            if (SNDX_File_Read(comm, 1, 18, file) != 18)
                return true;
            const float rate = SNDX_AIFF_ExtendedToFloat(comm + 8);
            return AudioHeaderCheck::Playable(SNDX_File_U16BE(comm),
                                              rate >= 1.0f && rate < 2147483647.0f ? (long long)rate : 0);
        }
        if (size >= 0x7FFFFFF0u - (unsigned)at)
            return true;
        at += 8 + (int)size + (int)(size & 1);
    }
    return true;
}

SNDX_DSHOW_STATE* GraphOf(SNDX_CHANNEL* channel)
{
    return channel ? (SNDX_DSHOW_STATE*)channel->mediaplayer : nullptr;
}

bool Failed(bool ok)
{
    if (!ok)
        SNDX_SetError(SNDX_ERR_MEDIAPLAYER);
    return ok;
}

void ReleaseInterfaces(SNDX_DSHOW_STATE* state)
{
    if (state->graph)
        state->graph->Release();
    if (state->control)
        state->control->Release();
    if (state->seeking)
        state->seeking->Release();
    if (state->audio)
        state->audio->Release();
    if (state->window)
        state->window->Release();
    state->graph = nullptr;
    state->control = nullptr;
    state->seeking = nullptr;
    state->audio = nullptr;
    state->window = nullptr;
}

void Unlink(SNDX_DSHOW_STATE* state)
{
    if (state->channel) {
        state->channel->flags &= ~SNDX_CHANNEL_DRIVERBIT;
        state->channel->mediaplayer = nullptr;
        SNDX_Software_InitChannel(state->channel);
        state->channel = nullptr;
    }
}

bool SeekTo(SNDX_DSHOW_STATE* state, const GUID& format, LONGLONG position)
{
    if (!state || !state->seeking || (state->startonly && position != 0))
        return Failed(false);
    LONGLONG current = position;
    return Failed(SUCCEEDED(state->seeking->SetTimeFormat(&format))
                  && SUCCEEDED(state->seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                                            AM_SEEKING_NoPositioning)));
}

// The graph's position (or length, with `stop`) in sample frames; false when
// the graph cannot tell. Media time is the format the graph is left in.
bool SamplesAt(SNDX_DSHOW_STATE* state, bool stop, LONGLONG* frames)
{
    if (!state || !state->seeking || FAILED(state->seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE)))
        return false;
    const HRESULT result = stop ? state->seeking->GetStopPosition(frames) : state->seeking->GetCurrentPosition(frames);
    state->seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    return SUCCEEDED(result) && *frames >= 0;
}

bool StreamRead(SNDX_STREAM*, void* destination, int bytes, int* produced)
{
    // The graph plays by itself: its buffer stays silent.
    memset(destination, 0, (size_t)bytes);
    *produced = bytes;
    return true;
}

bool StreamSeek(SNDX_STREAM* stream, unsigned pcm)
{
    return SNDX_DShow_SetPCMPosition((SNDX_DSHOW_STATE*)stream->decoder, pcm);
}

void StreamClose(SNDX_STREAM* stream)
{
    SNDX_DSHOW_STATE* state = (SNDX_DSHOW_STATE*)stream->decoder;
    if (state && state->control)
        state->control->Stop();
    SNDX_DShow_Free(state);
    stream->decoder = nullptr;
}

int StreamPlay(SNDX_STREAM* stream, bool paused)
{
    SNDX_DSHOW_STATE* state = (SNDX_DSHOW_STATE*)stream->decoder;
    if (!state || !state->channel)
        return -1;
    return SNDX_DShow_Play(state, paused);
}

unsigned StreamTell(SNDX_STREAM* stream)
{
    LONGLONG frames = 0;
    if (!SamplesAt((SNDX_DSHOW_STATE*)stream->decoder, false, &frames))
        return 0;
    return frames > 0xFFFFFFFFll ? 0xFFFFFFFFu : (unsigned)frames;
}

}  // namespace

bool SNDX_DShow_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error)
{
    SNDX_DSHOW_STATE* state = nullptr;
    int filesize = 0;
    int lengthms = 0;
    if (!stream->sourcename) {
        *error = SNDX_ERR_FILE_FORMAT;
        return false;
    }
    // A header no channel plays never reaches the system's decoder.
    bool startonly = false;
    if (file && !ShapePlayable(file, &startonly)) {
        SNDX_File_Seek(file, 0, 0);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        *error = SNDX_ERR_FILE_FORMAT;
        return false;
    }
    if (file)
        SNDX_File_Seek(file, 0, 0);
    if (!SNDX_DShow_Open(file, stream->sourcename, &filesize, &lengthms, &state)) {
        *error = SNDX_GetThreadError();
        return false;
    }
    // The stream counts in the rendered audio's own sample frames, at its
    // own rate: the frames in a second of media time.
    LONGLONG frames = 0;
    LONGLONG persecond = 0;
    int frequency = 44100;
    SamplesAt(state, true, &frames);
    if (SUCCEEDED(state->seeking->ConvertTimeFormat(&persecond, &TIME_FORMAT_SAMPLE, 10000000,
                                                    &TIME_FORMAT_MEDIA_TIME))
        && persecond > 0)
        frequency = persecond > 0x7FFFFFFF ? 0 : (int)persecond;
    // What the decoder made of a file whose headers were not read here.
    if (!SNDX_Format_RatePlayable(frequency)) {
        if (state->control)
            state->control->Stop();
        SNDX_DShow_Free(state);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        *error = SNDX_ERR_FILE_FORMAT;
        return false;
    }
    stream->mode = (mode & ~(SNDX_8BITS | SNDX_MONO | SNDX_UNSIGNED)) | SNDX_16BITS | SNDX_STEREO | SNDX_SIGNED;
    stream->frequency = frequency;
    stream->channels = 2;
    stream->framebytes = 4;
    stream->lengthms = lengthms;
    stream->lengthpcm = frames > 0 && frames <= 0xFFFFFFFFll
                            ? (unsigned)frames
                            : (unsigned)((unsigned long long)lengthms * (unsigned)frequency / 1000);
    stream->datastart = 0;
    stream->databytes = filesize;
    state->startonly = startonly;
    stream->decoder = state;
    stream->blockbytes = stream->framebytes;
    stream->read = StreamRead;
    stream->seek = StreamSeek;
    stream->close = StreamClose;
    stream->play = StreamPlay;
    stream->tell = StreamTell;
    *error = SNDX_ERR_NONE;
    return true;
}

int SNDX_DShow_Volume(int volume)
{
    return SNDX_VolumeTable_Attenuation(volume);
}

int SNDX_DShow_Balance(int pan)
{
    if (pan == -1 || pan == 128)
        return 0;
    if (pan < 0)
        pan = 0;
    if (pan > 255)
        pan = 255;
    if (pan < 128)
        return SNDX_VolumeTable_Attenuation(2 * pan);
    return -SNDX_VolumeTable_Attenuation(511 - 2 * pan);
}

bool SNDX_DShow_Open(SNDX_FILE* file, const char* name, int* filesize, int* lengthms, SNDX_DSHOW_STATE** out)
{
    *out = nullptr;
    if (!name) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    const size_t length = strlen(name);
    const bool http = strncasecmp(name, "http://", 7) == 0 || strncasecmp(name, "http:\\\\", 7) == 0;
    if (!http && length >= 4 && strcasecmp(name + length - 4, ".mp3") == 0) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    SNDX_SystemState* system = SNDX_State;
    SNDX_DSHOW_STATE* state = (SNDX_DSHOW_STATE*)SNDX_CALLOC(sizeof(SNDX_DSHOW_STATE));
    if (!state) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    for (int i = system->totalchannels; system->channels && i < system->totalchannels + system->extrachannels; i++) {
        if (!(system->channels[i].flags & SNDX_CHANNEL_DRIVERBIT)) {
            state->channel = &system->channels[i];
            break;
        }
    }
    if (!state->channel) {
        SNDX_MEMFREE(state);
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }
    state->channel->mediaplayer = state;
    static std::once_flag registered;
    std::call_once(registered, quartzRegisterClasses);
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                (void**)&state->graph))) {
        state->graph = nullptr;
        state->channel->mediaplayer = nullptr;
        SNDX_MEMFREE(state);
        SNDX_SetError(SNDX_ERR_MEDIAPLAYER);
        return false;
    }
    // The system's separators go into a copy: the caller's name stays as given.
    char path[DSHOW_MAXPATH];
    strncpy(path, name, sizeof(path) - 1);
    path[sizeof(path) - 1] = 0;
    for (char* c = path; *c; c++) {
        if (*c == '/')
            *c = '\\';
    }
    wchar_t wide[DSHOW_MAXPATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, DSHOW_MAXPATH) <= 0
        || FAILED(state->graph->RenderFile(wide, nullptr))) {
        ReleaseInterfaces(state);
        state->channel->mediaplayer = nullptr;
        SNDX_MEMFREE(state);
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    if (SUCCEEDED(state->graph->QueryInterface(IID_IVideoWindow, (void**)&state->window)) && state->window)
        state->window->put_AutoShow(0);
    else
        state->window = nullptr;
    if (FAILED(state->graph->QueryInterface(IID_IMediaControl, (void**)&state->control)))
        state->control = nullptr;
    if (FAILED(state->graph->QueryInterface(IID_IMediaSeeking, (void**)&state->seeking)))
        state->seeking = nullptr;
    if (FAILED(state->graph->QueryInterface(IID_IBasicAudio, (void**)&state->audio)))
        state->audio = nullptr;
    LONGLONG stop = 0;
    if (!state->seeking || FAILED(state->seeking->GetStopPosition(&stop))) {
        ReleaseInterfaces(state);
        state->channel->mediaplayer = nullptr;
        SNDX_MEMFREE(state);
        SNDX_SetError(SNDX_ERR_MEDIAPLAYER);
        return false;
    }
    if (lengthms)
        *lengthms = (int)(stop / 10000);
    state->channel->flags |= SNDX_CHANNEL_DRIVERBIT;
    SNDX_DShow_InitChannelTable(state->channel);
    if (file && filesize) {
        SNDX_File_Seek(file, 0, 2);
        *filesize = SNDX_File_Tell(file);
        SNDX_File_Seek(file, 0, 0);
    }
    *out = state;
    return true;
}

void SNDX_DShow_InitChannelTable(SNDX_CHANNEL* channel)
{
    if (!channel)
        return;
    channel->opStop = SNDX_DShow_Stop;
    channel->opSetVolume = SNDX_DShow_SetVolume;
    channel->opSetPan = SNDX_DShow_SetPan;
    channel->opSetPaused = SNDX_DShow_SetPaused;
    channel->opIsPlaying = SNDX_DShow_IsPlaying;
}

int SNDX_DShow_Play(SNDX_DSHOW_STATE* state, bool paused)
{
    if (!state || !state->control || !state->channel) {
        SNDX_SetError(SNDX_ERR_MEDIAPLAYER);
        return -1;
    }
    if (FAILED(paused ? state->control->Pause() : state->control->Run())) {
        SNDX_SetError(SNDX_ERR_MEDIAPLAYER);
        return -1;
    }
    return state->channel->index;
}

bool SNDX_DShow_Stop(SNDX_CHANNEL* channel)
{
    SNDX_DSHOW_STATE* state = GraphOf(channel);
    return Failed(state && state->control && SUCCEEDED(state->control->Stop()));
}

bool SNDX_DShow_SetVolume(SNDX_CHANNEL* channel, int volume)
{
    SNDX_DSHOW_STATE* state = GraphOf(channel);
    return Failed(state && state->audio && SUCCEEDED(state->audio->put_Volume(SNDX_DShow_Volume(volume))));
}

bool SNDX_DShow_SetPan(SNDX_CHANNEL* channel, int pan, int)
{
    SNDX_DSHOW_STATE* state = GraphOf(channel);
    return Failed(state && state->audio && SUCCEEDED(state->audio->put_Balance(SNDX_DShow_Balance(pan))));
}

bool SNDX_DShow_SetPaused(SNDX_CHANNEL* channel, bool paused)
{
    SNDX_DSHOW_STATE* state = GraphOf(channel);
    OAFilterState now = State_Stopped;
    if (!state || !state->control || FAILED(state->control->GetState(0, &now)))
        return Failed(false);
    // A stopped channel stays stopped, as the library's own does.
    if (now == State_Stopped)
        return true;
    return Failed(SUCCEEDED(paused ? state->control->Pause() : state->control->Run()));
}

bool SNDX_DShow_IsPlaying(SNDX_CHANNEL* channel)
{
    // The graph tells its end by its state, not by its position: GStreamer
    // may report the stop position before the last sound has played (the
    // start of a link the graph refused), or a little short of it at the
    // end.
    SNDX_DSHOW_STATE* state = GraphOf(channel);
    OAFilterState now = State_Stopped;
    if (!state || !state->control || FAILED(state->control->GetState(0, &now)))
        return Failed(false);
    return now != State_Stopped;
}

bool SNDX_DShow_SetTime(SNDX_DSHOW_STATE* state, unsigned milliseconds)
{
    return SeekTo(state, TIME_FORMAT_MEDIA_TIME, (LONGLONG)milliseconds * 10000);
}

bool SNDX_DShow_SetPCMPosition(SNDX_DSHOW_STATE* state, unsigned position)
{
    return SeekTo(state, TIME_FORMAT_SAMPLE, (LONGLONG)position);
}

unsigned SNDX_DShow_GetTime(SNDX_DSHOW_STATE* state)
{
    LONGLONG current = 0;
    if (!state || !state->seeking || FAILED(state->seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME))
        || FAILED(state->seeking->GetCurrentPosition(&current)))
        return 0;
    return (unsigned)(current / 10000);
}

bool SNDX_DShow_Free(SNDX_DSHOW_STATE* state)
{
    if (!state)
        return false;
    // The channel calls reach the graph through its channel under the mixer
    // lock, from any thread (SNDX_Close's stop of every channel while the
    // streamer frees a stream): the graph leaves the channel under that
    // lock, so that once it is released no call is inside it or can find it.
    SNDX_Software_Lock();
    Unlink(state);
    SNDX_Software_Unlock();
    ReleaseInterfaces(state);
    SNDX_MEMFREE(state);
    return true;
}
