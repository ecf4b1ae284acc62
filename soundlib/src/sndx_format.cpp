#include "soundlib/src/sndx_format.h"

#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_system.h"

namespace {

SNDX_SAMPLE* NotMyFormatSample(int, SNDX_FILE*, unsigned, int* error)
{
    *error = SNDX_ERR_FILE_FORMAT;
    return nullptr;
}

bool NotMyFormatStream(SNDX_STREAM*, SNDX_FILE*, unsigned, int* error)
{
    *error = SNDX_ERR_FILE_FORMAT;
    return false;
}

}  // namespace

SNDX_READER SNDX_Readers[SNDX_READER_COUNT] = {
    {"sample bank", NotMyFormatSample, NotMyFormatStream},
    {"AIFF", NotMyFormatSample, NotMyFormatStream},
    {"Ogg Vorbis", NotMyFormatSample, NotMyFormatStream},
    {"MPEG audio", NotMyFormatSample, NotMyFormatStream},
    {"WAV", NotMyFormatSample, NotMyFormatStream},
    {"Windows Media", NotMyFormatSample, NotMyFormatStream},
    {"DirectShow", NotMyFormatSample, NotMyFormatStream},
};

const int SNDX_Format_SampleOrder[6] = {SNDX_READER_SAMPLEBANK, SNDX_READER_AIFF, SNDX_READER_OGGVORBIS,
                                        SNDX_READER_MPEG, SNDX_READER_WAV, SNDX_READER_WINDOWSMEDIA};
const int SNDX_Format_StreamOrder[7] = {SNDX_READER_SAMPLEBANK, SNDX_READER_WAV, SNDX_READER_AIFF,
                                        SNDX_READER_OGGVORBIS, SNDX_READER_MPEG, SNDX_READER_WINDOWSMEDIA,
                                        SNDX_READER_DIRECTSHOW};

SNDX_SAMPLE* SNDX_Format_LoadSample(int index, SNDX_FILE* file, unsigned mode)
{
    const int start = SNDX_File_Tell(file);
    int error = SNDX_ERR_FILE_FORMAT;
    for (int kind : SNDX_Format_SampleOrder) {
        SNDX_File_Seek(file, start, 0);
        error = SNDX_ERR_NONE;
        SNDX_SAMPLE* sample = SNDX_Readers[kind].loadSample(index, file, mode, &error);
        if (sample) {
            SNDX_SetError(SNDX_ERR_NONE);
            return sample;
        }
        if (error != SNDX_ERR_FILE_FORMAT)
            break;
    }
    SNDX_SetError(error);
    return nullptr;
}

bool SNDX_Tag_SkipID3v2(SNDX_FILE* file)
{
    const int start = SNDX_File_Tell(file);
    unsigned char header[10];
    if (SNDX_File_Read(header, 1, 10, file) == 10 && header[0] == 'I' && header[1] == 'D' && header[2] == '3'
        && !(header[6] & 0x80) && !(header[7] & 0x80) && !(header[8] & 0x80) && !(header[9] & 0x80)) {
        // Syncsafe size of the tag body, plus a footer when the flag says so.
        int size = (header[6] << 21) | (header[7] << 14) | (header[8] << 7) | header[9];
        if (header[5] & 0x10)
            size += 10;
        SNDX_File_Seek(file, start + 10 + size, 0);
        return true;
    }
    SNDX_File_Seek(file, start, 0);
    return false;
}

// The IMA ADPCM decoders and the IT sample decompressors belong to the WAV
// and module readers; until those are built no sample of these kinds can be
// made, and the calls refuse.
bool SNDX_IMAADPCM_DecodeMono(const void*, void*, int, int, int, int)
{
    return false;
}

bool SNDX_IMAADPCM_DecodeStereo(const void*, void*, int, int, int)
{
    return false;
}

bool SNDX_IT_Decompress8(const void*, void*, int, int)
{
    return false;
}

bool SNDX_IT_Decompress16(const void*, void*, int, int)
{
    return false;
}
