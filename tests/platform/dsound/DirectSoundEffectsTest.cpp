// The standard buffer effects change a test signal as their parameters
// say: one row per effect and parameter set, with the property measured.
#include "tests/platform/dsound/DsFixture.h"

#include <functional>

using namespace DsTest;

namespace {

// DSBCAPS_CTRLFX is needed for SetFX; no frequency control is requested.
constexpr DWORD kFxControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFX | DSBCAPS_GETCURRENTPOSITION2;

// Plays `input` through one effect of `effectClass` with `parameters` set
// through `iid`, returning the stereo output of `frames` frames.
template <class Parameters>
std::vector<int16_t> PlayThrough(const GUID& effectClass, const IID& iid, const Parameters& parameters,
                         const std::vector<int16_t>& input, int frames)
{
    ManualDevice ds;
    IDirectSoundBuffer* buffer = ds.Buffer(input, kFxControls);
    IDirectSoundBuffer8* buffer8 = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundBuffer8, (void**)&buffer8), DS_OK);
    DSEFFECTDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.guidDSFXClass = effectClass;
    // Starts at 99 so the check proves SetFX wrote DSFXR_PRESENT for the one effect.
    DWORD result = 99;
    EXPECT_EQ(buffer8->SetFX(1, &desc, &result), DS_OK);
    EXPECT_EQ(result, DSFXR_PRESENT);
    IDirectSoundFX<Parameters>* effect = nullptr;
    // Index 0 with GUID_All_Objects is the first and only effect in the chain.
    EXPECT_EQ(buffer8->GetObjectInPath(GUID_All_Objects, 0, iid, (void**)&effect), DS_OK);
    EXPECT_EQ(effect->SetAllParameters(&parameters), DS_OK);
    Parameters back{};
    effect->GetAllParameters(&back);
    // Checks that the effect keeps exactly the parameters it was given, byte for byte.
    EXPECT_EQ(memcmp(&back, &parameters, sizeof(parameters)), 0);
    buffer->Play(0, 0, 0);
    std::vector<int16_t> out = ds.Render(frames);
    effect->Release();
    buffer8->Release();
    buffer->Release();
    return out;
}

// One 30000 sample followed by silence, so a peak in the output marks where an effect repeats it.
std::vector<int16_t> Impulse(int frames)
{
    std::vector<int16_t> out((size_t)frames, 0);
    out[0] = 30000;
    return out;
}

// Subtracts b from a element by element, treating b as zero past its end; the result has a's
// length. It is used to remove the dry input and leave what an effect added.
std::vector<double> Minus(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out(a.size());
    for (size_t i = 0; i < a.size(); i++)
        out[i] = a[i] - (i < b.size() ? b[i] : 0.0);
    return out;
}

// Scales by 32768, so 30000 becomes about 0.9155, for subtraction from a Side result.
std::vector<double> AsDouble(const std::vector<int16_t>& mono)
{
    std::vector<double> out;
    for (int16_t v : mono)
        out.push_back(v / 32768.0);
    return out;
}

// A name, a measurement that runs a whole playback, and the expected value with its EXPECT_NEAR
// tolerance.
struct Row {
    const char* name;
    std::function<double()> measure;
    double expected;
    double tolerance;
};

TEST(DirectSoundEffects, EachEffectChangesATestSignalAsItsParametersSay)
{
    const std::vector<int16_t> tone = Tone(1000, 0.5, kRate / 2);
    const std::vector<Row> rows = {
        {"echo: left repeat after the left delay (ms)",
         [] {
             // Fields are wet/dry mix, feedback, left delay, right delay and pan delay. At 100%
             // wet the impulse itself is gone, so the loudest left frame is the 100 ms repeat;
             // frames times 1000 / kRate converts it to ms.
             auto out = PlayThrough(GUID_DSFX_STANDARD_ECHO, IID_IDirectSoundFXEcho8, DSFXEcho{100, 0, 100, 250, 0},
                            Impulse(kRate), kRate / 2);
             return PeakFrame(Side(out, 0)) * 1000.0 / kRate;
         },
         100.0, 0.05},
        {"echo: right repeat after the right delay (ms)",
         [] {
             auto out = PlayThrough(GUID_DSFX_STANDARD_ECHO, IID_IDirectSoundFXEcho8, DSFXEcho{100, 0, 100, 250, 0},
                            Impulse(kRate), kRate / 2);
             return PeakFrame(Side(out, 1)) * 1000.0 / kRate;
         },
         250.0, 0.05},
        {"echo: second repeat at the feedback's level",
         [] {
             // With 100 ms delays and 50% feedback, frames 4410 and 8820 hold the first and second
             // repeats at 44100 frames per second. Their ratio is the feedback as a fraction.
             auto out = PlayThrough(GUID_DSFX_STANDARD_ECHO, IID_IDirectSoundFXEcho8, DSFXEcho{100, 50, 100, 100, 0},
                            Impulse(kRate), kRate / 2);
             const std::vector<double> left = Side(out, 0);
             return left[2 * 4410] / left[4410];
         },
         0.5, 0.01},
        {"chorus without sweep: the wet copy after the delay (ms)",
         [] {
             // Chorus fields are wet/dry, depth, feedback, frequency, waveform, delay and phase. A
             // depth and frequency of 0 hold the delay at 10 ms, so a fully wet impulse peaks at
             // 10 ms.
             auto out = PlayThrough(GUID_DSFX_STANDARD_CHORUS, IID_IDirectSoundFXChorus8,
                            DSFXChorus{100, 0, 0, 0, 1, 10, 2}, Impulse(kRate / 4), kRate / 8);
             return PeakFrame(Side(out, 0)) * 1000.0 / kRate;
         },
         10.0, 0.05},
        {"flanger without sweep: the wet copy after the delay (ms)",
         [] {
             auto out = PlayThrough(GUID_DSFX_STANDARD_FLANGER, IID_IDirectSoundFXFlanger8,
                            DSFXFlanger{100, 0, 0, 0, 1, 3, 2}, Impulse(kRate / 4), kRate / 8);
             return PeakFrame(Side(out, 0)) * 1000.0 / kRate;
         },
         3.0, 0.05},
        {"chorus: a half wet mix against the delayed copy cancels a tone at 1/(2 delay)",
         [] {
             // 10 ms delay: 50 Hz is half a period late and cancels.
             auto out = PlayThrough(GUID_DSFX_STANDARD_CHORUS, IID_IDirectSoundFXChorus8,
                            DSFXChorus{50, 0, 0, 0, 1, 10, 2}, Tone(50, 0.5, kRate), kRate);
             // 0.3536 is 0.5 / √2, the RMS of the 0.5 tone, so the result is the level left as a
             // fraction of the input.
             return Rms(Side(out, 0, kRate / 2)) / 0.3536;
         },
         0.0, 0.02},
        {"parametric EQ: gain at the centre frequency (dB)",
         [&tone] {
             // Fields are centre (Hz), bandwidth (semitones) and gain (dB). Amplitude at 1000 Hz
             // divided by the 0.1 input, in dB, is the band's gain.
             auto out = PlayThrough(GUID_DSFX_STANDARD_PARAMEQ, IID_IDirectSoundFXParamEq8, DSFXParamEq{1000, 12, 12},
                            Tone(1000, 0.1, kRate / 2), kRate / 2);
             return 20 * std::log10(Amplitude(Side(out, 0, kRate / 4), 1000) / 0.1);
         },
         12.0, 0.3},
        {"parametric EQ: a cut at the centre frequency (dB)",
         [] {
             auto out = PlayThrough(GUID_DSFX_STANDARD_PARAMEQ, IID_IDirectSoundFXParamEq8, DSFXParamEq{1000, 12, -15},
                            Tone(1000, 0.5, kRate / 2), kRate / 2);
             return 20 * std::log10(Amplitude(Side(out, 0, kRate / 4), 1000) / 0.5);
         },
         -15.0, 0.3},
        {"parametric EQ: two octaves away the band leaves the tone (dB)",
         [] {
             // A 6-semitone band at 4000 Hz is two octaves above the 1000 Hz tone, so the tone
             // comes through at about 0 dB.
             auto out = PlayThrough(GUID_DSFX_STANDARD_PARAMEQ, IID_IDirectSoundFXParamEq8, DSFXParamEq{4000, 6, 12},
                            Tone(1000, 0.1, kRate / 2), kRate / 2);
             return 20 * std::log10(Amplitude(Side(out, 0, kRate / 4), 1000) / 0.1);
         },
         0.0, 0.5},
        {"compressor: steady level above the threshold (dB)",
         [&tone] {
             // -6 dB in, threshold -20, ratio 4: -20 + 14 / 4 = -16.5 dB.
             auto out = PlayThrough(GUID_DSFX_STANDARD_COMPRESSOR, IID_IDirectSoundFXCompressor8,
                            DSFXCompressor{0, 0.01f, 50, -20, 4, 0}, tone, kRate / 2);
             return 20 * std::log10(Peak(Side(out, 0, kRate / 4)));
         },
         -16.5, 0.5},
        {"compressor: below the threshold only the gain acts (dB)",
         [] {
             // Fields are gain, attack, release, threshold, ratio and predelay. A 0.05 tone is
             // about -26 dB, under the -20 dB threshold, so only the 6 dB gain changes it.
             auto out = PlayThrough(GUID_DSFX_STANDARD_COMPRESSOR, IID_IDirectSoundFXCompressor8,
                            DSFXCompressor{6, 0.01f, 50, -20, 4, 0}, Tone(1000, 0.05, kRate / 2), kRate / 2);
             return 20 * std::log10(Peak(Side(out, 0, kRate / 4)) / 0.05);
         },
         6.0, 0.2},
        {"distortion: output level follows the gain (dB between -6 and -18)",
         [&tone] {
             // Fields are gain, edge, post-EQ centre, post-EQ bandwidth and pre-lowpass cutoff.
             // Gains of -6 and -18 dB differ by 12 dB, which the RMS ratio should show.
             auto loud = PlayThrough(GUID_DSFX_STANDARD_DISTORTION, IID_IDirectSoundFXDistortion8,
                             DSFXDistortion{-6, 50, 1000, 4000, 8000}, tone, kRate / 2);
             auto quiet = PlayThrough(GUID_DSFX_STANDARD_DISTORTION, IID_IDirectSoundFXDistortion8,
                              DSFXDistortion{-18, 50, 1000, 4000, 8000}, tone, kRate / 2);
             return 20 * std::log10(Rms(Side(loud, 0, kRate / 4)) / Rms(Side(quiet, 0, kRate / 4)));
         },
         12.0, 0.1},
        {"distortion: a hard edge adds the third harmonic (ratio to the fundamental)",
         [] {
             auto out = PlayThrough(GUID_DSFX_STANDARD_DISTORTION, IID_IDirectSoundFXDistortion8,
                            DSFXDistortion{0, 100, 2000, 8000, 8000}, Tone(1000, 0.9, kRate / 2), kRate / 2);
             const std::vector<double> left = Side(out, 0, kRate / 4);
             // The ratio is turned into 1 or 0, and the zero tolerance makes the row pass only
             // when the third harmonic exceeds 10% of the fundamental.
             return Amplitude(left, 3000) / Amplitude(left, 1000) > 0.1 ? 1.0 : 0.0;
         },
         1.0, 0.0},
        {"gargle: level at a quarter, a half and a whole period of 20 Hz (triangle)",
         [] {
             // Fields are rate (Hz) and wave shape; 0 is a triangle here. A 20 Hz period is 2205
             // frames at 44100 Hz, so the triangle on the 0.5 input reads 0.25 at frame 551, 0.5
             // at frame 1102 and 0 at frame 2205.
             auto out = PlayThrough(GUID_DSFX_STANDARD_GARGLE, IID_IDirectSoundFXGargle8, DSFXGargle{20, 0},
                            std::vector<int16_t>(kRate / 4, 16384), kRate / 8);
             const std::vector<double> left = Side(out, 0);
             return std::fabs(left[551] - 0.25) + std::fabs(left[1102] - 0.5) + std::fabs(left[2205]);
         },
         0.0, 0.01},
        {"gargle: a square wave at 10 Hz is full for half a period, then off",
         [] {
             auto out = PlayThrough(GUID_DSFX_STANDARD_GARGLE, IID_IDirectSoundFXGargle8, DSFXGargle{10, 1},
                            std::vector<int16_t>(kRate / 4, 16384), kRate / 5);
             const std::vector<double> left = Side(out, 0);
             // A 10 Hz period is 4410 frames: frames 100 and 2000 lie in the full first half, and
             // frames 2300 and 4300 lie in the silent second half.
             return std::fabs(left[100] - 0.5) + std::fabs(left[2000] - 0.5) + std::fabs(left[2300])
                 + std::fabs(left[4300]);
         },
         0.0, 0.01},
        {"I3DL2 reverb: decay time 0.5 s (measured seconds)",
         [] {
             // Fields in order: room, room HF, room rolloff, decay time, decay HF ratio,
             // reflections, reflections delay, reverb, reverb delay, diffusion, density, HF
             // reference. Reflections at -10000 silence the early part. Subtracting the dry
             // impulse leaves only the tail for ReverbTime.
             DSFXI3DL2Reverb p{-1000, 0, 0, 0.5f, 1.0f, -10000, 0, 0, 0.01f, 100, 100, 5000};
             auto input = Impulse(kRate * 2);
             auto out = PlayThrough(GUID_DSFX_STANDARD_I3DL2REVERB, IID_IDirectSoundFXI3DL2Reverb8, p, input, kRate * 2);
             return ReverbTime(Minus(Side(out, 0), AsDouble(input)));
         },
         0.5, 0.1},
        {"I3DL2 reverb: decay time 2 s (measured seconds)",
         [] {
             DSFXI3DL2Reverb p{-1000, 0, 0, 2.0f, 1.0f, -10000, 0, 0, 0.01f, 100, 100, 5000};
             auto input = Impulse(kRate * 3);
             auto out = PlayThrough(GUID_DSFX_STANDARD_I3DL2REVERB, IID_IDirectSoundFXI3DL2Reverb8, p, input, kRate * 3);
             return ReverbTime(Minus(Side(out, 0), AsDouble(input)));
         },
         2.0, 0.4},
        {"I3DL2 reverb: the late reverb starts after the reflections and reverb delays (ms)",
         [] {
             // Reflections delay 20 ms plus reverb delay 30 ms put the first late-reverb sample at
             // 50 ms. The scan returns the first wet sample above 1e-4, or -1, which fails the
             // row.
             DSFXI3DL2Reverb p{0, 0, 0, 1.0f, 1.0f, -10000, 0.02f, 0, 0.03f, 0, 100, 5000};
             auto input = Impulse(kRate / 2);
             auto out = PlayThrough(GUID_DSFX_STANDARD_I3DL2REVERB, IID_IDirectSoundFXI3DL2Reverb8, p, input, kRate / 2);
             const std::vector<double> wet = Minus(Side(out, 0), AsDouble(input));
             for (size_t i = 0; i < wet.size(); i++)
                 if (std::fabs(wet[i]) > 1e-4)
                     return i * 1000.0 / kRate;
             return -1.0;
         },
         50.0, 2.0},
        {"Waves reverb: reverb time 1000 ms (measured seconds)",
         [] {
             auto input = Impulse(kRate * 2);
             // Fields are input gain, reverb mix (dB), reverb time (ms) and high-frequency time
             // ratio.
             auto out = PlayThrough(GUID_DSFX_WAVES_REVERB, IID_IDirectSoundFXWavesReverb8,
                            DSFXWavesReverb{0, 0, 1000, 0.999f}, input, kRate * 2);
             return ReverbTime(Minus(Side(out, 0), AsDouble(input)));
         },
         1.0, 0.2},
        {"Waves reverb: reverb mix -96 dB leaves the dry signal",
         [&tone] {
             // At a -96 dB mix the wet part is too small to matter, so removing the dry tone
             // leaves almost nothing. Minus keeps only the output's kRate/4 frames.
             auto out = PlayThrough(GUID_DSFX_WAVES_REVERB, IID_IDirectSoundFXWavesReverb8,
                            DSFXWavesReverb{0, -96, 1000, 0.5f}, tone, kRate / 4);
             return Peak(Minus(Side(out, 0), AsDouble(tone)));
         },
         0.0, 0.001},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(row.measure(), row.expected, row.tolerance) << row.name;
}

TEST(DirectSoundEffects, ParametersOutsideTheirRangesAreRefused)
{
    ManualDevice ds;
    IDirectSoundBuffer* buffer = ds.Buffer(std::vector<int16_t>(256, 0), kFxControls);
    IDirectSoundBuffer8* buffer8 = nullptr;
    buffer->QueryInterface(IID_IDirectSoundBuffer8, (void**)&buffer8);
    DSEFFECTDESC desc[2] = {};
    desc[0].dwSize = desc[1].dwSize = sizeof(DSEFFECTDESC);
    desc[0].guidDSFXClass = GUID_DSFX_STANDARD_ECHO;
    desc[1].guidDSFXClass = GUID_DSFX_STANDARD_PARAMEQ;
    // The result array may be null when only the chain is set up.
    ASSERT_EQ(buffer8->SetFX(2, desc, nullptr), DS_OK);
    IDirectSoundFXEcho8* echo = nullptr;
    IDirectSoundFXParamEq8* eq = nullptr;
    ASSERT_EQ(buffer8->GetObjectInPath(GUID_DSFX_STANDARD_ECHO, 0, IID_IDirectSoundFXEcho8, (void**)&echo), DS_OK);
    // An effect can be found by its class GUID, or by its place in the chain with
    // GUID_All_Objects. Index 2 lies past the two effects.
    ASSERT_EQ(buffer8->GetObjectInPath(GUID_All_Objects, 1, IID_IDirectSoundFXParamEq8, (void**)&eq), DS_OK);
    IDirectSoundFXParamEq8* missing = nullptr;
    EXPECT_EQ(buffer8->GetObjectInPath(GUID_All_Objects, 2, IID_IDirectSoundFXParamEq8, (void**)&missing),
              DSERR_INVALIDPARAM);
    DSFXEcho defaults{};
    echo->GetAllParameters(&defaults);
    EXPECT_EQ(defaults.fLeftDelay, 500.0f);
    // In order: wet/dry above 100, left delay below 1 ms, right delay above 2000 ms, and pan delay
    // other than 0 or 1.
    const DSFXEcho badEcho[] = {{101, 50, 500, 500, 0}, {50, 50, 0.5f, 500, 0}, {50, 50, 500, 2001, 0},
                                {50, 50, 500, 500, 2}};
    for (const DSFXEcho& p : badEcho)
        EXPECT_EQ(echo->SetAllParameters(&p), DSERR_INVALIDPARAM);
    // In order: centre below 80 Hz, bandwidth above 36 semitones, and gain above 15 dB.
    const DSFXParamEq badEq[] = {{79, 12, 0}, {8000, 37, 0}, {8000, 12, 15.5f}};
    for (const DSFXParamEq& p : badEq)
        EXPECT_EQ(eq->SetAllParameters(&p), DSERR_INVALIDPARAM);
    // A playing buffer keeps its chain.
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    EXPECT_EQ(buffer8->SetFX(0, nullptr, nullptr), DSERR_INVALIDCALL);
    buffer->Stop();
    // Once stopped, SetFX(0, nullptr, nullptr) removes the chain.
    EXPECT_EQ(buffer8->SetFX(0, nullptr, nullptr), DS_OK);
    echo->Release();
    eq->Release();
    buffer8->Release();
    buffer->Release();
}

}  // namespace
