// The Windows Media bridge on ASF files that FFmpeg's encoder writes for the
// test: decoded PCM against the source signal, the header's duration and
// content description, seeking, reads of any size, refusals, the read-only
// stream handed to the reader, and a stream played through the mixer.
#include "platform/wmvcore/wmvcore.h"
#include "soundlib/src/CROStream.h"
#include "soundlib/src/format_asf.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_tag.h"
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/MixFixture.h"
#include "tests/soundlib/WmaEncoder.h"

#include <cmath>
#include <cstdio>

using namespace SoundTest;

namespace {

// Returns an empty vector when the file cannot be opened, which the tests catch with
// ASSERT_FALSE(asf.empty()).
ByteVector ReadBytes(const std::string& path)
{
    ByteVector bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    unsigned char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(f);
    return bytes;
}

// The lag of `decoded` against `source` (both interleaved) with the least
// error, searched within `range` frames, and the signal-to-noise ratio there.
struct Match {
    int lag;
    double snr;
};

// Each lag from -range to range is tried in turn. The error and power are summed over every third
// source frame f, comparing it with decoded frame f+lag and skipping decoded frames out of range.
// The SNR is 10*log10(power/error), so power 100 times the error gives 20 dB. A zero error scores
// 200. Only a strictly higher SNR replaces the best, so ties keep the earliest lag.
Match BestMatch(const std::vector<int16_t>& source, const int16_t* decoded, size_t decodedframes, int channels,
                int range)
{
    // An SNR of -1e9 makes the first lag tried always become the best.
    Match best = {0, -1e9};
    const size_t frames = source.size() / (size_t)channels;
    for (int lag = -range; lag <= range; lag++) {
        double error = 0.0;
        double power = 0.0;
        // The first and last 2048 frames hold the codec's edges.
        for (size_t f = 2048; f + 2048 < frames; f += 3) {
            const long d = (long)f + lag;
            if (d < 0 || (size_t)d >= decodedframes)
                continue;
            for (int c = 0; c < channels; c++) {
                const double s = source[f * channels + c];
                const double e = decoded[(size_t)d * channels + c] - s;
                error += e * e;
                power += s * s;
            }
        }
        const double snr = error > 0 ? 10.0 * log10(power / error) : 200.0;
        if (snr > best.snr)
            best = {lag, snr};
    }
    return best;
}

class WindowsMedia : public MixFixture {
protected:
    // A file of `frames` frames of the test signal, with title and artist.
    ByteVector Make(int frames, int channels, int rate = 44100)
    {
        // The source is kept in the fixture so the tests can compare the decode against it.
        source = Signal(frames, channels, rate);
        const std::string path = folder / "music.wma";
        EXPECT_TRUE(EncodeWma(path, source, channels, rate, "Tune", "Band"));
        return ReadBytes(path);
    }

    // Decodes the whole file through the bridge with reads of `request` bytes.
    static std::vector<int16_t> DecodeAll(void* decoder, int request)
    {
        std::vector<int16_t> out;
        std::vector<char> block((size_t)request);
        for (;;) {
            int bytes = request;
            if (!SNDX_ASF_ReadBlock(decoder, nullptr, nullptr, block.data(), &bytes) || bytes == 0)
                break;
            EXPECT_LE(bytes, request);
            out.insert(out.end(), (const int16_t*)block.data(), (const int16_t*)(block.data() + bytes));
        }
        return out;
    }

    TempFolder folder;
    std::vector<int16_t> source;
};

// Holds every out-parameter of SNDX_ASF_Open, so a test can check each reported value. The
// destructor releases the decoder and the file.
struct Opened {
    SNDX_FILE* file = nullptr;
    unsigned mode = 0;
    int frequency = 0;
    int reserved = 0;
    int bytes = 0;
    void* decoder = nullptr;
    int framebytes = 0;
    int blocksize = 0;
    int dataoffset = 0;
    int lengthms = 0;

    // Mode is in and out: the value passed in is replaced by the format that Open reports.
    bool Open(const ByteVector& data, unsigned withmode = 0x1C9)
    {
        file = SNDX_File_Open(data.data(), 1, (int)data.size());
        mode = withmode;
        return file && SNDX_ASF_Open(file, &mode, &frequency, &reserved, &bytes, &decoder, &framebytes, &blocksize,
                                     &dataoffset, &lengthms);
    }
    ~Opened()
    {
        // The decoder is freed before the file it reads from is closed.
        SNDX_ASF_Free(decoder);
        if (file)
            SNDX_File_Close(file);
    }
};

TEST_F(WindowsMedia, DecodedSamplesMatchTheSourceWithinTheCodecsLoss)
{
    for (int channels : {1, 2}) {
        const ByteVector asf = Make(44100, channels);
        ASSERT_FALSE(asf.empty());
        SNDX_SAMPLE* sample = LoadMemory(asf);
        ASSERT_NE(sample, nullptr) << channels;
        EXPECT_EQ(sample->deffreq, 44100);
        EXPECT_EQ(sample->mode & (SNDX_16BITS | SNDX_SIGNED | SNDX_MONO | SNDX_STEREO),
                  SNDX_16BITS | SNDX_SIGNED | (channels == 1 ? SNDX_MONO : SNDX_STEREO));
        const unsigned length = SNDX_Sample_GetLength(sample);
        // The header's duration covers the signal and at most the codec's
        // last frame and a millisecond of rounding.
        EXPECT_GE(length, 44100u - 50) << channels;
        EXPECT_LE(length, 44100u + 2048 + 50) << channels;
        // The lag is searched over one codec frame of 2048 frames either way.
        const Match match = BestMatch(source, (const int16_t*)sample->data, length, channels, 2048);
        printf("[ measure  ] Windows Media Audio, %d channel(s): SNR %.1f dB at lag %d frames\n", channels,
               match.snr, match.lag);
        EXPECT_GT(match.snr, 20.0) << channels;
        // The decoder's first frame only primes its transform.
        EXPECT_GE(match.lag, -2048) << channels;
        EXPECT_LE(match.lag, 0) << channels;
        SNDX_Sample_Free(sample);
    }
}

TEST_F(WindowsMedia, OpenReportsFormatLengthAndTheHeadersTags)
{
    const ByteVector asf = Make(22050, 2, 22050);
    Opened opened;
    ASSERT_TRUE(opened.Open(asf));
    // The format bits are replaced: 16-bit, stereo, signed.
    EXPECT_EQ(opened.mode, (unsigned)(SNDX_LOOP_OFF | SNDX_16BITS | SNDX_STEREO | SNDX_SIGNED));
    EXPECT_EQ(opened.frequency, 22050);
    // Two channels of 2 bytes make 4 bytes per frame.
    EXPECT_EQ(opened.framebytes, 4);
    EXPECT_EQ(opened.dataoffset, 0);
    EXPECT_GT(opened.blocksize, 0);
    EXPECT_NEAR(opened.lengthms, 1000, 100);
    // The byte count follows the length: 1000 ms at 22050 Hz would give 22050 frames, times 4 =
    // 88200 bytes.
    EXPECT_EQ(opened.bytes, (int)((long long)opened.lengthms * 22050 / 1000) * 4);

    SNDX_STREAM* stream = OpenMemory(asf);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->frequency, 22050);
    EXPECT_NEAR(SNDX_Stream_GetLengthMs(stream), 1000, 100);
    int found = 0;
    // Bit 1 records the title "Tune" and bit 2 the author "Band", so 3 means both were found as
    // ASF tags.
    for (SNDX_TAG* tag = stream->tags; tag; tag = tag->next) {
        if (tag->type == SNDX_TAGTYPE_ASF && strcmp((const char*)tag->value, "Tune") == 0)
            found |= 1;
        if (tag->type == SNDX_TAGTYPE_ASF && strcmp((const char*)tag->value, "Band") == 0)
            found |= 2;
    }
    EXPECT_EQ(found, 3);
    SNDX_Stream_Close(stream);
}

TEST_F(WindowsMedia, ReadsOfAnySizeDeliverEveryDecodedByte)
{
    const ByteVector asf = Make(30000, 2);
    Opened whole;
    ASSERT_TRUE(whole.Open(asf));
    // A 1 MiB request takes the decode in large pieces. Of the 30000 frames encoded, more than
    // 26000 stereo frames must come out.
    const std::vector<int16_t> reference = DecodeAll(whole.decoder, 1 << 20);
    ASSERT_GT(reference.size(), 2u * 26000);
    // Requests smaller than the reader's samples keep the rest for the next read.
    for (int request : {4, 100, 4096, 65536}) {
        // Each request size gets a fresh decoder, so the decode starts over from the beginning. A
        // request of 4 bytes is a single stereo frame.
        Opened small;
        ASSERT_TRUE(small.Open(asf));
        EXPECT_EQ(DecodeAll(small.decoder, request), reference) << request;
    }
}

TEST_F(WindowsMedia, SeekingLandsWhereAsked)
{
    const ByteVector asf = Make(44100 * 3, 2);
    Opened opened;
    ASSERT_TRUE(opened.Open(asf));
    const std::vector<int16_t> reference = DecodeAll(opened.decoder, 1 << 20);
    const struct {
        unsigned ms;
    } cases[] = {{0}, {1}, {46}, {500}, {1000}, {1234}, {2500}, {2900}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SNDX_ASF_SetTime(opened.decoder, c.ms)) << c.ms;
        // 2048 stereo frames are 8192 bytes. ReadBlock may deliver less than asked, so it is
        // called until all have arrived.
        std::vector<int16_t> got(2 * 2048);
        int bytes = (int)(got.size() * 2);
        int done = 0;
        while (done < bytes) {
            int part = bytes - done;
            ASSERT_TRUE(SNDX_ASF_ReadBlock(opened.decoder, nullptr, nullptr, (char*)got.data() + done, &part));
            done += part;
        }
        // The frame expected at the seek point is ms*44.1 rounded; 1234 ms gives 54419.4, so frame
        // 54419.
        const size_t expected = (size_t)llround(c.ms * 44.1);
        ASSERT_LE((expected + 2048) * 2, reference.size());
        // The samples after the seek are the continuous decode's from that time.
        int worst = 0;
        for (size_t i = 0; i < got.size(); i++)
            worst = std::max(worst, std::abs(got[i] - reference[expected * 2 + i]));
        // Each sample after the seek must be within 2 of the continuous decode.
        EXPECT_LE(worst, 2) << c.ms << " ms";
    }
    // Past the end the reader has nothing more.
    ASSERT_TRUE(SNDX_ASF_SetTime(opened.decoder, 10000));
    // Past the end, ReadBlock must return false and report zero bytes.
    int bytes = 4096;
    std::vector<char> buffer(4096);
    EXPECT_FALSE(SNDX_ASF_ReadBlock(opened.decoder, nullptr, nullptr, buffer.data(), &bytes));
    EXPECT_EQ(bytes, 0);
}

TEST_F(WindowsMedia, OtherAndBrokenFilesAreNotMyFormat)
{
    const ByteVector asf = Make(8000, 1);
    // The first 16 bytes of a real file, padded with 0x5A up to 4000 bytes.
    ByteVector broken(asf.begin(), asf.begin() + 16);
    broken.resize(4000, 0x5A);
    ByteVector truncated(asf.begin(), asf.begin() + (long)asf.size() / 8);
    const struct {
        const char* what;
        ByteVector bytes;
    } cases[] = {
        {"short", ByteVector(asf.begin(), asf.begin() + 15)},
        {"WAV", Wav16(Signal(1000))},
        {"header id then noise", broken},
        {"first eighth of the file", truncated},
    };
    for (const auto& c : cases) {
        Opened opened;
        // The error is cleared first, so the check below only sees what this Open sets.
        SNDX_SetError(SNDX_ERR_NONE);
        EXPECT_FALSE(opened.Open(c.bytes)) << c.what;
        EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT) << c.what;
        // A failed Open must leave no decoder behind.
        EXPECT_EQ(opened.decoder, nullptr) << c.what;
    }
    // Through the probe chain: the WAV still loads, the broken ASF file is
    // refused by every reader.
    SNDX_SAMPLE* wav = LoadMemory(Wav16(Signal(1000)));
    // The WAV reader must still take this file when it goes through the probe chain.
    EXPECT_NE(wav, nullptr);
    SNDX_Sample_Free(wav);
    EXPECT_EQ(OpenMemory(broken), nullptr);
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_FILE_FORMAT);
}

TEST_F(WindowsMedia, TheReadOnlyStreamServesTheFileAndLeavesItOpen)
{
    const ByteVector data = Wav16(Signal(500));
    SNDX_FILE* file = SNDX_File_Open(data.data(), 1, (int)data.size());
    ASSERT_NE(file, nullptr);
    CROStream* stream = new CROStream;
    stream->SetFile(file);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, (void**)&unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(stream));
    // The pointer starts pointing at itself, so the test can see the failed query set it to null.
    void* other = &other;
    EXPECT_EQ(stream->QueryInterface(IID_IWMProfile, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    STATSTG stat;
    // Stat without STATFLAG_NONAME is refused; only the no-name form is answered.
    EXPECT_EQ(stream->Stat(&stat, 0), E_INVALIDARG);
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, (DWORD)STGTY_STREAM);
    EXPECT_EQ(stat.cbSize.QuadPart, data.size());
    ULARGE_INTEGER position = {0};
    EXPECT_EQ(stream->Seek(-4, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, data.size() - 4);
    // Origin 3 is none of SET, CUR or END, so the seek is refused.
    EXPECT_EQ(stream->Seek(0, 3, nullptr), E_INVALIDARG);
    // Moves beyond 32 bits stop at the file's end or start (a decoder
    // skipping a lying object size must not land back among the headers).
    const struct {
        // Each move is applied from position 0. The result is clamped into the range 0 to the file
        // size, including a move from the end that would go below the start.
        LONGLONG move;
        DWORD origin;
        ULONGLONG expected;
    } far[] = {{0x100000010LL, STREAM_SEEK_SET, data.size()},
               {0x100000010LL, STREAM_SEEK_CUR, data.size()},
               {-0x100000000LL + 8, STREAM_SEEK_END, 0},
               {0x7FFFFFFFFFFFFFF0LL, STREAM_SEEK_SET, data.size()}};
    for (const auto& f : far) {
        // Rewinding first gives the STREAM_SEEK_CUR case a start of 0.
        ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(stream->Seek(f.move, f.origin, &position), S_OK);
        EXPECT_EQ(position.QuadPart, f.expected) << f.move << " from " << f.origin;
    }
    EXPECT_EQ(stream->Seek(-4, STREAM_SEEK_END, &position), S_OK);
    unsigned char tail[8];
    ULONG got = 0;
    // Asking for 8 bytes 4 bytes before the end delivers only those 4.
    EXPECT_EQ(stream->Read(tail, sizeof(tail), &got), S_OK);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(memcmp(tail, data.data() + data.size() - 4, 4), 0);
    EXPECT_EQ(stream->Write(tail, 1, nullptr), E_NOTIMPL);
    IStream* copy = nullptr;
    EXPECT_EQ(stream->Clone(&copy), E_NOTIMPL);

    // QueryInterface added a reference, so two releases are needed: the first leaves 1 and the
    // second reaches 0.
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(stream->Release(), 0u);
    // The file is still the library's.
    EXPECT_EQ(SNDX_File_Seek(file, 0, 0), 0);
    EXPECT_EQ(SNDX_File_Read(tail, 1, 4, file), 4);
    SNDX_File_Close(file);
}

TEST_F(WindowsMedia, StreamFromDiskPlaysTheDecodedSignalAndSeeks)
{
    source = Signal(44100 * 2, 1);
    const std::string path = folder / "song.wma";
    ASSERT_TRUE(EncodeWma(path, source, 1, 44100, "Tune", "Band"));
    // The whole decode is loaded as a sample first, to serve as the reference for what the stream
    // plays.
    SNDX_SAMPLE* reference = SNDX_Sample_Load(SNDX_FREE, path.c_str(), 0x130, 0, 0);
    ASSERT_NE(reference, nullptr);
    const std::vector<int16_t> decoded((const int16_t*)reference->data,
                                       (const int16_t*)reference->data + SNDX_Sample_GetLength(reference));
    SNDX_Sample_Free(reference);
    ASSERT_GT(decoded.size(), 80000u);

    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), 0x130, 0, 0);
    ASSERT_NE(stream, nullptr);
    // The stream must have been taken by the Windows Media reader.
    EXPECT_EQ(stream->reader, SNDX_READER_WINDOWSMEDIA);
    ASSERT_GE(SNDX_Stream_Play(SNDX_FREE, stream), 0);
    Mix(60000);
    // From frame 128 on, the left channel must equal the reference sample as Scaled gives it for
    // 180.
    for (size_t f = 128; f < 60000; f++)
        ASSERT_EQ(capture.Left(f), Scaled(decoded[f], 180)) << f;

    // A seek goes to the millisecond at or after the position asked for.
    ASSERT_TRUE(SNDX_Stream_SetPosition(stream, 22050));
    // Frames captured before this point belong to the first play, so the checks count from here.
    const size_t start = capture.Count();
    Mix(start + 20000);
    for (size_t f = start + 128; f < start + 20000; f++)
        ASSERT_NEAR(capture.Left(f), Scaled(decoded[f - start + 22050], 180), 1) << f;
    EXPECT_TRUE(SNDX_Stream_Close(stream));
}

}  // namespace
