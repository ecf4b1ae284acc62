// The open of a large local Ogg Vorbis file, which reads the whole file
// once to find links chained under the serial number of the link before,
// against libvorbisfile opening the same file itself (ov_fopen, as a
// careful user of it would): for each, the open's time (with the first
// 4096 bytes of sound), then the time of 50 seeks spread over the file
// (each with a read of 4096 bytes of sound), from a file on disk opened by
// name. Both are warmed by one untimed run, then measured in 7 interleaved
// rounds; medians and their ratio, and the load average, are printed. The
// file is 10 s of a tone with noise (stereo, 44100 Hz, some 190 kbit/s),
// its sound pages repeated (numbered on) to the size asked for:
//
//   plain<MB>    one link of about that many MB
//   chained<MB>  two such links of half the size, the second under the
//                first's serial number (which libvorbisfile reads as one
//                link: its figures are for the same bytes, not the same
//                sound)
//
// Usage: soundlib_ogglinks KIND[,KIND...]
#include "soundlib/include/sndx.h"
#include "bench/LoadAverage.h"
#include "soundlib/src/sndx_stream.h"
#include "tools/soundmaker/OggEncoder.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::vector<std::vector<uint8_t>> PagesOf(const std::vector<uint8_t>& file)
{
    std::vector<std::vector<uint8_t>> pages;
    size_t at = 0;
    while (at + 27 <= file.size()) {
        size_t length = 27 + file[at + 26];
        for (int i = 0; i < file[at + 26]; i++)
            length += file[at + 27 + (size_t)i];
        pages.emplace_back(file.begin() + (long)at, file.begin() + (long)(at + length));
        at += length;
    }
    return pages;
}

void Put(std::vector<uint8_t>& page, int at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        page[(size_t)at + (size_t)i] = (uint8_t)(value >> (8 * i));
}

// A link of about `bytes`: the tone's headers, then its sound pages over
// and over, numbered on and their granule positions carried on.
std::vector<uint8_t> Link(const std::vector<std::vector<uint8_t>>& pages, size_t bytes)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < 3 && i < pages.size(); i++)
        out.insert(out.end(), pages[i].begin(), pages[i].end());
    const uint64_t round = 441000;
    uint32_t number = 3;
    for (uint64_t pass = 0; out.size() < bytes; pass++) {
        for (size_t i = 3; i < pages.size(); i++) {
            std::vector<uint8_t> page = pages[i];
            page[5] &= (uint8_t)~0x04;
            uint64_t granule = 0;
            memcpy(&granule, page.data() + 6, 8);
            Put(page, 6, granule + pass * round, 8);
            Put(page, 18, number++, 4);
            Put(page, 22, 0, 4);
            ogg_page p{page.data(), 27 + page[26], page.data() + 27 + page[26], (long)page.size() - 27 - page[26]};
            ogg_page_checksum_set(&p);
            out.insert(out.end(), page.begin(), page.end());
        }
    }
    return out;
}

// One open of ours, its first 4096 bytes of sound, and the 50 seeks.
bool OursOnce(const std::string& path, double* open, double* seeks, int* length)
{
    std::vector<char> block(4096);
    const Clock::time_point start = Clock::now();
    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), SNDX_16BITS | SNDX_SIGNED, 0, 0);
    if (!stream)
        return false;
    int produced = 0;
    stream->read(stream, block.data(), (int)block.size(), &produced);
    *open = Ms(start);
    *length = SNDX_Stream_GetLengthMs(stream);
    const Clock::time_point from = Clock::now();
    for (int i = 0; i < 50; i++) {
        const unsigned pcm = (unsigned)((unsigned long long)stream->lengthpcm * (unsigned)((i * 37) % 50) / 50);
        stream->seek(stream, pcm);
        stream->read(stream, block.data(), (int)block.size(), &produced);
    }
    *seeks = Ms(from);
    SNDX_Stream_Close(stream);
    return true;
}

// The same with libvorbisfile alone: the file opened by name, its first
// 4096 bytes of sound, and the same 50 seeks over its first link.
bool PeerOnce(const std::string& path, double* open, double* seeks)
{
    std::vector<char> block(4096);
    OggVorbis_File vf;
    int bitstream = 0;
    const Clock::time_point start = Clock::now();
    if (ov_fopen(path.c_str(), &vf) != 0)
        return false;
    ov_read(&vf, block.data(), (int)block.size(), 0, 2, 1, &bitstream);
    *open = Ms(start);
    const ogg_int64_t total = ov_pcm_total(&vf, 0);
    const Clock::time_point from = Clock::now();
    for (int i = 0; i < 50; i++) {
        ov_pcm_seek(&vf, total * ((i * 37) % 50) / 50);
        ov_read(&vf, block.data(), (int)block.size(), 0, 2, 1, &bitstream);
    }
    *seeks = Ms(from);
    ov_clear(&vf);
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printf("usage: soundlib_ogglinks KIND[,KIND...]   kinds: plain<MB>, chained<MB>\n");
        return 1;
    }
    std::vector<float> tone(441000 * 2);
    uint32_t noise = 1;
    for (size_t i = 0; i < tone.size(); i++) {
        noise = noise * 1664525u + 1013904223u;
        tone[i] = 0.3f * (float)sin(2 * M_PI * 440.0 * (double)(i / 2) / 44100.0)
                  + 0.1f * ((float)(noise >> 8) / 16777216.0f - 0.5f);
    }
    const std::vector<std::vector<uint8_t>> pages = PagesOf(SoundMaker::EncodeOgg(tone, 2, 44100, 0.6f, {}, 1));
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
    if (!SNDX_Init(44100, 32, 0)) {
        printf("SNDX_Init failed: %d\n", SNDX_GetError());
        return 1;
    }
    std::stringstream kinds(argv[1]);
    for (std::string kind; std::getline(kinds, kind, ',');) {
        const bool chained = kind.compare(0, 7, "chained") == 0;
        const size_t megabytes = (size_t)atol(kind.c_str() + (chained ? 7 : 5));
        std::vector<uint8_t> file = Link(pages, megabytes * 1024 * 1024 / (chained ? 2 : 1));
        if (chained) {
            const std::vector<uint8_t> second = file;
            file.insert(file.end(), second.begin(), second.end());
        }
        const std::string path = "/tmp/soundlib_ogglinks.ogg";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(file.data(), 1, file.size(), f) != file.size()) {
            printf("cannot write %s\n", path.c_str());
            return 1;
        }
        fclose(f);
        std::vector<double> ours[2];
        std::vector<double> peer[2];
        int length = 0;
        bool failed = false;
        for (int round = 0; round <= 7 && !failed; round++) {
            double open = 0;
            double seeks = 0;
            if (!OursOnce(path, &open, &seeks, &length)) {
                printf("%-12s %6.1f MB: open failed with %d\n", kind.c_str(), file.size() / 1048576.0,
                       SNDX_GetError());
                failed = true;
                break;
            }
            if (round > 0) {
                ours[0].push_back(open);
                ours[1].push_back(seeks);
            }
            if (!PeerOnce(path, &open, &seeks)) {
                printf("%-12s libvorbisfile could not open the file\n", kind.c_str());
                failed = true;
                break;
            }
            if (round > 0) {
                peer[0].push_back(open);
                peer[1].push_back(seeks);
            }
        }
        if (!failed) {
            const double oo = Median(ours[0]), po = Median(peer[0]), os = Median(ours[1]), ps = Median(peer[1]);
            printf("%-12s %6.1f MB, %d ms of sound: open %.1f ms (libvorbisfile %.1f ms, x%.2f), 50 seeks %.1f ms "
                   "(libvorbisfile %.1f ms, x%.2f)\n",
                   kind.c_str(), file.size() / 1048576.0, length, oo, po, oo / po, os, ps, os / ps);
        }
        remove(path.c_str());
    }
    PrintLoadAverage();
    SNDX_Close();
    return 0;
}
