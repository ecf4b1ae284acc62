// Feeds arbitrary bytes to the MPEG audio reader: frame by frame through the
// header and frame decoders (layers II and III, the bit reservoir carried
// from frame to frame), then as a whole file through a sample load and a
// stream that is read to its end, seeked to its middle and read again, in
// the plain and the accurate (scanned) open. Its seeds are MP2 and MP3 files
// made by the MPEG tests' encoders (SoundSeedWriter).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "soundlib/include/sndx.h"
#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/sndx_stream.h"
#include "tests/soundlib/ReaderFuzzInput.h"

namespace {

void DecodeFrames(const uint8_t* data, size_t size)
{
    SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
    if (!state)
        return;
    alignas(16) unsigned char pcm[4608];
    size_t at = 0;
    while (at + 4 <= size) {
        int frequency = 0, channels = 0, body = 0;
        if (!SNDX_MPEG_DecodeHeader(state, data + at, &frequency, &channels, &body) || body < 0
            || at + 4 + (size_t)body > size) {
            at++;
            continue;
        }
        // The frame in a buffer of its own size, so a read past it is seen.
        std::vector<unsigned char> frame(data + at, data + at + 4 + body);
        int bytes = 0;
        SNDX_MPEG_DecodeFrame(state, frame.data(), pcm, &bytes);
        at += 4 + (size_t)body;
    }
    SNDX_MPEG_FreeState(state);
}

void ReadStream(const uint8_t* data, size_t size, unsigned extra)
{
    const unsigned mode = SNDX_LOADMEMORY | SNDX_16BITS | SNDX_SIGNED | extra;
    SNDX_STREAM* stream = SNDX_Stream_Open((const char*)data, mode, 0, (int)size);
    if (!stream)
        return;
    std::vector<unsigned char> block(4096);
    // The decoded length and a block past it (the reader gives silence
    // after the end), at most a megabyte.
    const long long whole = (long long)stream->lengthpcm * (stream->framebytes > 0 ? stream->framebytes : 4);
    const long long budget = (whole < (1 << 20) ? whole : (1 << 20)) + (long long)block.size();
    for (int pass = 0; pass < 2; pass++) {
        for (long long done = 0; done < budget;) {
            int produced = 0;
            if (!stream->read || !stream->read(stream, block.data(), (int)block.size(), &produced) || produced <= 0)
                break;
            done += produced;
        }
        if (pass == 0 && (!stream->seek || !stream->seek(stream, stream->lengthpcm / 2)))
            break;
    }
    SNDX_Stream_Close(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!SoundTest::StartedWithoutSound())
        abort();
    static const uint8_t nothing[1] = {0};
    if (!data)
        data = nothing;
    DecodeFrames(data, size);
    SNDX_SAMPLE* sample = SNDX_Sample_Load(SNDX_FREE, (const char*)data,
                                           SNDX_LOADMEMORY | SNDX_16BITS | SNDX_SIGNED, 0, (int)size);
    if (sample)
        SNDX_Sample_Free(sample);
    else if (!SoundTest::IsReaderError(SNDX_GetError()))
        abort();
    ReadStream(data, size, 0);
    ReadStream(data, size, SNDX_MPEG_ACCURATE);
    return 0;
}
