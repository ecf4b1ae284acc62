/*
 * Synthesises every round sound effect and music clip as float sample buffers, ready to be encoded
 * to Ogg by the caller. Each clip function sizes a Mix to its length and calls the voice
 * generators (pluck, bell, glide, hiss, click), which add samples at frame offsets with a pan.
 * Mix::finish then scales the buffer to a peak, fades a non-looping end, and packs path, channels,
 * samples, serial and quality into a Clip. Noise seeds and serial numbers are fixed constants, so
 * each run produces the same samples.
 */
#include "tools/soundmaker/RoundSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace RoundSounds {
namespace {

// Every frame count here is derived from this rate. It must match the 44100 Hz that Clip declares
// for its samples.
const int RATE = 44100;
const double TWO_PI = 6.28318530717958647692;

double midiHz(int note)
{
    // Equal temperament with note 69 at 440 Hz: note 81 gives 880 Hz, and note 60 gives about
    // 261.6 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A mixing buffer. A looping buffer folds what runs past its end back onto
// its start, so a loop's last notes ring on into its first bar.
class Mix {
public:
    // Frames are truncated from seconds * RATE, so 0.3 s gives 13230 frames. The data starts as
    // silence, interleaved when stereo.
    Mix(int channels, double seconds, bool loop = false)
        : m_channels(channels), m_loop(loop), m_frames(static_cast<std::size_t>(seconds * RATE)),
          m_data(m_frames * channels, 0.0f)
    {
    }

    // Frames past the end are dropped, unless the buffer loops, in which case they wrap by modulo.
    // Mono ignores pan.
    void add(std::size_t frame, double value, double pan)
    {
        if (frame >= m_frames) {
            if (!m_loop)
                return;
            frame %= m_frames;
        }
        if (m_channels == 1) {
            m_data[frame] += static_cast<float>(value);
            return;
        }
        // Equal-power pan over -1 to 1: at pan 0 each side gets sqrt(0.5), about 0.707, so left
        // squared plus right squared is always 1.
        const double left = std::sqrt(0.5 * (1.0 - pan));
        const double right = std::sqrt(0.5 * (1.0 + pan));
        m_data[frame * 2] += static_cast<float>(value * left);
        m_data[frame * 2 + 1] += static_cast<float>(value * right);
    }

    // Every sample is scaled so the largest magnitude equals peak. An all-silent buffer is left
    // unscaled, which avoids dividing by zero.
    Clip finish(const std::string& path, int serial, float peak, float quality = 0.3f)
    {
        float most = 0.0f;
        for (float v : m_data)
            most = std::max(most, std::fabs(v));
        if (most > 0.0f) {
            for (float& v : m_data)
                v *= peak / most;
        }
        // Looping buffers skip the fade, because their end runs straight into their start.
        if (!m_loop) {
            // A short fade at the very end keeps the last sample from clicking.
            const std::size_t fade = std::min<std::size_t>(m_frames, RATE / 200);
            for (std::size_t i = 0; i < fade; ++i) {
                // The fade covers RATE / 200 = 220 frames. At i = 0 the last frame gets gain 0,
                // and at i = 219 the frame 219 back gets 219/220.
                const float gain = static_cast<float>(i) / fade;
                for (int c = 0; c < m_channels; ++c)
                    m_data[(m_frames - 1 - i) * m_channels + c] *= gain;
            }
        }
        return Clip{path, m_channels, m_data, serial, quality};
    }

private:
    int m_channels;
    bool m_loop;
    std::size_t m_frames;
    std::vector<float> m_data;
};

// Deterministic white noise.
class Noise {
public:
    // This is an xorshift generator. The seed must be nonzero, since a zero state stays zero and
    // next would return -1 forever.
    explicit Noise(uint32_t seed) : m_state(seed) {}
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The 32-bit state divided by 2^31, minus 1, maps it into [-1, 1).
        return static_cast<double>(m_state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_state;
};

std::size_t frameAt(double seconds)
{
    // Negative times clamp to frame 0, and the rest truncate. For example, 0.5 s is frame 22050.
    return static_cast<std::size_t>(std::max(0.0, seconds) * RATE);
}

// A plucked string (Karplus-Strong): a burst of noise in a delay line that
// is averaged on each pass, so it rings and darkens.
void pluck(Mix& mix, double start, double hz, double seconds, double level, double pan, double damping = 0.996)
{
    // The delay length sets the pitch. midiHz(84) is about 1046.5 Hz, which gives 42 samples, so
    // the note sounds at about 1050 Hz. A minimum of 2 keeps `next` different from `at`.
    const std::size_t period = std::max<std::size_t>(2, static_cast<std::size_t>(RATE / hz));
    std::vector<double> line(period);
    // The seed is derived from the frequency, so a given note always starts from the same burst.
    // OR-ing in 1 keeps the xorshift seed nonzero.
    Noise noise(static_cast<uint32_t>(hz * 977.0) | 1u);
    for (double& v : line)
        v = noise.next();
    const std::size_t first = frameAt(start);
    const std::size_t count = frameAt(seconds);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t next = (at + 1) % period;
        const double out = line[at];
        // Averaging each sample with its neighbour low-passes the line on every pass. A damping
        // below 1 makes it die away: 0.998 rings longer than the default 0.996.
        line[at] = damping * 0.5 * (line[at] + line[next]);
        at = next;
        // This ramps the last 0.01 s (441 frames) down linearly. With 441 frames left the gain is
        // 1, and on the final frame it is 1/441.
        const double release = std::min(1.0, (count - i) / (0.01 * RATE));
        mix.add(first + i, out * level * release, pan);
    }
}

// A bell: frequency modulation whose depth dies away faster than the tone.
void bell(Mix& mix, double start, double hz, double seconds, double level, double pan, double ratio = 3.5,
          double depth = 2.5)
{
    const std::size_t first = frameAt(start);
    const std::size_t count = frameAt(seconds);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        // A 2 ms linear attack is followed by a decay that reaches e^-4, about 1.8%, at `seconds`.
        // The modulation depth falls twice as fast (e^-8), so the tone starts bright and turns
        // pure.
        const double attack = std::min(1.0, t / 0.002);
        const double envelope = attack * std::exp(-t * 4.0 / seconds);
        const double modulator = depth * std::exp(-t * 8.0 / seconds) * std::sin(TWO_PI * hz * ratio * t);
        // The modulator is added to the carrier's phase. `ratio` sets the partials: 2.0 gives
        // harmonic ones, while 3.5 or 2.76 give clangy ones.
        mix.add(first + i, level * envelope * std::sin(TWO_PI * hz * t + modulator), pan);
    }
}

// A tone gliding from one pitch to another, with a little vibrato; shape
// 0 is a sine, 1 a soft square (odd harmonics).
void glide(Mix& mix, double start, double fromHz, double toHz, double seconds, double level, double pan,
           int shape = 0, double vibratoHz = 0.0, double vibratoDepth = 0.0)
{
    const std::size_t first = frameAt(start);
    const std::size_t count = frameAt(seconds);
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double u = t / seconds;
        // Pitch moves exponentially with u running from 0 to 1. Halfway from 400 to 1600 Hz it is
        // 800 Hz, not 1000.
        double hz = fromHz * std::pow(toHz / fromHz, u);
        hz *= 1.0 + vibratoDepth * std::sin(TWO_PI * vibratoHz * t);
        // Phase is accumulated sample by sample rather than computed as hz * t. This lets a
        // changing hz glide without jumps.
        phase += TWO_PI * hz / RATE;
        double wave = std::sin(phase);
        if (shape == 1)
            wave += std::sin(3.0 * phase) / 3.0 + std::sin(5.0 * phase) / 5.0;
        // The envelope has a 5 ms attack and a 30 ms release. A glide as short as clockLoop's 0.03
        // s never reaches full level: at t = 0.005 it is 1 * 0.025/0.03, about 0.83.
        const double envelope = std::min(1.0, t / 0.005) * std::min(1.0, (seconds - t) / 0.03);
        mix.add(first + i, level * envelope * wave, pan);
    }
}

// Noise through a resonant band-pass whose centre moves from one frequency
// to another; the level follows a rise and an exponential fall.
void hiss(Mix& mix, double start, double seconds, double level, double fromHz, double toHz, double pan,
          double resonance = 0.3, double decay = 0.0, uint32_t seed = 7)
{
    Noise noise(seed);
    const std::size_t first = frameAt(start);
    const std::size_t count = frameAt(seconds);
    double low = 0.0;
    double band = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double u = t / seconds;
        // The band's centre moves exponentially, like glide's pitch.
        const double centre = fromHz * std::pow(toHz / fromHz, u);
        // Clamping the centre to RATE/6 = 7350 Hz caps f at 2 * sin(pi/6) = 1. Sweeps toward 9000
        // Hz therefore stop at 7350 Hz.
        const double f = 2.0 * std::sin(M_PI * std::min(centre, RATE / 6.0) / RATE);
        low += f * band;
        // This is a state-variable filter. A smaller `resonance` damps the band less and sharpens
        // its peak, and only the band output is used.
        const double high = noise.next() - low - resonance * band;
        band += f * high;
        // With decay > 0, a 3 ms attack is followed by an e^(-t*decay) fall; at decay 60, 0.05 s
        // in, the level is e^-3, about 5%. With decay 0 the level is a half-sine hump that is zero
        // at both ends.
        const double envelope = decay > 0.0 ? std::min(1.0, t / 0.003) * std::exp(-t * decay)
                                            : std::sin(M_PI * u);
        mix.add(first + i, level * envelope * band, pan);
    }
}

// A short click: a decaying noise burst.
void click(Mix& mix, double start, double level, double decay, double pan, uint32_t seed)
{
    // This is 40 ms of a tight band near 3 kHz. At decay 300 the burst is down to e^-12 by its
    // end.
    hiss(mix, start, 0.04, level, 3000.0, 2500.0, pan, 0.6, decay, seed);
}

// --- effects ------------------------------------------------------------

Clip wrongClick()
{
    Mix mix(1, 0.3);
    // Two square-ish glides overlap by 0.01 s, so the fall has no gap.
    glide(mix, 0.0, 190.0, 150.0, 0.14, 0.6, 0.0, 1);
    glide(mix, 0.13, 150.0, 120.0, 0.16, 0.6, 0.0, 1);
    return mix.finish("sounds/round_wrong.ogg", 401, 0.6f);
}

Clip clockLoop()
{
    // One second: a tick and a lower tock; the ends meet.
    Mix mix(1, 1.0, true);
    // Each click pairs with a 30 ms pure tone at the same time. The tock uses 1800 Hz against the
    // tick's 2400 Hz.
    click(mix, 0.0, 0.8, 300.0, 0.0, 11);
    glide(mix, 0.0, 2400.0, 2400.0, 0.03, 0.3, 0.0);
    click(mix, 0.5, 0.7, 300.0, 0.0, 12);
    glide(mix, 0.5, 1800.0, 1800.0, 0.03, 0.3, 0.0);
    return mix.finish("sounds/round_clock_loop.ogg", 402, 0.5f);
}

Clip clockExpire()
{
    Mix mix(1, 1.2);
    // Four strikes at 0, 0.14, 0.28 and 0.42 s are followed by a lower bell at 0.56 s. That last
    // bell ends at 1.16 s, inside the 1.2 s buffer.
    for (int i = 0; i < 4; ++i)
        bell(mix, i * 0.14, midiHz(88), 0.5, 0.5, 0.0, 2.0, 1.5);
    bell(mix, 0.56, midiHz(81), 0.6, 0.6, 0.0, 2.0, 1.5);
    return mix.finish("sounds/round_clock_expire.ogg", 403, 0.7f);
}

Clip loseHint()
{
    Mix mix(1, 0.4);
    glide(mix, 0.0, 900.0, 500.0, 0.18, 0.5, 0.0);
    glide(mix, 0.16, 600.0, 330.0, 0.22, 0.45, 0.0);
    return mix.finish("sounds/round_lose_hint.ogg", 404, 0.5f);
}

Clip itemOneToNine()
{
    Mix mix(2, 0.5);
    pluck(mix, 0.0, midiHz(84), 0.45, 0.6, -0.2);
    pluck(mix, 0.07, midiHz(88), 0.43, 0.6, 0.2);
    return mix.finish("sounds/round_item_1_9.ogg", 405, 0.6f);
}

Clip itemTenToFourteen()
{
    Mix mix(2, 0.6);
    pluck(mix, 0.0, midiHz(88), 0.5, 0.6, -0.3);
    pluck(mix, 0.06, midiHz(91), 0.5, 0.6, 0.0);
    bell(mix, 0.12, midiHz(96), 0.45, 0.35, 0.3, 3.0, 1.0);
    return mix.finish("sounds/round_item_10_14.ogg", 406, 0.65f);
}

Clip itemFifteen()
{
    Mix mix(2, 1.0);
    const int notes[5] = {72, 76, 79, 84, 88};
    for (int i = 0; i < 5; ++i)
        pluck(mix, i * 0.07, midiHz(notes[i]), 0.9 - i * 0.07, 0.55, -0.4 + 0.2 * i);
    bell(mix, 0.35, midiHz(96), 0.6, 0.3, 0.0, 3.0, 1.0);
    return mix.finish("sounds/round_item_15.ogg", 407, 0.7f);
}

Clip itemGlide()
{
    Mix mix(2, 0.45);
    hiss(mix, 0.0, 0.45, 0.6, 500.0, 4000.0, -0.3, 0.25);
    hiss(mix, 0.05, 0.4, 0.4, 700.0, 5000.0, 0.3, 0.25, 0.0, 21);
    return mix.finish("sounds/round_item_glide.ogg", 408, 0.45f);
}

Clip itemAccepted()
{
    Mix mix(1, 0.2);
    glide(mix, 0.0, 500.0, 900.0, 0.08, 0.6, 0.0);
    click(mix, 0.0, 0.3, 200.0, 0.0, 31);
    return mix.finish("sounds/round_item_accepted.ogg", 409, 0.55f);
}

Clip itemCash()
{
    // The drawer's clunk, then the register's bell.
    Mix mix(2, 0.8);
    hiss(mix, 0.0, 0.08, 0.8, 900.0, 600.0, 0.0, 0.5, 60.0, 41);
    click(mix, 0.05, 0.6, 150.0, -0.2, 42);
    bell(mix, 0.09, midiHz(91), 0.7, 0.6, 0.2, 2.76, 2.0);
    bell(mix, 0.09, midiHz(98), 0.5, 0.3, 0.2, 2.76, 1.5);
    return mix.finish("sounds/round_item_cash.ogg", 410, 0.65f);
}

Clip customerAppears()
{
    // The shop door's bell: ding-dong.
    Mix mix(2, 0.9);
    bell(mix, 0.0, midiHz(84), 0.6, 0.6, -0.2, 2.0, 1.2);
    bell(mix, 0.22, midiHz(79), 0.65, 0.6, 0.2, 2.0, 1.2);
    return mix.finish("sounds/round_customer.ogg", 411, 0.55f);
}

Clip burst(const char* path, int serial, int sparkles, double seconds, int top)
{
    Mix mix(2, seconds);
    for (int i = 0; i < sparkles; ++i) {
        // Stepping by 5 modulo 13 gives 0, 5, 10, 2, 7, 12, 4, 9, 1, 6, 11, 3 above top - 12.
        // Since 5 and 13 share no factor, none of up to 12 sparkles repeats a note.
        const int note = top - 12 + (i * 5) % 13;
        // max(1, ...) avoids dividing by zero for a single sparkle. For the gold burst, the last
        // bell starts at 11 * 0.045 = 0.495 s and ends at 0.845 s, within 1.1 s.
        bell(mix, i * 0.045, midiHz(note), 0.35, 0.35, -0.6 + 1.2 * i / std::max(1, sparkles - 1), 3.5, 1.0);
    }
    // The hiss covers the first 60% of the clip. Its 9000 Hz end is clamped to 7350 Hz by hiss.
    hiss(mix, 0.0, seconds * 0.6, 0.25, 3000.0, 9000.0, 0.0, 0.2);
    return mix.finish(path, serial, 0.7f);
}

Clip getHint()
{
    Mix mix(2, 0.7);
    const int notes[4] = {79, 83, 86, 91};
    for (int i = 0; i < 4; ++i)
        bell(mix, i * 0.06, midiHz(notes[i]), 0.45, 0.45, -0.3 + 0.2 * i, 2.0, 1.0);
    return mix.finish("sounds/round_get_hint.ogg", 415, 0.6f);
}

Clip buttonHint()
{
    Mix mix(2, 0.6);
    bell(mix, 0.0, midiHz(93), 0.55, 0.6, 0.0, 1.5, 0.8);
    hiss(mix, 0.0, 0.4, 0.15, 4000.0, 8000.0, 0.0, 0.2);
    return mix.finish("sounds/round_button_hint.ogg", 416, 0.55f);
}

Clip thermometer()
{
    Mix mix(1, 0.5);
    // The vibrato wobbles the rising tone 2% at 9 Hz. The pluck at 0.3 s lands just before the
    // glide ends at 0.35 s.
    glide(mix, 0.0, 400.0, 1400.0, 0.35, 0.6, 0.0, 0, 9.0, 0.02);
    pluck(mix, 0.3, midiHz(91), 0.2, 0.4, 0.0);
    return mix.finish("sounds/round_thermometer.ogg", 417, 0.6f);
}

Clip camera()
{
    // The shutter, then the flash's whine.
    Mix mix(2, 0.7);
    click(mix, 0.0, 0.9, 250.0, 0.0, 51);
    click(mix, 0.05, 0.7, 250.0, 0.0, 52);
    glide(mix, 0.06, 2000.0, 6000.0, 0.5, 0.12, 0.0);
    hiss(mix, 0.05, 0.3, 0.4, 6000.0, 3000.0, 0.0, 0.3, 12.0, 53);
    return mix.finish("sounds/round_camera.ogg", 418, 0.7f);
}

Clip canOfSnakes()
{
    // The lid's pop, then a spring's boing.
    Mix mix(2, 0.9);
    hiss(mix, 0.0, 0.06, 0.8, 1500.0, 800.0, 0.0, 0.5, 60.0, 61);
    glide(mix, 0.04, 180.0, 420.0, 0.8, 0.6, 0.0, 1, 14.0, 0.08);
    return mix.finish("sounds/round_can.ogg", 419, 0.7f);
}

Clip instantPhoto()
{
    // The camera's motor pushes the photo out.
    Mix mix(1, 0.9);
    click(mix, 0.0, 0.8, 250.0, 0.0, 71);
    glide(mix, 0.05, 140.0, 150.0, 0.7, 0.3, 0.0, 1, 30.0, 0.05);
    hiss(mix, 0.05, 0.7, 0.3, 1200.0, 1400.0, 0.0, 0.4);
    click(mix, 0.78, 0.6, 250.0, 0.0, 72);
    return mix.finish("sounds/round_photo.ogg", 420, 0.6f);
}

// A fanfare: plucked and rung arpeggios over a last chord.
Clip fanfare(const char* path, int serial, const std::vector<int>& notes, double step, double hold)
{
    // The buffer holds every arpeggio step plus the hold. For the trophy that is 4 * 0.12 + 0.9 =
    // 1.38 s, and each pluck rings until the buffer ends.
    const double seconds = notes.size() * step + hold;
    Mix mix(2, seconds);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Pan spreads from -0.4 toward 0.4, and the last note stays short of 0.4 because i /
        // notes.size() is below 1.
        pluck(mix, i * step, midiHz(notes[i]), seconds - i * step, 0.5, -0.4 + 0.8 * i / notes.size());
        bell(mix, i * step, midiHz(notes[i] + 12), std::min(0.6, seconds - i * step), 0.2, 0.0, 2.0, 0.8);
    }
    const double last = notes.size() * step;
    // The closing chord sits 12, 8 and 5 semitones under the top note. For {67, 72, 76, 79} that
    // is 67, 71 and 74, held exactly to the buffer's end.
    for (int n : {notes.back() - 12, notes.back() - 8, notes.back() - 5})
        pluck(mix, last, midiHz(n), hold, 0.35, 0.0, 0.998);
    return mix.finish(path, serial, 0.75f);
}

Clip levelFail()
{
    // Two sad steps down and a last sigh.
    Mix mix(2, 1.6);
    // Each of the first two steps bends down one semitone. The last falls five semitones with
    // wider vibrato.
    glide(mix, 0.0, midiHz(67), midiHz(66), 0.35, 0.5, -0.2, 1, 5.0, 0.01);
    glide(mix, 0.38, midiHz(65), midiHz(64), 0.35, 0.5, 0.0, 1, 5.0, 0.01);
    glide(mix, 0.76, midiHz(63), midiHz(58), 0.8, 0.5, 0.2, 1, 5.0, 0.02);
    return mix.finish("sounds/round_fail.ogg", 424, 0.65f);
}

// The bonus rounds' pick-up (a rising pop) and put-down (a soft knock).
Clip pickUp()
{
    Mix mix(1, 0.2);
    glide(mix, 0.0, 350.0, 900.0, 0.12, 0.6, 0.0);
    click(mix, 0.0, 0.25, 300.0, 0.0, 81);
    return mix.finish("sounds/round_bonus_pickup.ogg", 425, 0.5f);
}

Clip putDown()
{
    Mix mix(1, 0.25);
    hiss(mix, 0.0, 0.12, 0.9, 500.0, 300.0, 0.0, 0.6, 45.0, 82);
    glide(mix, 0.0, 220.0, 160.0, 0.15, 0.5, 0.0);
    return mix.finish("sounds/round_bonus_putdown.ogg", 426, 0.5f);
}

// --- music -----------------------------------------------------------------

// A stinger: a four-note motif of the location, then its chord.
Clip stinger(int location)
{
    static const int motifs[12][4] = {{0, 4, 7, 12}, {0, 2, 4, 7},  {7, 4, 0, 12}, {0, 7, 5, 4},
                                      {0, 3, 7, 10}, {4, 2, 0, 7},  {0, 4, 9, 7},  {12, 7, 4, 0},
                                      {0, 5, 9, 12}, {0, 3, 5, 10}, {7, 9, 11, 12}, {0, 4, 2, 9}};
    // The root moves by 5 semitones per location and drops an octave above 6. Location 1 gives 65,
    // location 2 gives 60 + 10 - 12 = 58, and location 3 gives 63, so roots span 55 to 66.
    const int root = 60 + (location * 5) % 12 - (((location * 5) % 12) > 6 ? 12 : 0);
    // Locations 1 to 12 pick rows 0 to 11. The location must be at least 1, since in C++ (0 - 1) %
    // 12 is -1.
    const int* motif = motifs[(location - 1) % 12];
    // A motif with a 3-semitone step in its second or third place gets a minor chord (third 3),
    // otherwise a major one (third 4).
    const bool minor = motif[1] == 3 || motif[2] == 3;
    Mix mix(2, 3.2);
    const double step = 0.18;
    for (int i = 0; i < 4; ++i) {
        pluck(mix, i * step, midiHz(root + 12 + motif[i]), 1.2, 0.5, -0.3 + 0.2 * i);
        bell(mix, i * step, midiHz(root + 24 + motif[i]), 0.5, 0.15, 0.2, 2.0, 0.8);
    }
    // The chord starts at 4 * 0.18 + 0.1 = 0.82 s. Its plucks last 3.2 - 0.82 = 2.38 s, exactly to
    // the buffer's end.
    const double chordAt = 4 * step + 0.1;
    const int third = minor ? 3 : 4;
    for (int n : {root - 12, root, root + third, root + 7, root + 12})
        pluck(mix, chordAt, midiHz(n), 3.2 - chordAt, 0.35, (n % 5 - 2) * 0.2, 0.998);
    bell(mix, chordAt, midiHz(root + 24), 1.5, 0.2, 0.0, 2.0, 1.0);
    // Serials run 431 to 442 for locations 1 to 12.
    return mix.finish("music/round_stinger_" + std::to_string(location) + ".ogg", 430 + location, 0.7f, 0.3f);
}

// A loop of 8 bars of 4 beats over a chord progression: bass on the beats,
// the chord plucked on the off-beats and a melody picked from the chord.
Clip loop(const std::string& path, int serial, double bpm, const int (&chords)[8][3], const int (&melody)[8][8],
          bool busy)
{
    // At 112 bpm a beat is about 0.536 s and a bar about 2.14 s, so the 8-bar loop runs about 17.1
    // s. Tails past its end wrap onto bar 1.
    const double beat = 60.0 / bpm;
    const double bar = 4.0 * beat;
    Mix mix(2, 8.0 * bar, true);
    for (int b = 0; b < 8; ++b) {
        const double start = b * bar;
        const int* chord = chords[b];
        for (int k = 0; k < 4; ++k) {
            // The bass sits two octaves under the chord's first note and moves up a fifth on the
            // second and fourth beats.
            const int bass = chord[0] - 24 + (k % 2 ? 7 : 0);
            pluck(mix, start + k * beat, midiHz(bass), beat * 1.2, 0.6, 0.0, 0.994);
            for (int n = 0; n < 3; ++n)
                pluck(mix, start + (k + 0.5) * beat, midiHz(chord[n]), beat * 0.45, 0.16, -0.5 + 0.5 * n, 0.99);
        }
        for (int e = 0; e < 8; ++e) {
            const int step = melody[b][e];
            if (step < 0)
                continue;
            // A melody step picks a chord tone (step % 3) raised by 1 + step / 3 octaves. Step 0
            // gives chord[0] + 12, and step 5 gives chord[2] + 24; a negative step is a rest.
            const int note = chord[step % 3] + 12 * (1 + step / 3);
            pluck(mix, start + e * beat * 0.5, midiHz(note), beat * (busy ? 0.6 : 1.0), 0.32, 0.3);
            // In the calm loop, a faint bell an octave up doubles the melody on eighths 0 and 4,
            // the first and third beats.
            if (!busy && e % 4 == 0)
                bell(mix, start + e * beat * 0.5, midiHz(note + 12), beat * 0.8, 0.05, -0.3, 2.0, 0.6);
        }
        if (busy) {
            // Every eighth gets a click, louder on the beat (0.15 against 0.08). Seeds 90 to 97
            // follow the eighth's position, so every bar repeats the same clicks.
            for (int e = 0; e < 8; ++e)
                click(mix, start + e * beat * 0.5, e % 2 ? 0.08 : 0.15, 400.0, 0.4, 90 + e);
        }
    }
    // Being a looping Mix, it is normalised but not faded.
    return mix.finish(path, serial, 0.7f, 0.3f);
}

Clip gameLoop()
{
    // F, Dm, Bb, C, F, Dm, Gm, C at a stroll.
    static const int chords[8][3] = {{65, 69, 72}, {62, 65, 69}, {58, 62, 65}, {60, 64, 67},
                                     {65, 69, 72}, {62, 65, 69}, {55, 58, 62}, {60, 64, 67}};
    static const int melody[8][8] = {{2, -1, 1, 2, 3, -1, 2, -1}, {1, -1, 0, 1, 2, -1, -1, -1},
                                     {2, -1, 3, 4, 3, -1, 2, 1},  {0, -1, 1, -1, 2, -1, -1, -1},
                                     {2, -1, 1, 2, 3, -1, 4, -1}, {3, -1, 2, 1, 2, -1, -1, -1},
                                     {1, -1, 2, 3, 2, 1, 0, -1},  {1, -1, 0, -1, 0, -1, -1, -1}};
    // This is the calm variant: no clicks, full-beat melody notes, and bells on the beats.
    return loop("music/round_game_loop.ogg", 450, 112.0, chords, melody, false);
}

Clip blitzLoop()
{
    // Am, F, C, G twice, hurried.
    static const int chords[8][3] = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62},
                                      {57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};
    static const int melody[8][8] = {{0, 1, 2, 1, 3, 2, 1, 0}, {2, 1, 0, 1, 2, 3, 2, 1},
                                     {3, 2, 1, 2, 3, 4, 3, 2}, {1, 2, 3, 2, 1, 0, 1, 2},
                                     {0, 1, 2, 3, 4, 3, 2, 1}, {2, 3, 2, 1, 0, 1, 2, 3},
                                     {4, 3, 2, 3, 4, 5, 4, 3}, {2, 1, 0, 1, 2, -1, 1, -1}};
    // At 150 bpm each bar is 1.6 s, with the busy variant's shorter notes and clicks.
    return loop("music/round_blitz_loop.ogg", 451, 150.0, chords, melody, true);
}

} // namespace

// Clips are returned in a fixed order, each with a distinct serial: 401 to 426 for effects, 431 to
// 442 for stingers, and 450 and 451 for the loops.
std::vector<Clip> make()
{
    std::vector<Clip> clips;
    clips.push_back(wrongClick());
    clips.push_back(clockLoop());
    clips.push_back(clockExpire());
    clips.push_back(loseHint());
    clips.push_back(itemOneToNine());
    clips.push_back(itemTenToFourteen());
    clips.push_back(itemFifteen());
    clips.push_back(itemGlide());
    clips.push_back(itemAccepted());
    clips.push_back(itemCash());
    clips.push_back(customerAppears());
    clips.push_back(burst("sounds/round_gold_burst.ogg", 412, 12, 1.1, 96));
    clips.push_back(burst("sounds/round_silver_burst.ogg", 413, 8, 0.8, 91));
    clips.push_back(burst("sounds/round_plain_burst.ogg", 414, 4, 0.5, 88));
    clips.push_back(getHint());
    clips.push_back(buttonHint());
    clips.push_back(thermometer());
    clips.push_back(camera());
    clips.push_back(canOfSnakes());
    clips.push_back(instantPhoto());
    clips.push_back(fanfare("sounds/round_trophy.ogg", 421, {67, 72, 76, 79}, 0.12, 0.9));
    clips.push_back(fanfare("sounds/round_complete_15.ogg", 422, {60, 64, 67, 72, 76, 79, 84}, 0.11, 1.4));
    clips.push_back(fanfare("sounds/round_complete_10.ogg", 423, {60, 65, 69, 72}, 0.16, 1.1));
    clips.push_back(levelFail());
    clips.push_back(pickUp());
    clips.push_back(putDown());
    // One stinger is made for each location from 1 to 12, matching the 12 motif rows.
    for (int location = 1; location <= 12; ++location)
        clips.push_back(stinger(location));
    clips.push_back(gameLoop());
    clips.push_back(blitzLoop());
    return clips;
}

} // namespace RoundSounds
