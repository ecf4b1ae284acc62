// Feeds arbitrary bytes to the song loaders alone, in their probe order
// (sample banks, S3M, XM, IT, MIDI, MOD); a song that loads is played for a
// few blocks on the update-driven output and freed. Its seeds are songs of
// every kind, made by the song tests' writer (SoundSeedWriter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "soundlib/include/sndx.h"
#include "tests/soundlib/ReaderFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!SoundTest::StartedWithoutSound())
        abort();
    if (!SoundTest::FeedSongLoaders(data, size))
        abort(); // a loader failed with an error outside its own set
    return 0;
}
