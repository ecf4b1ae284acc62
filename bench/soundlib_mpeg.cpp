// Whole-file loads of MPEG audio files of several kinds: the sound
// library's sample load from memory against libmpg123 decoding the same
// bytes from memory into 16-bit PCM, as a careful user would (one handle,
// an output buffer made once and reused, every frame decoded: no gapless
// trimming, as the library does not trim). The files are made first from a
// generated signal with libmp3lame and twolame. Turns alternate between
// the two; each figure is the median of five turns, in seconds of audio
// decoded per second of the thread's processor time. Pin it to one core
// (taskset -c N) on a shared machine.
#include "soundlib/include/sndx.h"
#include "tests/soundlib/MpegCodecs.h"

#include <mpg123.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Kind {
    const char* name;
    MpegTest::EncodeSettings settings;
    int channels;
    int seconds;
    Bytes bytes;
    double audio;  // seconds of audio in the file
};

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// An ID3v2.3 tag of about `bytes` bytes: a title, then a private frame
// full of bytes that look like frame syncs.
Bytes Id3v2(size_t bytes)
{
    Bytes frames;
    const char title[] = "\x03Generated";
    const auto frame = [&frames](const char* id, const Bytes& body) {
        frames.insert(frames.end(), id, id + 4);
        for (int shift : {24, 16, 8, 0})
            frames.push_back((uint8_t)(body.size() >> shift));
        frames.push_back(0);
        frames.push_back(0);
        Append(frames, body);
    };
    frame("TIT2", Bytes(title, title + sizeof(title) - 1));
    Bytes junk(bytes, 0);
    unsigned seed = 5;
    for (size_t i = 0; i < junk.size(); i++) {
        seed = seed * 1103515245u + 12345u;
        junk[i] = (i % 97 == 0) ? 0xFF : (i % 97 == 1) ? 0xFB : (uint8_t)(seed >> 16);
    }
    frame("PRIV", junk);
    Bytes tag = {'I', 'D', '3', 3, 0, 0};
    const size_t size = frames.size();
    for (int shift : {21, 14, 7, 0})
        tag.push_back((uint8_t)((size >> shift) & 0x7F));
    Append(tag, frames);
    return tag;
}

// An APE tag (version 2, header and footer, one item) and an ID3v1 tag.
Bytes EndTags()
{
    Bytes item = {9, 0, 0, 0, 0, 0, 0, 0};
    const char key[] = "Title";
    item.insert(item.end(), key, key + sizeof(key));
    const char value[] = "Generated";
    item.insert(item.end(), value, value + 9);
    const auto block = [&item](bool header) {
        Bytes b = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0};
        const unsigned size = (unsigned)item.size() + 32;
        for (int shift : {0, 8, 16, 24})
            b.push_back((uint8_t)(size >> shift));
        b.insert(b.end(), {1, 0, 0, 0, 0, 0, 0, (uint8_t)(header ? 0xA0 : 0x80)});
        b.resize(32, 0);
        return b;
    };
    Bytes out = block(true);
    Append(out, item);
    Append(out, block(false));
    Bytes v1(128, 0);
    memcpy(v1.data(), "TAGGenerated", 12);
    Append(out, v1);
    return out;
}

// The thread's processor time: on a shared, loaded machine it counts only
// the work of this thread, where the wall clock counts the waits too.
struct CpuClock {
    using time_point = double;
    static double now()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
    }
};

using Clock = CpuClock;

double Seconds(double since)
{
    return CpuClock::now() - since;
}

// The library's whole-file load; the seconds it took, and the samples.
double LoadOurs(const Bytes& bytes, long long* samples)
{
    const double start = Clock::now();
    SNDX_SAMPLE* sample = SNDX_Sample_Load(SNDX_FREE, (const char*)bytes.data(), SNDX_LOADMEMORY, 0, (int)bytes.size());
    const double took = Seconds(start);
    *samples = sample ? (long long)SNDX_Sample_GetLength(sample) : 0;
    SNDX_Sample_Free(sample);
    return took;
}

struct Peer {
    mpg123_handle* handle = nullptr;
    std::vector<unsigned char> out;

    Peer()
    {
        mpg123_init();
        int error = 0;
        handle = mpg123_new(nullptr, &error);
        mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Looks past junk of any length for the next frame, as the library does.
        mpg123_param(handle, MPG123_RESYNC_LIMIT, -1, 0.0);
        mpg123_format_none(handle);
        static const long rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
        for (long rate : rates)
            mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        out.resize(64u << 20);
    }
    ~Peer() { mpg123_delete(handle); }

    double Load(const Bytes& bytes, long long* samples, int channels)
    {
        const double start = Clock::now();
        mpg123_open_feed(handle);
        mpg123_feed(handle, bytes.data(), bytes.size());
        size_t total = 0;
        for (;;) {
            size_t done = 0;
            const int result = mpg123_read(handle, out.data() + total, out.size() - total, &done);
            total += done;
            if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0))
                continue;
            break;
        }
        mpg123_close(handle);
        const double took = Seconds(start);
        *samples = (long long)(total / 2 / (size_t)channels);
        return took;
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // An argument picks the kinds whose name holds it.
    const char* only = argc > 1 ? argv[1] : nullptr;
    using MpegTest::Stereo;
    std::vector<Kind> kinds = {
        {"layer III 320 kbit/s, Xing frame", {3, 44100, Stereo::Joint, 320, 4, true}, 2, 20, {}, 0},
        {"layer III VBR V0", {3, 44100, Stereo::Joint, 0, 0, true}, 2, 20, {}, 0},
        {"layer III 128 kbit/s joint", {3, 44100, Stereo::Joint, 128, 4}, 2, 20, {}, 0},
        {"MPEG 2.5 layer III 8000 Hz mono", {3, 8000, Stereo::Mono, 16, 4}, 1, 60, {}, 0},
        {"layer III with CRC", {3, 44100, Stereo::Stereo, 192, 4, false, true}, 2, 20, {}, 0},
        {"layer III, 300 KB ID3v2, APE, ID3v1", {3, 44100, Stereo::Joint, 128, 4}, 2, 20, {}, 0},
        {"layer II 48000 Hz stereo 192 kbit/s", {2, 48000, Stereo::Stereo, 192, 4}, 2, 20, {}, 0},
        {"layer II 44100 Hz joint 128 kbit/s", {2, 44100, Stereo::Joint, 128, 4}, 2, 20, {}, 0},
        {"layer II 24000 Hz mono 64 kbit/s", {2, 24000, Stereo::Mono, 64, 4}, 1, 40, {}, 0},
        {"layer III, 3000 junk bytes mid-file", {3, 44100, Stereo::Joint, 128, 4}, 2, 20, {}, 0},
        {"layer III, truncated tail", {3, 44100, Stereo::Joint, 128, 4}, 2, 20, {}, 0},
    };
    for (Kind& k : kinds) {
        if (only && !strstr(k.name, only))
            continue;
        const std::vector<int16_t> signal = MpegTest::TestSignal(k.settings.rate * k.seconds, k.channels, k.settings.rate);
        const Bytes mpeg = MpegTest::Encode(signal, k.channels, k.settings);
        const std::string name = k.name;
        if (name.find("ID3v2") != std::string::npos) {
            k.bytes = Id3v2(300 * 1024);
            Append(k.bytes, mpeg);
            Append(k.bytes, EndTags());
        } else if (name.find("junk") != std::string::npos) {
            k.bytes.assign(mpeg.begin(), mpeg.begin() + (long)mpeg.size() / 2);
            Bytes junk(3000);
            unsigned seed = 11;
            for (uint8_t& b : junk) {
                seed = seed * 1664525u + 1013904223u;
                b = (uint8_t)(seed >> 24);
            }
            Append(k.bytes, junk);
            k.bytes.insert(k.bytes.end(), mpeg.begin() + (long)mpeg.size() / 2, mpeg.end());
        } else if (name.find("truncated") != std::string::npos) {
            k.bytes.assign(mpeg.begin(), mpeg.end() - 211);
        } else {
            k.bytes = mpeg;
        }
        k.audio = k.seconds;
    }

    if (!SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME) || !SNDX_Init(44100, 32, 0)) {
        fprintf(stderr, "the sound library does not start\n");
        return 1;
    }
    Peer peer;
    double load[3] = {0, 0, 0};
    if (FILE* f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = 0;
        fclose(f);
    }
    printf("load average %.2f %.2f %.2f; medians of 5 alternating turns, x real time per processor second\n", load[0], load[1], load[2]);
    printf("%-38s %10s %10s %7s %s\n", "file kind", "ours", "mpg123", "ratio", "samples (ours / mpg123)");
    // For a profiler: only the library's loads of the picked kinds, many times.
    if (getenv("KB2_BENCH_ONLYOURS")) {
        for (const Kind& k : kinds)
            for (int i = 0; only && strstr(k.name, only) && i < 200; i++) {
                long long a = 0;
                LoadOurs(k.bytes, &a);
            }
        return 0;
    }
    for (const Kind& k : kinds) {
        if (only && !strstr(k.name, only))
            continue;
        std::vector<double> ours, theirs;
        long long a = 0, b = 0;
        // A warm-up turn each, then five timed ones.
        LoadOurs(k.bytes, &a);
        peer.Load(k.bytes, &b, k.channels);
        for (int turn = 0; turn < 5; turn++) {
            ours.push_back(k.audio / LoadOurs(k.bytes, &a));
            theirs.push_back(k.audio / peer.Load(k.bytes, &b, k.channels));
        }
        const double x = Median(ours);
        const double y = Median(theirs);
        printf("%-38s %10.1f %10.1f %7.2f %lld / %lld\n", k.name, x, y, x / y, a, b);
    }
    SNDX_Close();
    return 0;
}
