// Songs: tracker modules (MOD, S3M, XM, IT), standard MIDI files and sample
// banks played as a playlist. The song record, the voices songs borrow from
// the channel pools, the loader chain, tempo, stopping, looping and the song
// callbacks with their time-stamped rings.
#pragma once

#include "soundlib/include/sndx.h"
#include "soundlib/src/sndx_dsp.h"

struct SNDX_FILE;
struct SNDX_CHANNEL;
struct SNDX_SONG;
struct SNDX_MIDI_STATE;

enum {
    SNDX_SONG_MOD = 1,
    SNDX_SONG_S3M = 2,
    SNDX_SONG_XM = 3,
    SNDX_SONG_IT = 4,
    SNDX_SONG_MIDI = 5,
    SNDX_SONG_SAMPLEBANK = 6
};

constexpr int SNDX_MUSIC_MAXCHANNELS = 64;
constexpr int SNDX_MUSIC_RINGSIZE = 256;
constexpr int SNDX_MUSIC_CELLBYTES = 5;
constexpr int SNDX_MUSIC_PERIODS = 133;
constexpr int SNDX_MUSIC_KEYOFF = 255;
constexpr int SNDX_MUSIC_NOTECUT = 254;
constexpr int SNDX_MUSIC_NOTEFADE = 253;

// Voice update flags.
enum : unsigned {
    SNDX_VOICE_FREQUENCY = 1,
    SNDX_VOICE_VOLUME = 2,
    SNDX_VOICE_PAN = 4,
    SNDX_VOICE_TRIGGER = 8,
    SNDX_VOICE_STOP = 32
};

// Callback kinds.
enum { SNDX_MUSIC_ROW = 0, SNDX_MUSIC_ORDER = 1, SNDX_MUSIC_SETVALUE = 2, SNDX_MUSIC_INSTRUMENTCALL = 3 };

typedef void (*SNDX_MUSIC_TICKOP)(SNDX_SONG* song);
typedef bool (*SNDX_MUSIC_PLAYOP)(SNDX_SONG* song);
typedef void (*SNDX_MUSIC_CALLBACK)(SNDX_SONG* song, int parameter);

// A callback with its ring of pending calls (time -1 = empty entry).
struct SNDX_MUSIC_CALLBACKRING {
    SNDX_MUSIC_CALLBACK callback;
    int every;
    float* times;
    int* parameters;
    int write;
    int read;
};

// What the music unit records of a song for each block of the mix ring: the
// song clock (ms) at the block's start and the position once the block was
// mixed. A clock below 0: the song did not play in that block.
struct SNDX_MUSIC_BLOCKPOS {
    float clock;
    int order;
    int row;
};

// An envelope: up to 25 nodes of (tick, value); flags 1 on, 2 loop,
// 4 sustain loop, 8 filter (IT pitch envelope).
struct SNDX_MUSIC_ENVELOPE {
    int count;
    int ticks[25];
    int values[25];
    unsigned flags;
    int loopstart, loopend;
    int sustainstart, sustainend;
};

// A sample of a song with the tracker's defaults.
struct SNDX_MUSIC_SAMPLE {
    SNDX_SAMPLE* sample;  // null: the empty voice plays
    SNDX_SAMPLE* release; // IT: with a sustain loop `sample` loops it and this
                          // (the same data, the plain loop) plays after the note-off
    char name[32];
    int c4rate;           // Hz at the middle C
    int volume;           // 0..64
    int pan;              // 0..255, -1 none
    int finetune;         // XM: -128..127
    int relativenote;     // XM
    int globalvolume;     // IT: 0..64
    unsigned length;
    unsigned loopstart;
    unsigned loopend;     // exclusive
    unsigned loopmode;    // SNDX_LOOP_OFF / NORMAL / BIDI
    int vibtype, vibsweep, vibdepth, vibrate;  // IT auto-vibrato
};

struct SNDX_MUSIC_INSTRUMENT {
    char name[32];
    unsigned char notemap[120];    // note (0-based) played for each key
    unsigned short samplemap[120]; // 1-based sample for each key, 0 none (XM songs hold up to 2048)
    SNDX_MUSIC_ENVELOPE volenv, panenv, pitchenv;
    int fadeout;
    int vibtype, vibsweep, vibdepth, vibrate;  // XM auto-vibrato
    int globalvolume;              // IT: 0..128
    int pan;                       // IT default pan, -1 none
    int nna;                       // IT new-note action: 0 cut, 1 continue, 2 off, 3 fade
};

struct SNDX_MUSIC_PATTERN {
    int rows;
    unsigned char* cells;  // rows x channels x 5 bytes
};

// A voice: one library channel borrowed by a tracker channel.
struct SNDX_MUSIC_VOICE {
    SNDX_LINK link;        // in its tracker channel's ring (owner = this voice)
    SNDX_SONG* song;       // null: free
    int handle;
    SNDX_CHANNEL* channel;
    int index;             // library channel number
    int trackerchannel;
    unsigned flags;
    int period, perioddelta;
    int volume, volumedelta;
    int pan;
    unsigned startoffset;
    SNDX_MUSIC_SAMPLE* sample;
    SNDX_MUSIC_INSTRUMENT* instrument;
    int envvolpos, envpanpos, envpitchpos;
    int envvolume;         // 0..64 << 16
    int envpan;            // -32..32 << 16
    int envpitch;          // -32..32 << 16
    bool keyoff;
    bool released;         // moved onto the sample's release form
    bool fading;
    int fadeout;           // 1024 at start, counts down when fading (x 64)
    int autovibpos, autovibsweep;
    int lfo[2][2];         // two LFO records (64, 0x400000) and (128, 0x800000)
    bool background;       // left behind by a new note (IT new-note actions)
    int channelvolume;     // IT: the tracker channel's volume when it was left behind
};

// A tracker channel's play state.
struct SNDX_MUSIC_CHANNEL {
    SNDX_LINK voices;      // ring of voices (sentinel)
    SNDX_MUSIC_VOICE* voice;  // the current voice, or the empty voice
    int sample;            // 1-based, 0 none
    int instrument;        // 1-based, 0 none
    int note;              // table index of the playing note
    int period, targetperiod, portaspeed;
    int volume, volumedelta;
    int pan, defaultpan;
    int channelvolume;     // IT: 0..64
    int perioddelta;
    int vibpos, vibspeed, vibdepth;
    int trempos, tremspeed, tremdepth;
    int panbrellopos, panbrellospeed, panbrellodepth;
    unsigned char wavecontrol;  // low 2 bits vibrato, bits 4-5 tremolo
    int panbrellowave;
    int looprow, loopcount;
    int c4rate;
    int finetune;
    int effect, parameter, volumecolumn;
    int lastvolslide, lastporta, lastportaup, lastportadown, lastfineporta, lastextrafine;
    int lastoffset, highoffset, lastretrig, lasttremor, lastarpeggio, lastpanslide, lastglobalslide;
    int lastchannelslide, lastvibrato, lasttremolo, lastspecial, lasttempo;
    int retrigcount, tremorcount;
    bool tremoroff;
    int notedelay;         // ticks; -1 none
    int cuttick;           // -1 none
    int nna;               // IT new-note action of the current note
    bool pendingtrigger;
    bool haspendingnote;
    int pendingnote, pendinginstrument;
    bool muted;
};

struct SNDX_SONG {
    SNDX_LINK link;        // in the state's song list (owner = this song)
    unsigned char format;
    char name[260];
    SNDX_MUSIC_TICKOP tickroutine;
    SNDX_MUSIC_PLAYOP play;

    unsigned char orders[256];
    int ordercount;
    int restartorder;
    int patterncount;
    SNDX_MUSIC_PATTERN* patterns;
    SNDX_MUSIC_SAMPLE* samples;
    int samplecount;
    SNDX_MUSIC_INSTRUMENT* instruments;
    int instrumentcount;
    int channelcount;
    SNDX_MUSIC_CHANNEL* channels;
    unsigned char defaultpan[SNDX_MUSIC_MAXCHANNELS];
    unsigned char defaultvolume[SNDX_MUSIC_MAXCHANNELS];  // IT channel volumes

    int defaultspeed;
    int defaulttempo;
    int masterscale;       // 256 trackers, 255 MIDI
    int globalvolume;      // 0..64 (IT 0..128)
    int defaultglobalvolume;
    bool fastvolumeslides;
    bool linear;           // XM linear frequencies / IT linear slides
    unsigned flags;        // the format's own flags (IT: bit 2 instruments, bit 3 linear, bit 5 compatible G)

    int order, row, nextorder, nextrow;
    int tick;
    int speed;
    int patterndelay;      // extra ticks of the current row
    int patterndelayrows;  // rows of delay the current row asks for, made ticks at the row's own speed
    int tempo;
    int samplespertick;
    int samplesleft;       // to the next tick
    bool jumped;

    bool playing;
    bool finished;
    bool looping;
    float speedfactor;
    float panseparation;
    int cutoff;            // voices below this level are stopped when more than `limit` channels play
    int limit;

    SNDX_MUSIC_CALLBACKRING rowcallback;
    SNDX_MUSIC_CALLBACKRING ordercallback;
    SNDX_MUSIC_CALLBACKRING setvaluecallback;
    SNDX_MUSIC_CALLBACKRING* instrumentcallbacks;  // 256, made when the first is set
    float clock;           // ms of song time mixed
    float timeoffset;
    int mixedinblock;      // samples of the current block mixed so far
    SNDX_MUSIC_BLOCKPOS* blocks;  // one entry per block of the mix ring
    int blockcount;
    int lastblock;         // the entry written last, -1 none

    SNDX_DSPUNIT* unit;    // the song's play list, mixed by the music unit
    int bankchannel;       // sample banks: the channel of the playing sample
    SNDX_MIDI_STATE* midi;
};

// A module file held in memory, read with bounds checks: every offset,
// size and count from the file goes through Has before it is used.
struct SNDX_MUSIC_BYTES {
    const unsigned char* data;
    long long size;

    bool Has(long long at, long long count) const { return at >= 0 && count >= 0 && at <= size && count <= size - at; }
    unsigned U8(long long at) const { return Has(at, 1) ? data[at] : 0; }
    unsigned U16(long long at) const { return Has(at, 2) ? data[at] | (data[at + 1] << 8) : 0; }
    unsigned U32(long long at) const
    {
        return Has(at, 4) ? data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | ((unsigned)data[at + 3] << 24) : 0;
    }
};

// The period table: entry 12k + n + 1 is the first-octave value of note n
// divided by 2^k.
extern const int SNDX_Music_PeriodTable[SNDX_MUSIC_PERIODS];
// The sine half-wave of vibrato and tremolo.
extern const unsigned char SNDX_Music_SineTable[32];

int SNDX_Music_FineTuneToHz(int finetune);
SNDX_SONG* SNDX_Music_LoadSongInternal(SNDX_SONG* song, const char* nameordata, unsigned mode, int offset,
                                       int length, SNDX_SAMPLE** samplelist, int samplecount);
void SNDX_Music_SetBPM(SNDX_SONG* song, int tempo);
SNDX_MUSIC_VOICE* SNDX_Music_AllocVoice(SNDX_SONG* song, int trackerchannel, SNDX_MUSIC_SAMPLE* sample);
SNDX_MUSIC_VOICE* SNDX_Music_FreeVoice(SNDX_MUSIC_VOICE* voice);
bool SNDX_Music_StopSong(SNDX_SONG* song);
void SNDX_Music_StopAll();
int SNDX_Music_SetLooping(SNDX_SONG* song, bool looping);
void SNDX_Music_DoCallback(SNDX_SONG* song, int kind, int parameter);

// The library's own helpers around the song record.
// Starts a loaded song from its first order (the MIDI play routine for MIDI).
bool SNDX_Music_PlaySong(SNDX_SONG* song);
// Stops and frees a song with everything it holds.
void SNDX_Music_FreeSong(SNDX_SONG* song);
// Installs a callback (kind as for SNDX_Music_DoCallback; `index` is the
// instrument number or the every-n count of row and order callbacks).
bool SNDX_Music_SetCallback(SNDX_SONG* song, int kind, int index, SNDX_MUSIC_CALLBACK callback);
// The music unit's work for one block: ticks and mixes every playing song.
void SNDX_Music_MixSongs(void* buffer, int length);
// The song's position as the listener hears it now: the entry of the block
// being played (the output plays up to a mix ring behind the mixing). A song
// that does not play answers its own position; one whose first block is not
// heard yet answers its start. False for a song that is not loaded.
bool SNDX_Music_GetHeardPosition(SNDX_SONG* song, SNDX_MUSIC_BLOCKPOS* out);
// Frees every song and the voice table (library shut-down).
void SNDX_Music_Close();
// The empty voice that stands in when a channel has none.
SNDX_MUSIC_VOICE* SNDX_Music_EmptyVoice();
// The period of a table index, extended past both ends by octaves.
int SNDX_Music_NotePeriod(int index);
// Allocates a song part with the library allocator (null and error 12 when out of memory).
void* SNDX_Music_Alloc(int bytes);
// Creates an unlisted 8- or 16-bit signed mono sample from PCM data.
bool SNDX_Music_MakeSample(SNDX_MUSIC_SAMPLE* out, const void* data, unsigned length, bool sixteen);
// Reads the whole file (from its start) into a new block; null with error 10
// for an empty file, 12 without memory.
unsigned char* SNDX_Music_ReadAll(SNDX_FILE* file, int* size);
// Copies a fixed-size name out of a file, ending it at its first zero.
void SNDX_Music_CopyName(char* out, int capacity, const unsigned char* in, int bytes);
// Pattern storage for `rows` rows of the song's channels (all cells empty).
bool SNDX_Music_AllocPattern(SNDX_SONG* song, int pattern, int rows);

// The format loaders: each answers 10 for a file that is not its format.
bool SNDX_Music_LoadMOD(SNDX_SONG* song, SNDX_FILE* file);
bool SNDX_Music_LoadS3M(SNDX_SONG* song, SNDX_FILE* file);
bool SNDX_Music_LoadXM(SNDX_SONG* song, SNDX_FILE* file);
bool SNDX_Music_LoadIT(SNDX_SONG* song, SNDX_FILE* file);
bool SNDX_Music_LoadSampleBank(SNDX_SONG* song, SNDX_FILE* file, unsigned mode);
struct GUID;
bool SNDX_MIDI_Load(SNDX_SONG* song, const char* name, SNDX_FILE* file);
bool SNDX_MIDI_Init();
bool SNDX_MIDI_CreatePort();
bool SNDX_MIDI_FindPort(GUID* port);
bool SNDX_MIDI_Play(SNDX_SONG* song);
bool SNDX_MIDI_SetVolume(SNDX_SONG* song);
void SNDX_MIDI_Shutdown();
bool SNDX_MIDI_Stop(SNDX_SONG* song);
void SNDX_MIDI_Free(SNDX_SONG* song);
// The auto-reset event the performance sets when the song's segment starts,
// repeats, ends or is stopped (null for a song without a MIDI record).
void* SNDX_MIDI_NotificationEvent(SNDX_SONG* song);

// The tick routines.
void SNDX_Music_TickMOD(SNDX_SONG* song);
void SNDX_Music_TickS3M(SNDX_SONG* song);
void SNDX_Music_TickXM(SNDX_SONG* song);
void SNDX_Music_TickIT(SNDX_SONG* song);
void SNDX_Music_TickSampleBank(SNDX_SONG* song);
