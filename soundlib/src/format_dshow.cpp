#include "soundlib/src/format_dshow.h"

#include "platform/kernel32/kernel32.h"
#include "platform/quartz/quartz.h"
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
// The most channels the system's decoder lays out; past it its decoders
// assert and then end the process. The sink chain downmixes at most 8
// positioned channels: a stream of 9 up to this many fails to open in the
// graph (error 10) rather than playing.
constexpr long long DSHOW_MAXCHANNELS = 64;
// How much of a file is read at once while its Ogg pages are looked for.
constexpr int DSHOW_SCANBYTES = 65536;

bool Playable(long long channels, long long rate)
{
    return channels >= 1 && channels <= DSHOW_MAXCHANNELS && SNDX_Format_RatePlayable(rate);
}

// The first packet of a logical stream, as much of it as `bytes` holds:
// whether the codec's header it is claims what a channel plays. Headers of
// other codecs pass. Opus always decodes at 48000 Hz; the rate its head
// gives is the input's, for information only.
bool FirstPacketPlayable(const unsigned char* p, int bytes)
{
    if (bytes >= 16 && memcmp(p, "\x01vorbis", 7) == 0)
        return Playable(p[11], SNDX_File_U32LE(p + 12));
    if (bytes >= 52 && memcmp(p, "Speex   ", 8) == 0)
        return Playable(SNDX_File_U32LE(p + 48), SNDX_File_U32LE(p + 36));
    if (bytes >= 10 && memcmp(p, "OpusHead", 8) == 0)
        return Playable(p[9], 48000);
    // Ogg FLAC: its mapping's head, then "fLaC" and the STREAMINFO block.
    if (bytes >= 13 + 4 + 18 && memcmp(p, "\x7f" "FLAC", 5) == 0 && memcmp(p + 9, "fLaC", 4) == 0) {
        const unsigned char* info = p + 17;
        return Playable(((info[12] >> 1) & 7) + 1, (info[10] << 12) | (info[11] << 4) | (info[12] >> 4));
    }
    return true;
}

// The first bytes (up to `want`) of the first packet of the logical stream
// whose first page lies at `at`, gathered from the pages that carry them:
// a first page may hold no segments at all, or only the packet's start,
// and the rest follow on the stream's next pages wherever they lie. The
// count of bytes gathered.
int FirstPacketBytes(SNDX_FILE* file, int at, unsigned char* out, int want)
{
    unsigned char page[27 + 255];
    unsigned char window[4096];
    int got = 0;
    unsigned serial = 0;
    for (int pages = 0; pages < 256 && got < want; pages++) {
        if (pages > 0) {
            // The stream's next page: the next capture pattern on its serial.
            bool found = false;
            for (int scanned = 0; !found && scanned < 16 * DSHOW_SCANBYTES; scanned += (int)sizeof(window) - 26) {
                SNDX_File_Seek(file, at + scanned, 0);
                const int read = SNDX_File_Read(window, 1, sizeof(window), file);
                for (int i = 0; i + 27 <= read; i++) {
                    if (memcmp(window + i, "OggS", 4) == 0 && window[i + 4] == 0 && !(window[i + 5] & 0x02)
                        && SNDX_File_U32LE(window + i + 14) == serial) {
                        at += scanned + i;
                        found = true;
                        break;
                    }
                }
                if (read < (int)sizeof(window))
                    break;
            }
            if (!found)
                break;
        }
        SNDX_File_Seek(file, at, 0);
        if (SNDX_File_Read(page, 1, 27, file) != 27)
            break;
        serial = SNDX_File_U32LE(page + 14);
        const int segments = page[26];
        if (SNDX_File_Read(page + 27, 1, segments, file) != segments)
            break;
        int bytes = 0;
        bool ended = false;
        for (int k = 0; k < segments && !ended; k++) {
            bytes += page[27 + k];
            ended = page[27 + k] < 255;
        }
        const int take = bytes < want - got ? bytes : want - got;
        if (SNDX_File_Read(out + got, 1, take, file) != take)
            break;
        got += take;
        if (ended)
            break;
        at += 27 + segments;
    }
    return got;
}

// Every page of an Ogg file that begins a logical stream, wherever it lies
// (a chained file begins its links further on): whether each such stream's
// first packet claims what a channel plays. Pages are found by their
// capture pattern, as the system's demultiplexer finds them. `chained`
// tells whether a stream begins after pages of other streams.
bool OggPlayable(SNDX_FILE* file, bool* chained)
{
    unsigned char* buffer = (unsigned char*)SNDX_CALLOC(DSHOW_SCANBYTES);
    if (!buffer)
        return false;
    // Each read begins at a page header that the last one may have cut.
    constexpr int keep = 27 + 255 + 64;
    bool playable = true;
    bool begun = false;
    int at = 0;
    for (;;) {
        SNDX_File_Seek(file, at, 0);
        const int got = SNDX_File_Read(buffer, 1, DSHOW_SCANBYTES, file);
        if (got < 27)
            break;
        const int last = got == DSHOW_SCANBYTES ? got - keep : got - 27;
        for (int i = 0; i <= last && playable; i++) {
            const unsigned char* page = buffer + i;
            if (page[0] != 'O' || memcmp(page, "OggS", 4) != 0 || page[4] != 0)
                continue;
            if (!(page[5] & 0x02)) {
                begun = true;
                continue;
            }
            *chained = *chained || begun;
            unsigned char packet[64];
            playable = FirstPacketPlayable(packet, FirstPacketBytes(file, at + i, packet, (int)sizeof(packet)));
        }
        if (!playable || got < DSHOW_SCANBYTES)
            break;
        at += last + 1;
    }
    SNDX_MEMFREE(buffer);
    return playable;
}

// Whether a file of a kind the system's decoder is there for claims, in the
// headers that decoder trusts, a rate and a channel count a channel plays:
// RIFF WAVE ("fmt "), AIFF and AIFF-C ("COMM"), native FLAC (STREAMINFO)
// and every logical stream of an Ogg file. A header that claims 2^31 Hz or
// more sends the decoder's own thread into a division by zero that ends
// the process; one past what a channel plays would play at a rate the
// stream cannot report. Files of other kinds pass. `startonly` tells a file
// the decoder cannot seek in: a chained Ogg file (once moved, GStreamer's
// demultiplexer no longer links the next link) or a Sun AU file (its parser
// goes to its end).
bool ShapePlayable(SNDX_FILE* file, bool* startonly)
{
    unsigned char head[12 + 8 + 18];
    *startonly = false;
    SNDX_File_Seek(file, 0, 0);
    if (SNDX_File_Read(head, 1, 12, file) != 12)
        return true;
    if (memcmp(head, "OggS", 4) == 0)
        return OggPlayable(file, startonly);
    if (memcmp(head, ".snd", 4) == 0) {
        *startonly = true;
        return true;
    }
    if (memcmp(head, "fLaC", 4) == 0) {
        unsigned char info[4 + 18];
        memcpy(info, head + 4, 8);
        if (SNDX_File_Read(info + 8, 1, 14, file) != 14)
            return true;
        const unsigned char* s = info + 4;
        return (info[0] & 0x7F) != 0
               || Playable(((s[12] >> 1) & 7) + 1, (s[10] << 12) | (s[11] << 4) | (s[12] >> 4));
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
                   || Playable(SNDX_File_U16LE(fmt + 2), SNDX_File_U32LE(fmt + 4));
        }
        if (aiff && memcmp(chunk, "COMM", 4) == 0) {
            unsigned char comm[18];
            if (SNDX_File_Read(comm, 1, 18, file) != 18)
                return true;
            const float rate = SNDX_AIFF_ExtendedToFloat(comm + 8);
            return Playable(SNDX_File_U16BE(comm), rate >= 1.0f && rate < 2147483647.0f ? (long long)rate : 0);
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
    ReleaseInterfaces(state);
    Unlink(state);
    SNDX_MEMFREE(state);
    return true;
}
