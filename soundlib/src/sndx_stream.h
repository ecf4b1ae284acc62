// Streams: a long sound played through a small looping buffer sample of two
// halves, refilled from a decoder while the other half plays, with named
// sync points that raise a callback when playback passes them.
#pragma once

#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_dsp.h"
#include "soundlib/src/sndx_time.h"

#include <atomic>

struct SNDX_FILE;
struct SNDX_TAG;
struct SNDX_SYNCLIST;

constexpr int SNDX_SYNCPOINT_NAMELEN = 256;
constexpr int SNDX_STREAM_NAMELEN = 256;
constexpr int SNDX_STREAM_HISTORY = 64;
// The buffer of a stream holds this much sound in each half.
constexpr int SNDX_STREAM_BUFFERMS = 400;
// The highest rate a channel plays at.
constexpr int SNDX_STREAM_MAXRATE = 705600;

struct SNDX_SYNCPOINT {
    SNDX_SYNCPOINT* next;
    SNDX_SYNCPOINT* prev;
    unsigned offset;                  // PCM samples
    char name[SNDX_SYNCPOINT_NAMELEN];
    int identifier;                   // a WAV cue point's identifier
    SNDX_SYNCLIST* list;              // the list that holds the point
};

// A sorted list between two sentinels named "head" and "tail".
struct SNDX_SYNCLIST {
    SNDX_SYNCPOINT head;
    SNDX_SYNCPOINT tail;
};

void SNDX_SyncList_Init(SNDX_SYNCLIST* list);
// Inserts before the first point whose offset is equal or greater.
SNDX_SYNCPOINT* SNDX_SyncList_Insert(SNDX_SYNCLIST* list, unsigned offset, const char* name, int identifier);
int SNDX_SyncList_Count(const SNDX_SYNCLIST* list);

// A decoder as the stream sees it. Reads come in whole blocks of
// `blockbytes` decoded bytes; read answers false once the source is
// exhausted (with what it produced so far). Seek moves to a PCM sample and
// may ask the stream to drop bytes of the next block (skipbytes).
struct SNDX_STREAM;
typedef bool (*SNDX_STREAM_READOP)(SNDX_STREAM* stream, void* destination, int bytes, int* produced);
typedef bool (*SNDX_STREAM_SEEKOP)(SNDX_STREAM* stream, unsigned pcm);
typedef void (*SNDX_STREAM_CLOSEOP)(SNDX_STREAM* stream);
// Decoders that play by themselves: start (the channel handle or -1) and
// the PCM position being heard.
typedef int (*SNDX_STREAM_PLAYOP)(SNDX_STREAM* stream, bool paused);
typedef unsigned (*SNDX_STREAM_TELLOP)(SNDX_STREAM* stream);

// Stream flags.
enum : unsigned {
    SNDX_STREAMFLAG_PLAYING = 0x1,
    SNDX_STREAMFLAG_ENDED = 0x2,
    SNDX_STREAMFLAG_READY = 0x4,
    SNDX_STREAMFLAG_SEEKING = 0x8,
    SNDX_STREAMFLAG_NEEDSRESET = 0x10,
    SNDX_STREAMFLAG_NEEDSPREFILL = 0x20,
    SNDX_STREAMFLAG_FILLING = 0x40,
    SNDX_STREAMFLAG_OPENFAILED = 0x80,
    SNDX_STREAMFLAG_CLOSING = 0x100,
    SNDX_STREAMFLAG_SOURCEENDED = 0x200,  // the decoder has nothing more to give
    SNDX_STREAMFLAG_RESUME = 0x400,       // a stop left the position to resume from
    SNDX_STREAMFLAG_FREEPENDING = 0x800   // closed from a callback; freed after it (and after its own open)
};

// Non-blocking request flags.
enum : unsigned {
    SNDX_REQUEST_PENDING = 0x1,
    SNDX_REQUEST_SUBSTREAM = 0x2,
    SNDX_REQUEST_SERVING = 0x4,
    SNDX_REQUEST_DONE = 0x8,      // the open has finished and its callback was taken
    SNDX_REQUEST_CANCELLED = 0x10  // the stream is being closed: its open calls back no more
};

struct SNDX_STREAM {
    SNDX_LINK link;                   // in the open-stream list (owner = this stream)
    SNDX_SAMPLE* sample;              // the buffer sample, "Streamer Sample"
    SNDX_FILE* file;
    SNDX_SYNCLIST synclist;
    SNDX_STREAMCALLBACK synccallback;
    SNDX_STREAMCALLBACK endcallback;
    SNDX_STREAMCALLBACK opencallback;
    void* userdata;

    // Decoder.
    int reader;                       // SNDX_READER_* kind
    void* decoder;
    SNDX_STREAM_READOP read;
    SNDX_STREAM_SEEKOP seek;
    SNDX_STREAM_CLOSEOP close;
    SNDX_STREAM_PLAYOP play;          // null unless the decoder plays by itself
    SNDX_STREAM_TELLOP tell;
    const char* sourcename;           // the file's name while the readers are probed (null for memory)
    int blockbytes;                   // decoded bytes per decoder block
    void* codec;                      // block decoder of the WAV fill (IMA ADPCM), or null

    char name[SNDX_STREAM_NAMELEN];
    SNDX_TAG* tags;
    int currenthalf;
    // A half that a late fill could not write (the mixer was playing it
    // again): it holds sound already heard, -1 when none.
    int stalehalf;
    unsigned mode;                    // the open's mode, the data's format bits, 0x4000
    int channel;                      // -1 when not playing
    int frequency;
    int channels;
    int framebytes;
    int lengthms;                     // -1 = unknown
    unsigned lengthpcm;
    int datastart;                    // file offset of the data
    int databytes;                    // bytes of (coded) data
    int halfbytes;
    int halfsamples;
    int endcountdown;                 // ms x 256 still to be heard, -1 = running

    // Decoder position and the map from buffer samples to PCM positions:
    // every sample written to the buffer has a running number; the history
    // records where runs of consecutive PCM positions begin.
    unsigned pcmposition;
    unsigned long long written;
    unsigned long long halfstart[2];
    struct {
        unsigned long long written;
        unsigned pcm;
    } history[SNDX_STREAM_HISTORY];
    int historycount;
    int historyhead;
    unsigned position;                // reported while not playing
    unsigned syncnext;                // smallest offset not yet reported

    // Looping: count (-1 forever), region in PCM samples (end 0 = data end).
    int loopcount;
    unsigned loopstart;
    unsigned loopend;
    int loopsmade;

    // A half's sound is decoded here first and copied into the buffer
    // under the mixer lock, so the mixer never reads a half being written.
    unsigned char* staging;

    // Decode buffer for requests smaller than a decoder block.
    unsigned char* decodebuffer;
    int decodefill;
    int decodeoffset;
    int skipbytes;

    float cpu;
    SNDX_CPUMETER meter;
    // Read without a lock by callers (the open state, whether a stream is
    // ready or filling) while the loader and the streamer change them, so
    // every read and change is atomic; READY is set only after the open has
    // filled in the record, which its readers then see.
    std::atomic<unsigned> flags;

    // Sample banks: the selected sample.
    int substream;

    // Non-blocking open request.
    SNDX_LINK request;                // in the loader's queue (owner = this stream)
    char requestname[SNDX_STREAM_NAMELEN];
    const void* requestmemory;
    int requestoffset;
    int requestlength;
    unsigned requestmode;
    unsigned requestcalled;           // SNDX_Net_Clock() at the call: an internet open's time counts from it
    unsigned requestflags;
    int requestedsubstream;
};

// Opens into an existing record (the blocking open and the loader).
bool SNDX_Stream_OpenInternal(SNDX_STREAM* stream, const char* nameordata, unsigned mode, int offset, int length);
bool SNDX_Stream_IsLive(const SNDX_STREAM* stream);
// Whether the calling thread holds the stream lock (as the stream update
// does while it runs sync and end callbacks).
bool SNDX_Stream_LockHeldHere();
// Tests: `hook` runs when a closed stream's contents are about to be freed,
// on the thread that frees them (null: none).
typedef void (*SNDX_STREAM_RELEASEHOOK)(SNDX_STREAM* stream, void* data);
void SNDX_Stream_SetReleaseHook(SNDX_STREAM_RELEASEHOOK hook, void* data);
// Stops; with `callend` the end callback runs afterwards.
bool SNDX_Stream_StopInternal(SNDX_STREAM* stream, bool callend);
// Fills `half`, the one the play cursor has left, and gives the half it
// wrote: the other one when the fill came so late that the cursor plays
// `half` again (that half is then left alone and marked stale).
int SNDX_Stream_FillHalf(SNDX_STREAM* stream, int half, bool prefill);
// Records where a run of consecutive PCM positions begins in the buffer.
void SNDX_Stream_MarkPosition(SNDX_STREAM* stream, unsigned pcm);

// While deferred (on this thread), a close only stops the stream and marks
// it; the record is freed when the outermost deferral ends. Callbacks run
// deferred, so they may close any stream, their own included.
void SNDX_Stream_BeginDeferredCloses();
void SNDX_Stream_EndDeferredCloses();

// Hooks into start-up, shut-down and the periodic update.
bool SNDX_Stream_StartStreamer();
void SNDX_Stream_Update(int elapsedms);
// Tests: the steps of the last update's work over the open streams: the
// links of the open-stream list it followed and the steps of its look-ups
// of each stream at its turn.
unsigned SNDX_Stream_UpdateSteps();
// Stops the streamer thread (it finishes its pass first), then closes every
// stream, including records whose open is still queued.
void SNDX_Stream_ShutDown();
