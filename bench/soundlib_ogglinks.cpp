// The open of a large local Ogg Vorbis file, which walks the file's pages
// by their headers to find its links, against libvorbisfile opening the
// same links itself (ov_fopen, as a careful user of it would): for each,
// the open's time (with the first 4096 bytes of sound), then the time of
// 50 seeks spread over the whole sound, into every link (each followed by
// a read of 4096 bytes of sound). Both sides do the same work: they
// decode the same links, read the same bytes (a side whose decoder gives
// less a call reads on until it has them), seek to the same sound
// positions, taken from the links as they were made, and read the file on
// disk by name. The sound after each seek is compared, and the seeks where
// the sides read different sound are counted. Both are warmed by one
// untimed run, then measured in 7 interleaved rounds; medians and their
// ratio, and the load average, are printed. A link is 10 s of a tone with
// noise (stereo, 44100 Hz, some 190 kbit/s), its sound pages repeated
// (numbered on) to the size asked for; the files are temporary ones of the
// run's own (so that runs side by side do not share them), removed at the
// end:
//
//   plain<MB>    one link of about that many MB
//   chained<MB>  two such links of half the size, the second under the
//                first's serial number, which this library opens as two
//                links (the second renumbered as it is read).
//                libvorbisfile, which would read those bytes as one link
//                (its granule positions starting again midway, every seek
//                landing in the first half), opens the same links with the
//                second under a serial number of its own, in a file of its
//                own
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
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Bytes of sound read after the open and after each seek.
constexpr int READBYTES = 4096;
constexpr int SEEKS = 50;

// A link of about `bytes`: the tone's headers, then its sound pages over
// and over, numbered on and their granule positions carried on; `frames`
// is its length, its last page's granule position.
std::vector<uint8_t> Link(const std::vector<std::vector<uint8_t>>& pages, size_t bytes, uint64_t* frames)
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
            *frames = granule + pass * round;
            Put(page, 18, number++, 4);
            Put(page, 22, 0, 4);
            ogg_page p{page.data(), 27 + page[26], page.data() + 27 + page[26], (long)page.size() - 27 - page[26]};
            ogg_page_checksum_set(&p);
            out.insert(out.end(), page.begin(), page.end());
        }
    }
    return out;
}

// Where the seeks go: frames spread over the whole sound (every link), in
// an order that jumps back and forth.
std::vector<uint64_t> Targets(uint64_t frames)
{
    std::vector<uint64_t> targets;
    for (int i = 0; i < SEEKS; i++)
        targets.push_back(frames * (uint64_t)((i * 37) % SEEKS) / SEEKS);
    return targets;
}

// READBYTES of sound through our stream's read step, which reads on until
// it has them (or the sound ends).
int OursRead(SNDX_STREAM* stream, char* block)
{
    int produced = 0;
    stream->read(stream, block, READBYTES, &produced);
    return produced;
}

// READBYTES of sound from libvorbisfile, which gives at most what it has
// decoded a call: it is called until it has them (or the sound ends).
int PeerRead(OggVorbis_File* vf, char* block)
{
    int have = 0;
    int bitstream = 0;
    while (have < READBYTES) {
        const long got = ov_read(vf, block + have, READBYTES - have, 0, 2, 1, &bitstream);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        have += (int)got;
    }
    return have;
}

// One open of ours, its first sound, and the seeks; `sound` gets what was
// read after each seek, READBYTES a seek (zeros for bytes not read).
bool OursOnce(const std::string& path, const std::vector<uint64_t>& targets, double* open, double* seeks,
              int* length, std::vector<char>* sound)
{
    std::vector<char> block(READBYTES);
    sound->assign(targets.size() * READBYTES, 0);
    const Clock::time_point start = Clock::now();
    SNDX_STREAM* stream = SNDX_Stream_Open(path.c_str(), SNDX_16BITS | SNDX_SIGNED, 0, 0);
    if (!stream)
        return false;
    OursRead(stream, block.data());
    *open = Ms(start);
    *length = SNDX_Stream_GetLengthMs(stream);
    const Clock::time_point from = Clock::now();
    for (size_t i = 0; i < targets.size(); i++) {
        stream->seek(stream, (unsigned)targets[i]);
        OursRead(stream, sound->data() + i * READBYTES);
    }
    *seeks = Ms(from);
    SNDX_Stream_Close(stream);
    return true;
}

// The same with libvorbisfile alone: the file opened by name (the same
// links as ours, each under a serial number of its own), its first sound,
// and the same seeks.
bool PeerOnce(const std::string& path, const std::vector<uint64_t>& targets, double* open, double* seeks,
              std::vector<char>* sound)
{
    std::vector<char> block(READBYTES);
    sound->assign(targets.size() * READBYTES, 0);
    OggVorbis_File vf;
    const Clock::time_point start = Clock::now();
    if (ov_fopen(path.c_str(), &vf) != 0)
        return false;
    PeerRead(&vf, block.data());
    *open = Ms(start);
    const Clock::time_point from = Clock::now();
    for (size_t i = 0; i < targets.size(); i++) {
        ov_pcm_seek(&vf, (ogg_int64_t)targets[i]);
        PeerRead(&vf, sound->data() + i * READBYTES);
    }
    *seeks = Ms(from);
    ov_clear(&vf);
    return true;
}

// The link with its pages under `serial`.
std::vector<uint8_t> UnderSerial(const std::vector<uint8_t>& link, uint32_t serial)
{
    std::vector<uint8_t> out;
    for (std::vector<uint8_t> page : PagesOf(link)) {
        Put(page, 14, serial, 4);
        Put(page, 22, 0, 4);
        ogg_page p{page.data(), 27 + page[26], page.data() + 27 + page[26], (long)page.size() - 27 - page[26]};
        ogg_page_checksum_set(&p);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

// A temporary file of this run's own, named as an Ogg file.
std::string TemporaryFile()
{
    const char* folder = getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/soundlib_ogglinks.XXXXXX.ogg";
    const int fd = mkstemps(&name[0], 4);
    if (fd < 0)
        return "";
    close(fd);
    return name;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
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
    // Ours, and libvorbisfile's where the links differ.
    const std::string path = TemporaryFile();
    const std::string peerPath = TemporaryFile();
    if (path.empty() || peerPath.empty()) {
        printf("cannot make a temporary file\n");
        remove(path.c_str());
        SNDX_Close();
        return 1;
    }
    int status = 0;
    std::stringstream kinds(argv[1]);
    for (std::string kind; std::getline(kinds, kind, ',');) {
        const bool chained = kind.compare(0, 7, "chained") == 0;
        const size_t megabytes = (size_t)atol(kind.c_str() + (chained ? 7 : 5));
        uint64_t frames = 0;
        std::vector<uint8_t> file = Link(pages, megabytes * 1024 * 1024 / (chained ? 2 : 1), &frames);
        std::vector<uint8_t> peerFile;
        if (chained) {
            const std::vector<uint8_t> second = file;
            peerFile = file;
            const std::vector<uint8_t> own = UnderSerial(second, 2);
            peerFile.insert(peerFile.end(), own.begin(), own.end());
            file.insert(file.end(), second.begin(), second.end());
            frames *= 2;
        }
        const std::string& peerName = chained ? peerPath : path;
        if (!WriteFile(path, file) || (chained && !WriteFile(peerPath, peerFile))) {
            printf("cannot write %s\n", chained ? "the files" : path.c_str());
            status = 1;
            break;
        }
        const std::vector<uint64_t> targets = Targets(frames);
        std::vector<double> ours[2];
        std::vector<double> peer[2];
        std::vector<char> oursSound;
        std::vector<char> peerSound;
        int length = 0;
        int differing = 0;
        bool failed = false;
        for (int round = 0; round <= 7 && !failed; round++) {
            double open = 0;
            double seeks = 0;
            if (!OursOnce(path, targets, &open, &seeks, &length, &oursSound)) {
                printf("%-12s %6.1f MB: open failed with %d\n", kind.c_str(), file.size() / 1048576.0,
                       SNDX_GetError());
                failed = true;
                break;
            }
            if (round > 0) {
                ours[0].push_back(open);
                ours[1].push_back(seeks);
            }
            if (!PeerOnce(peerName, targets, &open, &seeks, &peerSound)) {
                printf("%-12s libvorbisfile could not open the file\n", kind.c_str());
                failed = true;
                break;
            }
            if (round > 0) {
                peer[0].push_back(open);
                peer[1].push_back(seeks);
            } else {
                for (size_t i = 0; i < targets.size(); i++)
                    differing += memcmp(oursSound.data() + i * READBYTES, peerSound.data() + i * READBYTES,
                                        READBYTES) != 0;
            }
        }
        if (!failed) {
            const double oo = Median(ours[0]), po = Median(peer[0]), os = Median(ours[1]), ps = Median(peer[1]);
            printf("%-12s %6.1f MB, %d ms of sound: open %.1f ms (libvorbisfile %.1f ms, x%.2f), %d seeks %.1f ms "
                   "(libvorbisfile %.1f ms, x%.2f), %d bytes read after each, %d of them to other sound\n",
                   kind.c_str(), file.size() / 1048576.0, length, oo, po, oo / po, SEEKS, os, ps, os / ps, READBYTES,
                   differing);
        }
    }
    remove(path.c_str());
    remove(peerPath.c_str());
    PrintLoadAverage();
    SNDX_Close();
    return status;
}
