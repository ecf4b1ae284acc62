// Decodes the same MPEG audio files with the sound library's decoder and
// with libmpg123, in one run, and prints the speed of each (seconds of
// audio decoded per second) and their ratio. The files are made first from
// a generated signal with libmp3lame and twolame; both decoders read them
// from memory into 16-bit PCM.
#include "soundlib/src/format_mpeg.h"
#include "soundlib/src/mpeg_decoder.h"
#include "tests/soundlib/MpegCodecs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct File {
    const char* name;
    MpegTest::EncodeSettings settings;
    int channels;
    std::vector<uint8_t> bytes;
    double seconds;
};

// Our decoder over the bytes: frame after frame; the PCM bytes made.
long long DecodeOurs(const std::vector<uint8_t>& bytes)
{
    SNDX_MPEG_STATE* state = SNDX_MPEG_AllocState();
    alignas(16) static unsigned char pcm[MPEG_MAXFRAMEPCM];
    long long total = 0;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        int body = 0;
        if (!SNDX_MPEG_DecodeHeader(state, bytes.data() + at, nullptr, nullptr, &body)) {
            at++;
            continue;
        }
        if (at + 4 + (size_t)body > bytes.size())
            break;
        int got = 0;
        SNDX_MPEG_DecodeFrame(state, bytes.data() + at, pcm, &got);
        total += got;
        at += 4 + (size_t)body;
    }
    SNDX_MPEG_FreeState(state);
    return total;
}

long long DecodeReference(const std::vector<uint8_t>& bytes)
{
    return (long long)MpegTest::ReferenceDecode(bytes).size() * 2;
}

template <typename Decode>
double Speed(const File& file, Decode decode, long long* bytes)
{
    // Repeats until at least a fifth of a second has passed.
    int rounds = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0.0;
    do {
        *bytes = decode(file.bytes);
        rounds++;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.2);
    return file.seconds * rounds / elapsed;
}

}  // namespace

int main()
{
    std::vector<File> files = {
        {"layer III 44100 Hz joint stereo 128 kbit/s", {3, 44100, MpegTest::Stereo::Joint, 128, 4}, 2, {}, 0},
        {"layer III 44100 Hz stereo VBR", {3, 44100, MpegTest::Stereo::Stereo, 0, 2}, 2, {}, 0},
        {"layer III 22050 Hz mono 48 kbit/s", {3, 22050, MpegTest::Stereo::Mono, 48, 4}, 1, {}, 0},
        {"layer II 48000 Hz stereo 192 kbit/s", {2, 48000, MpegTest::Stereo::Stereo, 192, 0}, 2, {}, 0},
    };
    const int seconds = 20;
    for (File& f : files) {
        const std::vector<int16_t> signal = MpegTest::TestSignal(f.settings.rate * seconds, f.channels, f.settings.rate);
        f.bytes = MpegTest::Encode(signal, f.channels, f.settings);
        f.seconds = seconds;
    }
    SNDX_MPEG_InitTables();
    printf("%-44s %14s %14s %8s\n", "file (20 s of audio)", "ours (x real)", "mpg123 (x real)", "ratio");
    double sumOurs = 0.0;
    double sumTheirs = 0.0;
    for (const File& f : files) {
        // Turns taken in alternation; the best of each, so that other work
        // on the machine weighs on both alike.
        long long ours = 0;
        long long theirs = 0;
        double a = 0.0;
        double b = 0.0;
        for (int turn = 0; turn < 5; turn++) {
            a = std::max(a, Speed(f, DecodeOurs, &ours));
            b = std::max(b, Speed(f, DecodeReference, &theirs));
        }
        sumOurs += 1.0 / a;
        sumTheirs += 1.0 / b;
        printf("%-44s %14.1f %14.1f %8.2f%s\n", f.name, a, b, a / b, ours == theirs ? "" : "  (lengths differ)");
    }
    printf("%-44s %14.1f %14.1f %8.2f\n", "all files", files.size() / sumOurs, files.size() / sumTheirs,
           sumTheirs / sumOurs);
    return 0;
}
