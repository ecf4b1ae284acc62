// CD audio: a player that drives a drive's own playback through the media
// control interface (drives A to Z, 0 for the default drive), and digital
// extraction, which reads a track's raw audio sectors and serves them as a
// 44100 Hz 16-bit stereo stream. A stream name is a CD name only when it is
// a drive letter and a colon, optionally followed by "*" and option
// letters ("?" device info tag, "!" table of contents only, "J"/"j" no
// overlap correction, "A"/"a" force ASPI).
#pragma once

#include "soundlib/include/sndx.h"

#include <cstdint>

struct SNDX_STREAM;

constexpr int SNDX_CD_MAXTRACKS = 100;
constexpr int SNDX_CD_SECTORBYTES = 2352;

// The table of contents of an extraction stream ("CD_TOC" tag, 1208 bytes):
// sectors from the start of the disc, lengths in sectors, type 1 for data.
struct SNDX_CDTOC {
    int32_t numtracks;
    int32_t firsttrack;
    struct {
        int32_t start;
        int32_t length;
        int32_t type;
    } track[SNDX_CD_MAXTRACKS];
};
static_assert(sizeof(SNDX_CDTOC) == 1208, "the table of contents record is 1208 bytes");

// Player modes.
enum { SNDX_CD_PLAYCONTINUOUS = 0, SNDX_CD_PLAYONCE = 1, SNDX_CD_PLAYLOOPED = 2, SNDX_CD_PLAYRANDOM = 3 };

void SNDX_CD_Init();
void SNDX_CD_CloseAll();
void SNDX_CD_Update();
bool SNDX_CD_Open(char drive);
bool SNDX_CD_Close(char drive);
bool SNDX_CD_Play(char drive, int track, int startms);
bool SNDX_CD_SetPlayMode(char drive, int mode);
bool SNDX_CD_SetPaused(char drive, bool paused);
bool SNDX_CD_GetPaused(char drive);
bool SNDX_CD_Stop(char drive);
int SNDX_CD_GetTrack(char drive);
int SNDX_CD_GetNumTracks(char drive);
// Milliseconds of a track (1-based), -1 on failure.
int SNDX_CD_GetTrackLength(char drive, int track);
// True once a track played in mode 1 has ended.
bool SNDX_CD_IsFinished(char drive);
// The random order's entries (1..99) of a drive, for inspection.
const uint16_t* SNDX_CD_RandomOrder(char drive);
// The drive letter of the lowest bit 1..25 of a device-change unit mask, or 0.
char SNDX_CD_DriveOfMask(uint32_t mask);

// Digital extraction.
bool SNDX_CDDA_IsCDName(const char* name);
bool SNDX_CDDA_OpenStream(SNDX_STREAM* stream, const char* name, unsigned mode);
bool SNDX_CDDA_SelectTrack(SNDX_STREAM* stream, int index);
// The sector of a table-of-contents address (leading byte, minutes,
// seconds, frames).
int SNDX_CDDA_AddressToSector(const uint8_t* address);
// Finds the previous read's last sector in `data` (4-byte steps within the
// first `searchbytes`); the offset just after it, or -1.
int SNDX_CDDA_FindOverlap(const uint8_t* overlap, const uint8_t* data, int bytes, int searchbytes);
