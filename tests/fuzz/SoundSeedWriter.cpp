// Writes the seeds of the sound library's fuzz targets that the tests' own
// writers make: tracker modules, sample banks and a MIDI file (the song and
// format tests' writers),
// MPEG audio (the MPEG tests' encoders), a chained Ogg Vorbis file,
// internet stream responses, disc
// images for the simulated CD drive and Ogg Vorbis bodies for the comment
// filter (the Ogg encoder and packet writers, and page headers forged
// against the filter itself). Run it with the corpus
// folder:
//
//     build-fuzz/bin/SoundSeedWriter tests/fuzz/corpus
//
// The output is the same on every run.
#include "tests/soundlib/FormatFixtures.h"
#include "tests/soundlib/ModuleWriter.h"
#include "tests/soundlib/MpegCodecs.h"
#include "tests/soundlib/OggPackets.h"
#include "tests/soundlib/VorbisCommentPacket.h"
#include "tests/support/CdImage.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool Write(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// One song in every module format's form: two samples (one looped), notes,
// effects and a key off, a volume envelope for the formats with
// instruments.
std::vector<std::pair<std::string, Bytes>> Songs()
{
    using namespace SoundTest;
    TestModule m;
    m.samples.push_back(SquareSample(300));
    m.samples[0].loopstart = 50;
    m.samples[0].looplength = 100;
    m.samples.push_back(SquareSample(200, 3));
    m.AddPattern(16);
    m.At(0, 0, 0) = TestCell{49, 1, 40, 0, 0};
    m.At(0, 1, 1) = TestCell{53, 2, -1, 4, 0x44};
    m.At(0, 2, 2) = TestCell{255, 0};
    m.At(0, 3, 3) = TestCell{0, 0, -1, 0xA, 0x0F};
    TestModule mod = m;
    mod.patterns.clear();
    mod.patternrows.clear();
    mod.AddPattern();  // MOD and S3M patterns have 64 rows
    mod.At(0, 0, 0) = m.At(0, 0, 0);
    mod.At(0, 1, 1) = m.At(0, 1, 1);
    TestModule instruments = m;
    instruments.volumeenvelopes.resize(2);
    instruments.volumeenvelopes[0].points = {{0, 64}, {3, 20}, {6, 40}};
    instruments.volumeenvelopes[0].loopstart = 1;
    instruments.volumeenvelopes[0].loopend = 2;
    instruments.volumeenvelopes[1].points = {{0, 32}, {2, 64}};
    instruments.volumeenvelopes[1].sustain = 1;
    TestModule compressed = instruments;
    compressed.itcompress = true;
    compressed.samples[1].sixteen = true;
    TestModule old = instruments;
    old.itoldinstruments = true;
    const Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k',
                        0, 0, 0, 20, 0, 0xC0, 5, 0, 0x90, 60, 100, 0x60, 0xB0, 7, 90,
                        0x10, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    const BankSample first = {"first", Ramp(200), SNDX_16BITS | SNDX_MONO, 22050, {{50, "sync"}}};
    const BankSample second = {"second", Signal(300), SNDX_16BITS | SNDX_MONO, 11025, {}};
    return {{"bank2.sxb", Bank("SXB2", 0, {first, second})},
            {"bank3_short.sxb", Bank("SXB3", 2, {first, second})},
            {"song.mod", WriteMOD(mod)},
            {"song.s3m", WriteS3M(mod)},
            {"song.xm", WriteXM(instruments)},
            {"samples.it", WriteIT(m)},
            {"instruments.it", WriteIT(instruments)},
            {"compressed.it", WriteIT(compressed)},
            {"old_instruments.it", WriteIT(old)},
            {"song.mid", midi}};
}

// A tenth of a second of each layer, mono and stereo.
std::vector<std::pair<std::string, Bytes>> Mpeg()
{
    using namespace MpegTest;
    std::vector<std::pair<std::string, Bytes>> out;
    const struct {
        const char* name;
        EncodeSettings settings;
        int channels;
    } files[] = {
        {"joint.mp3", {3, 44100, Stereo::Joint, 128, 4}, 2},
        {"mono_vbr.mp3", {3, 22050, Stereo::Mono, 0, 6}, 1},
        {"stereo.mp2", {2, 48000, Stereo::Stereo, 192, 4}, 2},
        {"mono.mp2", {2, 32000, Stereo::Mono, 64, 4}, 1},
    };
    for (const auto& f : files) {
        const int frames = f.settings.rate / 10;
        out.push_back({f.name, Encode(TestSignal(frames, f.channels, f.settings.rate), f.channels, f.settings)});
    }
    return out;
}

// Server answers as an internet stream reads them: the status line, the
// headers and the body with its in-band ICY metadata.
std::vector<std::pair<std::string, Bytes>> Responses()
{
    auto icy = [](int interval, const std::vector<std::string>& metas) {
        std::string body;
        for (size_t i = 0; i < metas.size(); i++) {
            body += std::string((size_t)interval, (char)('a' + i));
            const std::string& meta = metas[i];
            const size_t blocks = (meta.size() + 15) / 16;
            body += (char)blocks;
            body += meta + std::string(blocks * 16 - meta.size(), '\0');
        }
        return body;
    };
    return {
        {"icy.txt", Text("ICY 200 OK\r\nicy-name:Test Radio\r\nicy-genre:Test\r\nicy-br:128\r\nicy-metaint:16\r\n\r\n"
                         + icy(16, {"StreamTitle='Artist - Title';StreamUrl='http://example.invalid/';", "",
                                    "StreamTitle='Only a title';"}))},
        {"icecast.txt", Text("HTTP/1.0 200 OK\r\nContent-Type: application/ogg\r\nice-name:Ice\r\nice-audio-info:"
                             "bitrate=64\r\nicy-metaint:8\r\n\r\n"
                             + icy(8, {"StreamTitle='A';", "StreamTitle='';"}))},
        {"http.txt", Text("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 12\r\n\r\n0123456789ab")},
        {"redirect.txt", Text("HTTP/1.1 302 Found\r\nServer: test\r\nLocation: http://other.invalid:8000/s.mp3\r\n\r\n")},
        {"refused.txt", Text("HTTP/1.1 404 Not Found\r\n\r\n")},
    };
}

Bytes ReadFile(const std::string& path)
{
    Bytes bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t block[4096];
    size_t n = 0;
    while ((n = fread(block, 1, sizeof(block), file)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    fclose(file);
    return bytes;
}

// Disc images of a few sectors: audio tracks, a data track, one track.
std::vector<std::pair<std::string, Bytes>> Discs(const std::string& scratch)
{
    using Track = kb2test::CdImage::Track;
    const struct {
        const char* name;
        std::vector<Track> tracks;
    } discs[] = {
        {"three_tracks.img", {{0, 2, false}, {2, 1, false}, {3, 1, true}}},
        {"one_track.img", {{0, 1, false}}},
        {"data_first.img", {{0, 1, true}, {1, 2, false}}},
    };
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto& d : discs) {
        kb2test::CdImage::write(scratch, d.tracks);
        out.push_back({d.name, ReadFile(scratch)});
        remove(scratch.c_str());
    }
    return out;
}

// Ogg Vorbis bodies as an internet stream's server sends them, each after
// the comment filter target's switches (comments kept, bytes kept of each,
// the packet bound) and four bytes that draw the pieces the body comes in.
std::vector<std::pair<std::string, Bytes>> OggBodies()
{
    using namespace SoundTest;
    auto song = [](const std::vector<std::string>& comments, int serial, const Bytes* header = nullptr) {
        return EncodeOgg(Signal(4410, 2, 44100), 2, 44100, comments, serial, false, header);
    };
    auto join = [](const std::vector<Bytes>& parts) {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    auto seed = [](uint8_t switches, const Bytes& body) {
        Bytes out = {switches, 0x5A, 0x17, 0xC3, 0x08};
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // 8 comments of 100 bytes, a bound of 64 KB; 128 of 1023; 2 of 16 and
    // 16 KB; none and 4 KB.
    const uint8_t usual = 2 | 2 << 2 | 8 << 4;
    const uint8_t stream = 3 | 3 << 2 | 8 << 4;
    const uint8_t small = 1 | 1 << 2 | 6 << 4;
    const uint8_t none = 0 | 0 << 2 | 4 << 4;

    const Bytes plain = song({"ARTIST=Someone", "TITLE=Something"}, 1);
    // Forty comments, the header over pages of three segments each.
    std::vector<std::string> many;
    for (int i = 0; i < 40; i++)
        many.push_back("COMMENT" + std::to_string(i) + "=" + std::string(60, (char)('a' + i % 26)));
    const Bytes paged = OggFile(OggPackets(song(many, 2)), 2, 3);
    const Bytes chained = join({song({"TITLE=first"}, 3), song({"TITLE=second"}, 4), song({"TITLE=third"}, 4)});
    // Another logical stream's first page before the Vorbis stream's, and
    // its pages between the Vorbis stream's.
    Bytes interleaved;
    {
        std::vector<Bytes> vorbis = Pages(song({"TITLE=beside"}, 5));
        const std::vector<Bytes> other = ForeignOggPages(77, 3, 600);
        interleaved = other[0];
        for (size_t i = 0; i < vorbis.size(); i++) {
            interleaved.insert(interleaved.end(), vorbis[i].begin(), vorbis[i].end());
            if (i + 1 < other.size())
                interleaved.insert(interleaved.end(), other[i + 1].begin(), other[i + 1].end());
        }
    }
    // A header that names more comments than it holds.
    VorbisCommentPacket lying(50);
    for (int i = 0; i < 20; i++)
        lying.Add("NAME" + std::to_string(i) + "=" + std::string(30, 'v'));
    const Bytes lyingHeader = lying.Finish();
    // Four page headers of ten segments forged to be pages once the filter
    // has renumbered the bytes after them (the comment header over pages
    // of three segments is cut onto one page): a decoder reading them as
    // pages would gather 10,200 bytes of one packet, past a bound of 8 KB.
    const uint8_t forgedSwitches = 2 | 2 << 2 | 5 << 4;
    const Bytes forged = WithForgedPageHeaders(paged, 4, 8, 100, 256 << 5, 10);
    if (forged.empty())
        return {};
    // A first link begun by as many logical streams as the filter takes
    // (the Vorbis stream among the others' first pages), then a later link
    // begun by one more, which the filter passes.
    const int most = OggCommentFilter::MAXSTREAMS;
    const Bytes streams = join({WithOtherFirstPages(song({"TITLE=first"}, 7), most / 2, most / 2 - 1, 1000),
                                WithOtherFirstPages(song({"TITLE=second"}, 8), most / 2, most / 2, 2000)});
    // Links that reuse serial numbers: a Vorbis link, another codec's
    // stream chained under its number, a Vorbis link under that number
    // again, then a link begun by another codec's stream under the next
    // number beside a Vorbis stream under it too.
    const Bytes reused = join({song({"TITLE=first"}, 9), join(ForeignOggPages(9, 2, 300)), song({"TITLE=second"}, 9),
                               BegunSideBySide({join(ForeignOggPages(10, 2, 300)), song({"TITLE=third"}, 10)})});
    // First pages alone under serial numbers that come again (Vorbis and
    // Theora identification headers), as the target found the filter
    // renumber pages otherwise when filtering its own output.
    const auto vorbisFirst = [&](int serial) { return Pages(song({}, serial))[0]; };
    const auto theoraFirst = [](int serial) { return ForeignOggPages(serial, 0, 42)[0]; };
    const Bytes firstPages = join({vorbisFirst(1000), vorbisFirst(1000), theoraFirst(1000), vorbisFirst(1000),
                                   vorbisFirst(2), vorbisFirst(2), vorbisFirst(2), vorbisFirst(2), theoraFirst(2),
                                   theoraFirst(3)});
    return {{"plain.ogg", seed(usual, plain)},
            {"header_over_pages.ogg", seed(stream, paged)},
            {"chained.ogg", seed(small, chained)},
            {"interleaved.ogg", seed(usual, interleaved)},
            {"lying_count.ogg", seed(none, song({}, 6, &lyingHeader))},
            {"forged_headers.ogg", seed(forgedSwitches, forged)},
            {"many_streams.ogg", seed(usual, streams)},
            {"serials_reused.ogg", seed(small, reused)},
            {"first_pages.ogg", seed(stream, firstPages)}};
}

// A local Ogg Vorbis file of three links, the last two under one serial
// number, the last at another encoder setting (other codebooks).
Bytes OneSerialChain()
{
    using namespace SoundTest;
    const std::vector<int16_t> signal = Signal(4410, 2, 44100);
    std::vector<float> frames(signal.size());
    for (size_t i = 0; i < signal.size(); i++)
        frames[i] = signal[i] / 32768.0f;
    Bytes out = EncodeOgg(signal, 2, 44100, {"TITLE=first"}, 3);
    for (const Bytes& link : {EncodeOgg(signal, 2, 44100, {"TITLE=second"}, 4),
                              SoundMaker::EncodeOgg(frames, 2, 44100, -0.1f, {"TITLE=third"}, 4)})
        out.insert(out.end(), link.begin(), link.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string corpus = argv[1];
    bool ok = true;
    for (const auto& [name, bytes] : Songs()) {
        ok = Write(corpus + "/SoundReaderFuzzer", name, bytes) && ok;
        ok = Write(corpus + "/SongLoaderFuzzer", name, bytes) && ok;
    }
    ok = Write(corpus + "/SoundReaderFuzzer", "chained_one_serial.ogg", OneSerialChain()) && ok;
    for (const auto& [name, bytes] : Mpeg()) {
        ok = Write(corpus + "/SoundReaderFuzzer", name, bytes) && ok;
        ok = Write(corpus + "/MpegReaderFuzzer", name, bytes) && ok;
    }
    for (const auto& [name, bytes] : Responses())
        ok = Write(corpus + "/InternetResponseFuzzer", name, bytes) && ok;
    for (const auto& [name, bytes] : Discs(corpus + "/.disc.tmp"))
        ok = Write(corpus + "/CdImageFuzzer", name, bytes) && ok;
    const std::vector<std::pair<std::string, Bytes>> bodies = OggBodies();
    ok = !bodies.empty() && ok;
    for (const auto& [name, bytes] : bodies)
        ok = Write(corpus + "/OggCommentFilterFuzzer", name, bytes) && ok;
    if (!ok)
        fprintf(stderr, "%s: could not write every seed into %s\n", argv[0], corpus.c_str());
    return ok ? 0 : 1;
}
