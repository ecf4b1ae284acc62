// Song tests: the library on the update-driven output, songs loaded from
// memory, ticked by hand or mixed.
#pragma once

#include "soundlib/src/music.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/ModuleWriter.h"

namespace SoundTest {

class SongFixture : public MixFixture {
protected:
    void TearDown() override
    {
        for (SNDX_SONG* song : songs)
            SNDX_Music_FreeSong(song);
        songs.clear();
        MixFixture::TearDown();
    }

    SNDX_SONG* Load(const std::vector<uint8_t>& bytes, unsigned mode = 0)
    {
        SNDX_SONG* song = SNDX_Music_LoadSongInternal(nullptr, (const char*)bytes.data(), SNDX_LOADMEMORY | mode, 0,
                                                      (int)bytes.size(), nullptr, 0);
        if (song)
            songs.push_back(song);
        return song;
    }

    // Loads, plays and runs `ticks` tick routine calls without mixing.
    SNDX_SONG* PlayTicks(const std::vector<uint8_t>& bytes, int ticks, unsigned mode = 0)
    {
        SNDX_SONG* song = Load(bytes, mode);
        if (!song)
            return nullptr;
        SNDX_Music_PlaySong(song);
        for (int i = 0; i < ticks && song->playing; i++)
            song->tickroutine(song);
        return song;
    }

    // Loading refused: returns the error.
    int Refused(const std::vector<uint8_t>& bytes)
    {
        SNDX_SONG* song = Load(bytes);
        EXPECT_EQ(song, nullptr);
        return SNDX_GetError();
    }

    std::vector<SNDX_SONG*> songs;
};

}  // namespace SoundTest
