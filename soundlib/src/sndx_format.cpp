/*
 * Binds each reader kind to its sample loader and stream opener and runs the two probe chains over
 * them. Each chain rewinds the file to its window start before every reader. It stops at the first
 * success or at any error other than SNDX_ERR_FILE_FORMAT, and it reports a refusal as a plain
 * format error.
 */
#include "soundlib/src/sndx_format.h"

#include "soundlib/src/format_aiff.h"
#include "soundlib/src/format_asf.h"
#include "soundlib/src/format_dshow.h"
#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/format_oggvorbis.h"
#include "soundlib/src/format_sxb.h"
#include "soundlib/src/format_wav.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"

namespace {

// Always answers not my format, filling the DirectShow entry's sample slot.
SNDX_SAMPLE* NotMyFormatSample(int, SNDX_FILE*, unsigned, int* error)
{
    *error = SNDX_ERR_FILE_FORMAT;
    return nullptr;
}

}  // namespace

// DirectShow only streams: a whole-sample load is not its format.
SNDX_READER SNDX_Readers[SNDX_READER_COUNT] = {
    {"sample bank", SNDX_SXB_LoadSample, SNDX_SXB_OpenStream},
    {"AIFF", SNDX_AIFF_LoadSample, SNDX_AIFF_OpenStream},
    {"Ogg Vorbis", SNDX_OGG_LoadSample, SNDX_OGG_OpenStream},
    {"MPEG audio", SNDX_MPEG_LoadSample, SNDX_MPEG_OpenStream},
    {"WAV", SNDX_WAV_LoadSample, SNDX_WAV_OpenStream},
    {"Windows Media", SNDX_ASF_LoadSample, SNDX_ASF_OpenStream},
    {"DirectShow", NotMyFormatSample, SNDX_DShow_OpenStream},
};

// Samples and streams are probed in different orders; only the stream chain includes DirectShow,
// and it comes last.
const int SNDX_Format_SampleOrder[6] = {SNDX_READER_SAMPLEBANK, SNDX_READER_AIFF, SNDX_READER_OGGVORBIS,
                                        SNDX_READER_MPEG, SNDX_READER_WAV, SNDX_READER_WINDOWSMEDIA};
const int SNDX_Format_StreamOrder[7] = {SNDX_READER_SAMPLEBANK, SNDX_READER_WAV, SNDX_READER_AIFF,
                                        SNDX_READER_OGGVORBIS, SNDX_READER_MPEG, SNDX_READER_WINDOWSMEDIA,
                                        SNDX_READER_DIRECTSHOW};

bool SNDX_Format_RatePlayable(long long rate)
{
    // Inclusive range: 0 Hz is refused, while SNDX_STREAM_MAXRATE itself is playable.
    return rate >= 1 && rate <= SNDX_STREAM_MAXRATE;
}

SNDX_SAMPLE* SNDX_Format_LoadSample(int index, SNDX_FILE* file, unsigned mode)
{
    int error = SNDX_ERR_FILE_FORMAT;
    for (int kind : SNDX_Format_SampleOrder) {
        SNDX_File_Seek(file, 0, 0);
        // Reset before each reader, so a reader that fails without setting an error leaves
        // SNDX_ERR_NONE, which also ends the chain; a zero code is reported as
        // SNDX_ERR_FILE_FORMAT below.
        error = SNDX_ERR_NONE;
        SNDX_SAMPLE* sample = SNDX_Readers[kind].loadSample(index, file, mode, &error);
        if (sample) {
            SNDX_SetError(SNDX_ERR_NONE);
            return sample;
        }
        if (error != SNDX_ERR_FILE_FORMAT)
            break;
    }
    if (error == SNDX_ERR_FILE_REFUSED)
        error = SNDX_ERR_FILE_FORMAT;
    SNDX_SetError(error ? error : SNDX_ERR_FILE_FORMAT);
    return nullptr;
}

bool SNDX_Format_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode)
{
    int error = SNDX_ERR_FILE_FORMAT;
    for (int kind : SNDX_Format_StreamOrder) {
        SNDX_File_Seek(file, 0, 0);
        error = SNDX_ERR_NONE;
        if (SNDX_Readers[kind].openStream(stream, file, mode, &error)) {
            // The stream records its reader only on success.
            stream->reader = kind;
            SNDX_SetError(SNDX_ERR_NONE);
            return true;
        }
        if (error != SNDX_ERR_FILE_FORMAT)
            break;
    }
    if (error == SNDX_ERR_FILE_REFUSED)
        error = SNDX_ERR_FILE_FORMAT;
    SNDX_SetError(error ? error : SNDX_ERR_FILE_FORMAT);
    return false;
}
