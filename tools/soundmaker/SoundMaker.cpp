// soundmaker <showcase data folder>
// soundmaker --game <game data folder>
//
// Writes the sample data's sounds, all synthesised here and encoded as Ogg
// Vorbis (stream serial numbers are fixed, so the same program writes the
// same files). The showcase's (examples/showcase/data):
//   sounds/click.ogg             a short click for buttons
//   sounds/chime.ogg             a two-note chime
//   sounds/whoosh.ogg            a swept noise
//   music/showcase_loop.ogg      an 8-second music loop (4 bars at 120 bpm)
//   music/showcase_loop_sync.xml the loop's sync points, one per bar
// The game's (data):
//   sounds/click.ogg             the buttons' click
//   sounds/tick.ogg              a soft tick for typing
//   sounds/page_turn.ogg         the scrapbook's page turn
//   sounds/slider1.ogg .. 5      plucked notes rising with a slider's value
//   sounds/projector_loop.ogg    a film projector's rattle, looped
//   music/menu_loop.ogg          a music-box waltz, 8 bars
//   music/attic_gramophone.ogg   a waltz as from an old gramophone, 8 bars
//   music/bonus_stinger1.ogg .. 4 the bonus rounds' fanfare, one per kind
//   music/bonus_polka.ogg        the bonus rounds' music, a polka of about
//                                three minutes (played once)
//   sounds/round_*.ogg, music/round_*.ogg  the rounds' (RoundSounds.cpp)
#include "tools/soundmaker/OggEncoder.h"
#include "tools/soundmaker/RoundSounds.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const int kRate = 44100;
const double kPi = 3.14159265358979323846;

// Interleaved frames, -1 to 1.
struct Audio {
    int channels;
    std::vector<float> samples;

    Audio(int channelCount, double seconds)
        : channels(channelCount), samples(static_cast<std::size_t>(seconds * kRate) * channelCount, 0.0f)
    {
    }
    std::size_t frames() const { return samples.size() / channels; }
    void add(std::size_t frame, float left, float right)
    {
        if (frame >= frames())
            return;
        if (channels == 1) {
            samples[frame] += 0.5f * (left + right);
        } else {
            samples[frame * 2] += left;
            samples[frame * 2 + 1] += right;
        }
    }
};

// A small deterministic noise source.
struct Noise {
    uint32_t state = 0x1234567u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

double noteFrequency(int midi)
{
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A tone with a few harmonics, a short attack and an exponential decay,
// panned -1 (left) to 1 (right).
void tone(Audio& audio, double start, double length, double frequency, double level, double decay, double pan,
          double brightness)
{
    const std::size_t first = static_cast<std::size_t>(start * kRate);
    const std::size_t count = static_cast<std::size_t>(length * kRate);
    const float left = static_cast<float>(level * std::sqrt(0.5 * (1.0 - pan)));
    const float right = static_cast<float>(level * std::sqrt(0.5 * (1.0 + pan)));
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.005);
        const double release = std::min(1.0, (length - t) / 0.02);
        const double envelope = attack * release * std::exp(-t * decay);
        const double phase = 2.0 * kPi * frequency * t;
        const double wave = std::sin(phase) + brightness * 0.5 * std::sin(2.0 * phase) +
                            brightness * brightness * 0.25 * std::sin(3.0 * phase);
        const float v = static_cast<float>(wave * envelope);
        audio.add(first + i, v * left, v * right);
    }
}

void normalise(Audio& audio, float peak)
{
    float most = 0.0f;
    for (float s : audio.samples)
        most = std::max(most, std::fabs(s));
    if (most <= 0.0f)
        return;
    for (float& s : audio.samples)
        s *= peak / most;
}

bool writeOgg(const std::string& path, const Audio& audio, int serial, float quality)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "soundmaker: cannot write %s\n", path.c_str());
        return false;
    }
    const std::vector<uint8_t> bytes =
        SoundMaker::EncodeOgg(audio.samples, audio.channels, kRate, quality, {"ENCODER=soundmaker"}, serial);
    if (bytes.empty()) {
        std::fclose(out);
        return false;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    const bool ok = std::fclose(out) == 0;
    std::printf("%s: %zu frames, %d channel(s)\n", path.c_str(), audio.frames(), audio.channels);
    return ok;
}

Audio makeClick()
{
    Audio audio(1, 0.08);
    Noise noise;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double body = std::sin(2.0 * kPi * 1800.0 * t) * std::exp(-t * 70.0);
        const double tick = noise.next() * std::exp(-t * 400.0);
        audio.samples[i] = static_cast<float>(0.7 * body + 0.5 * tick);
    }
    normalise(audio, 0.8f);
    return audio;
}

Audio makeChime()
{
    Audio audio(2, 0.9);
    tone(audio, 0.0, 0.9, noteFrequency(88), 0.6, 5.0, -0.3, 0.3);   // E6
    tone(audio, 0.12, 0.78, noteFrequency(95), 0.6, 5.0, 0.3, 0.3);  // B6
    normalise(audio, 0.8f);
    return audio;
}

Audio makeWhoosh()
{
    Audio audio(2, 0.5);
    Noise noise;
    double low = 0.0;
    double band = 0.0;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        const double t = static_cast<double>(i) / audio.frames();
        // A resonant filter whose centre sweeps up, the level a hump.
        const double centre = 300.0 + 3000.0 * t;
        const double f = 2.0 * std::sin(kPi * centre / kRate);
        const double input = noise.next();
        low += f * band;
        const double high = input - low - 0.4 * band;
        band += f * high;
        const double level = std::sin(kPi * t);
        const float v = static_cast<float>(band * level);
        audio.add(i, v * static_cast<float>(1.0 - t), v * static_cast<float>(t));
    }
    normalise(audio, 0.7f);
    return audio;
}

// Four bars at 120 bpm (2 seconds each): a pad chord, a bass note and an
// arpeggio of eighth notes per bar, over A minor, F, C and G.
Audio makeLoop(double& barSeconds)
{
    barSeconds = 2.0;
    Audio audio(2, 4 * barSeconds);
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    const double eighth = barSeconds / 8.0;
    for (int bar = 0; bar < 4; ++bar) {
        const double start = bar * barSeconds;
        for (int n = 0; n < 3; ++n)
            tone(audio, start, barSeconds, noteFrequency(chords[bar][n]), 0.12, 0.4, -0.4 + 0.4 * n, 0.2);
        tone(audio, start, barSeconds * 0.9, noteFrequency(chords[bar][0] - 12), 0.35, 1.2, 0.0, 0.6);
        for (int step = 0; step < 8; ++step) {
            const int note = chords[bar][step % 3] + 12 * (step / 3 % 2 + 1);
            tone(audio, start + step * eighth, eighth * 0.95, noteFrequency(note), 0.18, 6.0,
                 step % 2 ? 0.5 : -0.5, 0.5);
        }
    }
    normalise(audio, 0.7f);
    return audio;
}

bool writeSyncPoints(const std::string& path, double barSeconds, int bars)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<!-- The music loop's sync points: the first sample of each bar. -->\n"
                      "<root>\n    <Vector id=\"SyncPoints\">\n");
    for (int bar = 0; bar < bars; ++bar)
        std::fprintf(out, "        <point value=\"%d\" />\n", static_cast<int>(bar * barSeconds * kRate));
    std::fprintf(out, "    </Vector>\n</root>\n");
    return std::fclose(out) == 0;
}

Audio makeTick()
{
    Audio audio(1, 0.04);
    Noise noise;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double body = std::sin(2.0 * kPi * 3200.0 * t) * std::exp(-t * 160.0);
        audio.samples[i] = static_cast<float>(0.6 * body + 0.2 * noise.next() * std::exp(-t * 600.0));
    }
    normalise(audio, 0.5f);
    return audio;
}

// A plucked note of the pentatonic scale, higher for a higher step (1-5).
Audio makeSliderNote(int step)
{
    static const int notes[5] = {72, 74, 76, 79, 81};
    Audio audio(1, 0.25);
    tone(audio, 0.0, 0.25, noteFrequency(notes[(step - 1) % 5]), 0.6, 14.0, 0.0, 0.7);
    normalise(audio, 0.6f);
    return audio;
}

// Two seconds of a projector: the shutter's clatter 24 times a second over
// the motor's hum; the ends meet, so it loops.
Audio makeProjectorLoop()
{
    Audio audio(1, 2.0);
    Noise noise;
    const double frame = 1.0 / 24.0;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double since = std::fmod(t, frame);
        const double clatter = noise.next() * std::exp(-since * 180.0);
        const double hum = 0.3 * std::sin(2.0 * kPi * 96.0 * t) + 0.15 * std::sin(2.0 * kPi * 192.0 * t);
        audio.samples[i] = static_cast<float>(0.6 * clatter + hum);
    }
    normalise(audio, 0.5f);
    return audio;
}

// A waltz in C (3/4 at 132 bpm), 8 bars: the bass on the first beat, the
// chord on the second and third, and a melody of bell tones. With
// gramophone set the sound is dulled and a crackle runs under it.
Audio makeWaltz(bool gramophone)
{
    const double beat = 60.0 / 132.0;
    const double bar = 3.0 * beat;
    Audio audio(2, 8 * bar);
    const int chords[8][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62},
                              {60, 64, 67}, {57, 60, 64}, {55, 59, 65}, {60, 64, 67}};
    // Melody: one note per beat (0 = rest).
    const int tuneA[24] = {76, 0, 79, 77, 76, 72, 72, 0, 74, 71, 74, 77,
                           76, 0, 79, 81, 79, 76, 74, 77, 71, 72, 0, 0};
    const int tuneB[24] = {67, 72, 76, 76, 74, 72, 69, 72, 77, 74, 71, 67,
                           67, 72, 76, 81, 79, 76, 77, 74, 71, 72, 67, 0};
    const int* tune = gramophone ? tuneB : tuneA;
    for (int b = 0; b < 8; ++b) {
        const double start = b * bar;
        tone(audio, start, beat * 0.95, noteFrequency(chords[b][0] - 24), 0.45, 3.0, 0.0, 0.5);
        for (int beatIndex = 1; beatIndex < 3; ++beatIndex)
            for (int n = 0; n < 3; ++n)
                tone(audio, start + beatIndex * beat, beat * 0.8, noteFrequency(chords[b][n]), 0.1, 5.0,
                     -0.3 + 0.3 * n, 0.3);
        for (int beatIndex = 0; beatIndex < 3; ++beatIndex) {
            const int note = tune[(b % 4) * 6 + (b / 4) * 3 + beatIndex];
            if (note)
                tone(audio, start + beatIndex * beat, beat * 1.5, noteFrequency(note), 0.3,
                     gramophone ? 3.0 : 5.0, 0.2, gramophone ? 0.6 : 0.15);
        }
    }
    if (gramophone) {
        // A one-pole low-pass, then crackle.
        Noise noise;
        float lowLeft = 0.0f;
        float lowRight = 0.0f;
        for (std::size_t i = 0; i < audio.frames(); ++i) {
            lowLeft += 0.25f * (audio.samples[i * 2] - lowLeft);
            lowRight += 0.25f * (audio.samples[i * 2 + 1] - lowRight);
            const float n = noise.next();
            const float crackle = std::fabs(n) > 0.9995f ? n * 0.6f : n * 0.01f;
            audio.samples[i * 2] = lowLeft + crackle;
            audio.samples[i * 2 + 1] = lowRight + crackle;
        }
    }
    normalise(audio, 0.7f);
    return audio;
}

// The bonus rounds' music: a short fanfare per kind (the stinger, 4 bars of
// 2.4 seconds), then a lively polka that runs through a whole round (it is
// played once, not looped): 144 bars of 2/4 at 100 bpm, six verses of 24 bars.
Audio makeBonusStinger(int kind)
{
    const double bar = 2.4;
    const double beat = bar / 4.0;
    Audio audio(2, 4 * bar);
    // Each kind its own key: C, D, F, G.
    static const int roots[4] = {60, 62, 65, 67};
    const int root = roots[(kind - 1) % 4];
    // Fanfare: a rising arpeggio, a held top note, then a soft vamp.
    const int fanfare[8] = {0, 4, 7, 12, 7, 12, 16, 19};
    for (int i = 0; i < 8; ++i)
        tone(audio, i * beat * 0.5, beat * (i == 7 ? 3.0 : 0.6), noteFrequency(root + fanfare[i]), 0.35, 3.0,
             i % 2 ? 0.3 : -0.3, 0.7);
    tone(audio, 0.0, bar * 2, noteFrequency(root - 12), 0.4, 0.8, 0.0, 0.5);
    for (int b = 2; b < 4; ++b)
        for (int q = 0; q < 4; ++q) {
            const double start = b * bar + q * beat;
            tone(audio, start, beat * 0.8, noteFrequency(root - 12 + (q % 2 ? 7 : 0)), 0.3, 4.0, 0.0, 0.4);
            if (q % 2)
                for (int n : {4, 7, 12})
                    tone(audio, start, beat * 0.5, noteFrequency(root + n), 0.07, 6.0, -0.2 + 0.02 * n, 0.3);
        }
    normalise(audio, 0.7f);
    return audio;
}

Audio makeBonusPolka()
{
    const double beat = 60.0 / 100.0 / 2.0;  // eighth notes at 100 bpm
    const double bar = 4 * beat;
    const int bars = 144;
    Audio audio(1, bars * bar + 1.0);
    // I - V - I - IV - I - V - I - I over eight bars, in F.
    const int progression[8] = {53, 48, 53, 46, 53, 48, 53, 53};
    const int thirds[8] = {57, 52, 57, 50, 57, 52, 57, 57};
    const int fifths[8] = {60, 55, 60, 53, 60, 55, 60, 60};
    // Melodies (eighths, 0 = rest), one bar of four per row; three verses.
    static const int tunes[3][8][4] = {
        {{72, 69, 72, 77}, {76, 72, 67, 0}, {69, 72, 77, 81}, {79, 77, 74, 70},
         {72, 69, 72, 77}, {79, 76, 72, 74}, {76, 79, 77, 72}, {77, 0, 65, 0}},
        {{81, 79, 77, 76}, {74, 76, 72, 0}, {70, 74, 77, 74}, {70, 69, 67, 65},
         {69, 72, 77, 72}, {67, 70, 76, 79}, {77, 76, 74, 72}, {77, 72, 65, 0}},
        {{65, 69, 72, 69}, {67, 72, 76, 72}, {70, 74, 77, 74}, {82, 81, 79, 77},
         {81, 77, 72, 69}, {79, 76, 72, 67}, {72, 76, 79, 76}, {77, 0, 0, 0}}};
    for (int b = 0; b < bars; ++b) {
        const int verse = (b / 24) % 3;
        const int step = b % 8;
        const double start = b * bar;
        // Oom-pah: bass on 1 and 3, chord on 2 and 4.
        for (int q = 0; q < 4; ++q) {
            const double t = start + q * beat;
            if (q % 2 == 0) {
                tone(audio, t, beat * 0.9, noteFrequency(progression[step] - 12 + (q == 2 ? 7 : 0)), 0.45, 5.0,
                     0.0, 0.5);
            } else {
                tone(audio, t, beat * 0.6, noteFrequency(thirds[step]), 0.12, 8.0, 0.0, 0.3);
                tone(audio, t, beat * 0.6, noteFrequency(fifths[step]), 0.12, 8.0, 0.0, 0.3);
            }
        }
        // The tune, an octave up in the middle section of each verse.
        const int lift = (b % 24) >= 8 && (b % 24) < 16 ? 12 : 0;
        for (int q = 0; q < 4; ++q) {
            const int note = tunes[verse][step][q];
            if (note)
                tone(audio, start + q * beat, beat * 0.95, noteFrequency(note + lift - 12), 0.3, 3.5, 0.0, 0.55);
        }
    }
    normalise(audio, 0.65f);
    return audio;
}

// A short rustle of paper: noise through a band that sweeps down.
Audio makePageTurn()
{
    Audio audio(2, 0.35);
    Noise noise;
    double low = 0.0;
    double band = 0.0;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        const double t = static_cast<double>(i) / audio.frames();
        const double centre = 4000.0 - 2800.0 * t;
        const double f = 2.0 * std::sin(kPi * centre / kRate);
        const double high = noise.next() - low - 0.6 * band;
        band += f * high;
        low += f * band;
        const double level = std::sin(kPi * std::sqrt(t)) * (1.0 - 0.5 * t);
        const float v = static_cast<float>(band * level);
        audio.add(i, v * static_cast<float>(0.3 + 0.7 * t), v * static_cast<float>(1.0 - 0.7 * t));
    }
    normalise(audio, 0.6f);
    return audio;
}

bool writeGameSounds(const std::string& root)
{
    ::mkdir((root + "/sounds").c_str(), 0755);
    ::mkdir((root + "/music").c_str(), 0755);
    bool ok = writeOgg(root + "/sounds/click.ogg", makeClick(), 201, 0.3f) &&
              writeOgg(root + "/sounds/tick.ogg", makeTick(), 202, 0.3f) &&
              writeOgg(root + "/sounds/projector_loop.ogg", makeProjectorLoop(), 203, 0.2f) &&
              writeOgg(root + "/music/menu_loop.ogg", makeWaltz(false), 204, 0.3f) &&
              writeOgg(root + "/music/attic_gramophone.ogg", makeWaltz(true), 205, 0.3f);
    for (int step = 1; ok && step <= 5; ++step)
        ok = writeOgg(root + "/sounds/slider" + std::to_string(step) + ".ogg", makeSliderNote(step), 210 + step, 0.3f);
    for (int kind = 1; ok && kind <= 4; ++kind)
        ok = writeOgg(root + "/music/bonus_stinger" + std::to_string(kind) + ".ogg", makeBonusStinger(kind), 230 + kind,
                      0.2f);
    ok = ok && writeOgg(root + "/music/bonus_polka.ogg", makeBonusPolka(), 235, -0.1f);
    for (const RoundSounds::Clip& clip : RoundSounds::make()) {
        Audio audio(clip.channels, 0.0);
        audio.samples = clip.samples;
        ok = ok && writeOgg(root + "/" + clip.path, audio, clip.serial, clip.quality);
    }
    // The scrapbook.
    ok = ok && writeOgg(root + "/sounds/page_turn.ogg", makePageTurn(), 241, 0.3f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--game")
        return writeGameSounds(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundmaker <showcase data folder>\n       soundmaker --game <game data folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    ::mkdir((root + "/sounds").c_str(), 0755);
    ::mkdir((root + "/music").c_str(), 0755);
    double barSeconds = 0.0;
    const Audio loop = makeLoop(barSeconds);
    const bool ok = writeOgg(root + "/sounds/click.ogg", makeClick(), 101, 0.3f) &&
                    writeOgg(root + "/sounds/chime.ogg", makeChime(), 102, 0.3f) &&
                    writeOgg(root + "/sounds/whoosh.ogg", makeWhoosh(), 103, 0.3f) &&
                    writeOgg(root + "/music/showcase_loop.ogg", loop, 104, 0.2f) &&
                    writeSyncPoints(root + "/music/showcase_loop_sync.xml", barSeconds, 4);
    return ok ? 0 : 1;
}
