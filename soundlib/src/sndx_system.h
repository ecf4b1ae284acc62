// The library's global state record and its last-error code.
#pragma once

#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_dsp.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_time.h"

#include <atomic>
#include <mutex>

struct SNDX_OUTPUT_DRIVER;
struct SNDX_MIXERDESC;
struct SNDX_CHANNEL;
struct SNDX_CRITICALSECTION;
struct SNDX_EVENT;

constexpr int SNDX_MAXDRIVERS = 64;
constexpr int SNDX_DRIVERNAMELEN = 80;
constexpr int SNDX_MAXLISTENERS = 4;
constexpr int SNDX_REVERBWORDS = 30;

struct SNDX_CHANNELPOOL {
    int first;
    int last;
    int next;
};

struct SNDX_SystemState {
    SNDX_OUTPUT_DRIVER* driver = nullptr;
    int outputtype = -1;
    unsigned initflags = 0;
    int mastervolume = 255;
    float panseparation = 1.0f;
    void* window = nullptr;
    unsigned owningthread = 0;
    unsigned char initialised = 0;
    unsigned char hwemulation = 0;
    unsigned char enumerated = 0;
    float streamcpu = 0.0f;
    int mixertype = SNDX_MIXER_QUALITY_AUTODETECT;
    int mixrate = 44100;
    int bufferms = -1;
    int mixbufferlength = 0;
    // Written by the streamer thread, read by updates and by callers.
    std::atomic<float> streamerms{0.0f};
    std::atomic<int> streamersamples{0};
    SNDX_DSPUNIT* defaultdsp = nullptr;
    int deviceindex = -1;
    int numdrivers = 0;
    char drivernames[SNDX_MAXDRIVERS][SNDX_DRIVERNAMELEN] = {};

    SNDX_CHANNEL* channels = nullptr;
    SNDX_CHANNEL* systemchannel = nullptr;
    SNDX_CHANNELPOOL pools[3] = {};
    int totalchannels = 0;
    int softwarechannels = 0;
    int hw3dchannels = 0;
    int hw2dchannels = 0;
    int minhwchannels = 0;
    int maxhwchannels = 0;
    int extrachannels = 0;

    SNDX_SAMPLE** samples = nullptr;
    SNDX_SAMPLE* primarybuffer = nullptr;
    int samplecapacity = 0;
    // The sample table is used from the engine's loader thread and the main
    // thread at once.
    std::recursive_mutex samplelock;

    // Recording.
    int recorddevice = -1;
    int numrecorddrivers = 0;
    char recorddrivernames[SNDX_MAXDRIVERS][SNDX_DRIVERNAMELEN] = {};
    int recordposition = 0;
    SNDX_SAMPLE* recordsample = nullptr;
    bool recordloop = false;
    std::atomic<bool> recording{false};  // the capture thread ends it at the sample's end

    // Streams: the open-stream list, the net-stream list, the stream lock and
    // the list lock, the streamer thread and its stop flag (0 run, 1 stop
    // asked, 2 stopped), and the song list.
    SNDX_LINK streams = {};
    SNDX_LINK netstreams = {};
    SNDX_CRITICALSECTION* streamlock = nullptr;
    SNDX_CRITICALSECTION* streamlistlock = nullptr;
    void* streamerthread = nullptr;
    unsigned streamerthreadid = 0;
    std::atomic<int> streamerstop{0};
    SNDX_EVENT* streamerwake = nullptr; // set to end the streamer's pause at once
    SNDX_LINK songs = {};
    unsigned lastupdatems = 0;
    bool lastupdatevalid = false;

    SNDX_MEMPOOL pool = {};

    // Software mixer engine.
    SNDX_MIXERDESC* mixer = nullptr;
    int blocklength = 0;       // samples, 0 = not chosen yet
    float blockms = 0.0f;
    int buffersamples = 0;
    float bufferlengthms = 0.0f;
    std::atomic<bool> mixerquit{false};
    std::atomic<bool> mixing{false};
    std::atomic<bool> mixerfinished{false};
    void* mixerthread = nullptr;
    SNDX_EVENT* mixerwake = nullptr; // set to end the mixer thread's pause at once
    std::atomic<float> cpuusage{0.0f};
    float cpubusy = 0.0f;
    float cputotal = 0.0f;
    bool hascpuid = false;
    bool hasmmx = false;
    bool isp6 = false;
    SNDX_DSPUNIT* unitclear = nullptr;
    SNDX_DSPUNIT* unitsfx = nullptr;
    SNDX_DSPUNIT* unitmusic = nullptr;
    SNDX_DSPUNIT* unitoutput = nullptr;
    SNDX_DSPUNIT* unitlevel = nullptr;
    SNDX_LINK stoppedchannels = {};

    // DSP list (sorted by priority), whether it was ever set up.
    SNDX_LINK dsplist = {};
    bool dspinitialised = false;

    // 3D settings and listeners.
    int numlisteners = 1;
    float listenerposition[SNDX_MAXLISTENERS][3] = {};
    float distancefactor = 1.0f;
    float dopplerfactor = 1.0f;
    float rolloff = 1.0f;

    int reverb[SNDX_REVERBWORDS] = {};
};

extern SNDX_SystemState* SNDX_State;

// Stores the code in the last-error cell and as the calling thread's own
// last error.
void SNDX_SetError(int code);
// Clears the calling thread's own last error and, only on the thread that
// initialised the library, the last-error cell.
void SNDX_ClearError();
// The last error this thread set. The library's own code reads this, never
// the shared cell, to learn what a call it made answered (a reader's "not
// my format" among them): every thread writes the cell, and a call on
// another thread (the owning thread's clearing at a call's entry, another
// load's result) may have changed it since.
int SNDX_GetThreadError();
// For tests: runs after every SNDX_SetError, on the thread that set the
// code; null removes it.
typedef void (*SNDX_ERRORHOOK)(int code, void* data);
void SNDX_SetErrorHook(SNDX_ERRORHOOK hook, void* data);
bool SNDX_EnumerateDrivers();
bool SNDX_IsOldWindowsNT();
// True under the non-real-time output (no sleeping, no locks, no threads).
bool SNDX_IsNonRealtime();
