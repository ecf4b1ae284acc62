// The sound a local stream's decoder gives, read through the stream's own
// read step from its start to its end (no mixer, no output).
#pragma once

#include "soundlib/src/sndx_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace SoundTest {

inline std::vector<int16_t> StreamSoundToEnd(SNDX_STREAM* stream)
{
    // From the start: the open filled the stream's buffer.
    EXPECT_TRUE(stream->seek(stream, 0));
    std::vector<int16_t> sound;
    std::vector<int16_t> block(8192);
    for (bool more = true; more;) {
        int produced = 0;
        more = stream->read(stream, block.data(), (int)block.size() * 2, &produced);
        sound.insert(sound.end(), block.begin(), block.begin() + produced / 2);
    }
    return sound;
}

}  // namespace SoundTest
