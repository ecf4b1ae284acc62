// Feeds arbitrary bytes to the sound library's tag reader alone (ID3v1,
// ID3v2 in all its versions, found by header or footer, and the other tag
// kinds), then to the ID3v2 skip that every reader runs first.
#include <cstddef>
#include <cstdint>

#include "tests/soundlib/ReaderFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SoundTest::FeedTagReader(data, size);
    return 0;
}
