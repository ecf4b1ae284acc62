// The MPEG audio decoder's state and the layer and synthesis steps that the
// frame decoder of format_mpeg drives. Floating point throughout; the output
// is signed 16-bit PCM, interleaved left, right.
#pragma once

// Bytes of one half of the frame-body double buffer: the reservoir room in
// front, then the largest body the decoder accepts.
constexpr int MPEG_RESERVOIR = 512;
constexpr int MPEG_MAXBODY = 1792;
constexpr int MPEG_HALFBYTES = MPEG_RESERVOIR + MPEG_MAXBODY;
// Zeroed bytes behind each half, so that the bit reader may look ahead.
constexpr int MPEG_HALFPAD = 32;
// Most PCM bytes one frame gives (1152 stereo samples).
constexpr int MPEG_MAXFRAMEPCM = 4608;

struct SNDX_MPEG_HEADER {
    int channels;
    int jsbound;       // layer II: subbands coded separately
    int sblimit;       // layer II: subbands coded at all
    int lsf;           // 1 for MPEG-2 and 2.5
    int mpeg25;
    int changed;       // the header differs from the previous frame's
    int layer;
    int protection;
    int bitrateindex;
    int rateindex;     // 0..8 into the nine rates
    int padding;
    int privatebit;
    int mode;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    int modeext;
    int copyright;
    int original;
    int emphasis;
    int framesize;     // body bytes
    int table;         // layer II: allocation table
};

// Layer III side information of one granule and channel.
struct MPEG_GRANULE {
    int part23;
    int bigvalues;
    int globalgain;
    int sfcompress;
    int winswitch;
    int blocktype;
    int mixed;
    int table[3];
    int subgain[3];
    int region1;       // first line of region 1
    int region2;       // first line of region 2
    int preflag;
    int sfscale;
    int count1table;
};

struct SNDX_MPEG_STATE {
    int framesize;          // body bytes of the frame being decoded, 0 = header not parsed
    int prevframesize;      // -1 when no frame was decoded before
    SNDX_MPEG_HEADER header;
    unsigned char buffer[2][MPEG_HALFBYTES + MPEG_HALFPAD];
    float overlap[2][576];  // hybrid filter tails per channel
    unsigned lastheader;
    int half;               // active buffer half
    float synth[2][2048];   // polyphase history per channel (each block stored twice)
    int synthpos;
    unsigned pcmbytes;      // decoded length from an exact scan, 0 when none
    int framepcm;           // PCM bytes per frame
    int lockedlayer;

    // Main data of earlier frames that the next frame's reservoir may use.
    unsigned char reservoir[MPEG_RESERVOIR];
    int reservoirbytes;

    // Layer III work areas.
    int scfsi[2][4];
    MPEG_GRANULE granule[2][2];
    int scalefac[2][61];    // long bands (22), then short bands x 3 windows (39)
    float spectrum[2][576];
    int nonzero[2];         // lines up to the last non-zero one
    float hybrid[2][18][32];

    // Layer II work areas.
    unsigned char allocation[2][32];
    unsigned char scfindex[2][32][3];
    float fraction[2][3][32];
};

// Builds the tables once; safe to call from any thread.
void MPEG_BuildTables();
// Whether the AVX routines run (on where the processor has them, after the
// tables are built); off, the decoder takes its SSE routines, which give the
// same samples. For tests.
void MPEG_SetAvx(bool on);

// Layers: decode the body at the bit cursor into `output` (interleaved
// 16-bit); answer the PCM bytes written.
int MPEG_DecodeLayer3(SNDX_MPEG_STATE* state, const unsigned char* body, int bodybytes, short* output);
int MPEG_DecodeLayer2(SNDX_MPEG_STATE* state, const unsigned char* body, int bodybytes, short* output);

// Polyphase synthesis of one time slot of 32 subband samples per channel
// (`samples[ch]`), writing 32 samples per channel with a stride of the
// channel count.
void MPEG_Synthesize(SNDX_MPEG_STATE* state, const float* const* samples, int channels, short* output);
void MPEG_ResetSynthesis(SNDX_MPEG_STATE* state);

// Layer II allocation table and subband limit for a header.
void MPEG_Layer2Select(SNDX_MPEG_HEADER* header, int bitrate);
