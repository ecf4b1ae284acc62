// Feeds arbitrary bytes to the sound library's format readers the way the
// engine reaches them: a sample load and a stream open from memory through
// the probe chains (WAV, IMA ADPCM, AIFF, sample banks, Ogg Vorbis, MPEG
// audio), a few stream fills and a seek, then the tag reader and the song
// loaders (MOD, S3M, XM, IT, sample banks and MIDI), a loaded song played
// for a few blocks. The library runs on the update-driven output, so no
// thread or device is involved, and stays started from one input to the
// next. The stream loops for inputs of odd size only: a short looping stream
// decodes its data again and again to fill the stream's buffer (twice, for
// the start and the seek), which taught the fuzzer nothing after the first
// time round and made every input of a few MPEG frames cost a second of
// decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "soundlib/include/sndx.h"
#include "tests/soundlib/ReaderFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!SoundTest::StartedWithoutSound())
        abort();
    if (!SoundTest::FeedReaders(data, size, size % 2 == 1))
        abort(); // a reader failed with an error outside its own set
    return 0;
}
