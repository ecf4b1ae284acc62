// Feeds one input to every reader the way the engine reaches them: a sample
// load and a stream open from memory (the probe chains), a few stream fills,
// a seek, the tag reader alone, and the song loaders. Used by the robustness tests and meant
// as the body of a libFuzzer target (the library must be started on the
// update-driven output first).
#pragma once

#include "soundlib/include/sndx.h"
#include "soundlib/src/music.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_tag.h"

#include <cstddef>
#include <cstdint>

namespace SoundTest {

// Starts the library once on the update-driven output with no sound
// device, as a fuzz target needs it; false when it could not start.
inline bool StartedWithoutSound()
{
    static const bool started = [] {
        SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME);
        return SNDX_Init(44100, 32, 0) != 0;
    }();
    return started;
}

// The errors a reader may end with: not found (empty input), not my format,
// damaged, no memory.
inline bool IsReaderError(int error)
{
    return error == SNDX_ERR_FILE_NOTFOUND || error == SNDX_ERR_FILE_FORMAT || error == SNDX_ERR_FILE_BAD
           || error == SNDX_ERR_MEMORY;
}

// The tag reader alone (every tag kind), then the ID3v2 skip that every
// reader runs first.
inline void FeedTagReader(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    SNDX_FILE* file = SNDX_File_Open(data, SNDX_FILE_MEMORY, (int)size);
    if (!file)
        return;
    SNDX_TAG* tags = nullptr;
    SNDX_Tag_ReadAll(file, &tags);
    if (tags)
        SNDX_Tag_FreeList(&tags);
    SNDX_File_Seek(file, 0, 0);
    SNDX_Tag_SkipID3v2(file);
    SNDX_File_Close(file);
}

// The song loaders (sample banks, S3M, XM, IT, MIDI, MOD); a song that
// loads is played for a few blocks. False for an error outside the set.
inline bool FeedSongLoaders(const uint8_t* data, size_t size)
{
    static const uint8_t nothing[1] = {0};
    SNDX_SONG* song = SNDX_Music_LoadSongInternal(nullptr, (const char*)(data ? data : nothing), SNDX_LOADMEMORY, 0,
                                                  (int)size, nullptr, 0);
    if (!song)
        return IsReaderError(SNDX_GetError());
    if (song->format != SNDX_SONG_MIDI && SNDX_Music_PlaySong(song)) {
        for (int i = 0; i < 3; i++)
            SNDX_Update();
    }
    SNDX_Music_FreeSong(song);
    return true;
}

// Returns false when a failure came with an error outside the readers' set.
// The stream loops unless `loop` is false: a short looping stream decodes
// its data over and over to fill the stream's buffer, an unlooped one once.
inline bool FeedReaders(const uint8_t* data, size_t size, bool loop = true)
{
    bool errorsvalid = true;
    const int length = (int)size;
    static const uint8_t nothing[1] = {0};
    if (!data)
        data = nothing;
    const unsigned mode = SNDX_LOADMEMORY | SNDX_16BITS | SNDX_MONO | SNDX_SIGNED;
    SNDX_SAMPLE* sample = SNDX_Sample_Load(SNDX_FREE, (const char*)data, mode, 0, length);
    if (sample)
        SNDX_Sample_Free(sample);
    else if (!IsReaderError(SNDX_GetError()))
        errorsvalid = false;

    SNDX_STREAM* stream = SNDX_Stream_Open((const char*)data, mode | (loop ? SNDX_LOOP_NORMAL : SNDX_LOOP_OFF), 0,
                                           length);
    if (stream) {
        if (SNDX_Stream_Play(SNDX_FREE, stream) >= 0) {
            for (int i = 0; i < 4; i++)
                SNDX_Update();
            const unsigned position = SNDX_Stream_GetPosition(stream);
            SNDX_Stream_SetPosition(stream, position);
            SNDX_Update();
        }
        SNDX_Stream_Close(stream);
    } else if (!IsReaderError(SNDX_GetError())) {
        errorsvalid = false;
    }

    FeedTagReader(data, size);
    if (!FeedSongLoaders(data, size))
        errorsvalid = false;
    return errorsvalid;
}

}  // namespace SoundTest
