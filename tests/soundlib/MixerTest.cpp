// The software mixer on the update-driven output: what reaches the mix for
// volume, pan, separation, resampling, loops, pause, stop and many channels.
#include "tests/soundlib/MixFixture.h"

#include <cstdlib>

using namespace SoundTest;

namespace {

// One steady-level case. `left` and `right` are the exact 16-bit mix values expected once the
// volume ramp has finished.
struct LevelCase {
    const char* name;
    bool stereo;
    int volume;        // -1: leave the default
    int pan;           // -2: leave the default
    float separation;
    int master;
    bool absolute;
    int left;
    int right;
};

class MixerLevels : public MixFixture, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(MixerLevels, SteadyOutputMatchesVolumePanAndSeparation)
{
    const LevelCase& c = GetParam();
    SNDX_SetPanSeparation(c.separation);
    // Frame values are 16000 on the left or mono side and -8000 on the right side of stereo
    // samples.
    SNDX_SAMPLE* sample = MakeSample16(4096, c.stereo, SNDX_LOOP_NORMAL,
                                       [](int, int side) { return side == 0 ? 16000 : -8000; });
    ASSERT_NE(sample, nullptr);
    // The sound is started paused, so volume, pan and master take effect before the first mixed
    // frame.
    const int handle = SNDX_PlaySoundEx(SNDX_FREE, sample, nullptr, true);
    ASSERT_GE(handle, 0);
    if (c.master >= 0)
        SNDX_SetSFXMasterVolume(c.master);
    if (c.volume >= 0) {
        const bool set = c.absolute ? SNDX_SetVolumeAbsolute(handle, c.volume) : SNDX_SetVolume(handle, c.volume);
        ASSERT_TRUE(set);
    }
    if (c.pan != -2) {
        ASSERT_TRUE(SNDX_SetPan(handle, c.pan));
    }
    ASSERT_TRUE(SNDX_SetPaused(handle, false));
    Mix(1024);
    // The first 128 frames ramp up from silence; after that the level holds.
    for (size_t f = 128; f < 1024; f++) {
        // For example, centre gives Scaled(16000, 180) = 16000 * 180 * 256 >> 16 = 11250 on the
        // left and Scaled(16000, 181) = 11312 on the right.
        ASSERT_EQ(capture.Left(f), c.left) << c.name << " frame " << f;
        ASSERT_EQ(capture.Right(f), c.right) << c.name << " frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixerLevels,
    ::testing::Values(
        // Pan law: centre gives targets 180/181 at full volume.
        LevelCase{"centre", false, 255, 128, 1.0f, -1, false, Scaled(16000, 180), Scaled(16000, 181)},
        LevelCase{"hard left", false, 255, 0, 1.0f, -1, false, Scaled(16000, 255), 0},
        LevelCase{"hard right", false, 255, 255, 1.0f, -1, false, 0, Scaled(16000, 255)},
        LevelCase{"half volume", false, 128, 128, 1.0f, -1, false, Scaled(16000, 90), Scaled(16000, 90)},
        LevelCase{"silent", false, 0, 128, 1.0f, -1, false, 0, 0},
        LevelCase{"volume clamped above 255", false, 999, 0, 1.0f, -1, false, Scaled(16000, 255), 0},
        // Separation 0.5 moves pan 255 to 191: P[64] = 128, P[191] = 221.
        LevelCase{"half separation", false, 255, 255, 0.5f, -1, false, Scaled(16000, 128), Scaled(16000, 221)},
        LevelCase{"no separation", false, 255, 0, 0.0f, -1, false, Scaled(16000, 180), Scaled(16000, 181)},
        LevelCase{"master volume scales", false, 255, 0, 1.0f, 128, false, Scaled(16000, 128), 0},
        LevelCase{"absolute ignores master", false, 255, 0, 1.0f, 128, true, Scaled(16000, 255), 0},
        LevelCase{"stereo pass-through", true, 255, -2, 1.0f, -1, false, Scaled(16000, 255), Scaled(-8000, 255)},
        LevelCase{"stereo quieter", true, 100, -2, 1.0f, -1, false, Scaled(16000, 100), Scaled(-8000, 100)}),
    [](const ::testing::TestParamInfo<LevelCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores, so every other
        // character becomes '_'.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return name;
    });

class Mixer : public MixFixture {
protected:
    // Hard-left pan puts the full target of 255 on the left and nothing on the right, so
    // `Scaled(value, 255)` is the expected left value.
    int PlayLeft(SNDX_SAMPLE* sample, int frequency = 44100)
    {
        const int handle = SNDX_PlaySoundEx(SNDX_FREE, sample, nullptr, true);
        EXPECT_GE(handle, 0);
        SNDX_SetPan(handle, 0);
        SNDX_SetFrequency(handle, frequency);
        SNDX_SetPaused(handle, false);
        return handle;
    }
};

TEST_F(Mixer, ResamplingInterpolatesBetweenSamples)
{
    // At half rate each sample spans two output frames: even frames hit a sample and odd frames
    // the midpoint. For example, frame 201 gives (400 + 404) / 2 = 402.
    SNDX_SAMPLE* sample = MakeSample16(8192, false, SNDX_LOOP_NORMAL, [](int i, int) { return (i * 4) % 30000; });
    PlayLeft(sample, 22050);
    Mix(1024);
    for (int f = 128; f < 1024; f++) {
        const int s0 = ((f / 2) * 4) % 30000;
        const int s1 = ((f / 2 + 1) * 4) % 30000;
        const int expected = (f % 2 == 0) ? s0 : (s0 + s1) / 2;
        ASSERT_EQ(capture.Left(f), Scaled(expected, 255)) << "frame " << f;
    }
}

TEST_F(Mixer, DoubleSpeedSkipsEverySecondSample)
{
    SNDX_SAMPLE* sample = MakeSample16(8192, false, SNDX_LOOP_NORMAL, [](int i, int) { return i * 3; });
    // At twice the rate, output frame f reads sample 2f, whose value is 6f.
    PlayLeft(sample, 88200);
    Mix(1024);
    for (int f = 128; f < 1024; f++)
        ASSERT_EQ(capture.Left(f), Scaled(f * 2 * 3, 255)) << "frame " << f;
}

TEST_F(Mixer, NormalLoopContinuesFromLoopStartAcrossBlocks)
{
    // A 100-frame sample looped as a whole, so frame f plays sample f % 100, across 3072 frames
    // and so several blocks.
    SNDX_SAMPLE* sample = MakeSample16(100, false, SNDX_LOOP_NORMAL, [](int i, int) { return i * 100; });
    PlayLeft(sample);
    Mix(3 * 1024);
    for (int f = 128; f < 3 * 1024; f++)
        ASSERT_EQ(capture.Left(f), Scaled((f % 100) * 100, 255)) << "frame " << f;
    EXPECT_TRUE(SNDX_IsPlaying(0));
}

TEST_F(Mixer, LoopPointsInsideTheSampleRepeatOnlyTheLoop)
{
    SNDX_SAMPLE* sample = MakeSample16(400, false, SNDX_LOOP_NORMAL, [](int i, int) { return i * 50; });
    // The loop covers samples 100 to 199 inclusive. The sample plays 0 to 199 once, then repeats
    // 100 to 199, so frame 250 plays 100 + 150 % 100 = 150.
    ASSERT_TRUE(SNDX_Sample_SetLoopPoints(sample, 100, 199));
    PlayLeft(sample);
    Mix(2048);
    for (int f = 128; f < 2048; f++) {
        const int index = f < 200 ? f : 100 + (f - 100) % 100;
        ASSERT_EQ(capture.Left(f), Scaled(index * 50, 255)) << "frame " << f;
    }
}

TEST_F(Mixer, BidirectionalLoopMirrorsAtBothEnds)
{
    SNDX_SAMPLE* sample = MakeSample16(100, false, SNDX_LOOP_BIDI, [](int i, int) { return i * 100; });
    PlayLeft(sample);
    Mix(1024);
    // Forward 0..99, back down from the end, forward again from the start.
    for (int f = 128; f < 1024; f++) {
        // The period is 200 frames: 0 to 99 upwards, then back down. Phase 100 maps to 100, which
        // is held at 99.
        const int phase = f % 200;
        int index = phase < 100 ? phase : 200 - phase;
        if (index > 99)
            index = 99;
        const int expected = Scaled(index * 100, 255);
        // The tolerance is one step of the ramp, since the exact turning sample may differ by one.
        ASSERT_NEAR(capture.Left(f), expected, Scaled(100, 255) + 1) << "frame " << f;
    }
    // The turn really goes back down: around frame 150 the values fall.
    EXPECT_GT(capture.Left(140), capture.Left(160));
    EXPECT_LT(capture.Left(240), capture.Left(260));
}

TEST_F(Mixer, OneShotEndsMidBlockAndLeavesTheRestUntouched)
{
    SNDX_SAMPLE* sample = MakeConstant(300, 10000, SNDX_LOOP_OFF);
    const int handle = PlayLeft(sample);
    Mix(1024);
    for (int f = 128; f < 300; f++)
        ASSERT_EQ(capture.Left(f), Scaled(10000, 255)) << "frame " << f;
    for (int f = 300; f < 1024; f++)
        ASSERT_EQ(capture.Left(f), 0) << "frame " << f;
    EXPECT_FALSE(SNDX_IsPlaying(handle));
    EXPECT_EQ(SNDX_GetCurrentSample(handle), nullptr);
}

TEST_F(Mixer, SilentOneShotStillReachesItsEndOnTime)
{
    SNDX_SAMPLE* sample = MakeConstant(300, 10000, SNDX_LOOP_OFF);
    const int handle = PlayLeft(sample);
    // At volume 0 the channel must still advance its position, so the one-shot ends within the
    // block just as an audible one would.
    SNDX_SetVolume(handle, 0);
    SNDX_SetPaused(handle, false);
    Mix(1024);
    EXPECT_FALSE(SNDX_IsPlaying(handle));
}

TEST_F(Mixer, PauseHoldsThePositionAndStopSilences)
{
    SNDX_SAMPLE* sample = MakeSample16(5000, false, SNDX_LOOP_NORMAL, [](int i, int) { return 1000 + i; });
    const int handle = PlayLeft(sample);
    Mix(1024);
    const unsigned position = SNDX_GetCurrentPosition(handle);
    // Here `Mix(1024)` ran exactly 1024 frames at a rate of 1, so the position equals the frames
    // mixed.
    EXPECT_EQ(position, 1024u);

    ASSERT_TRUE(SNDX_SetPaused(handle, true));
    EXPECT_TRUE(SNDX_GetPaused(handle));
    Mix(2048);
    for (int f = 1024; f < 2048; f++)
        ASSERT_EQ(capture.Left(f), 0);
    EXPECT_EQ(SNDX_GetCurrentPosition(handle), position);

    ASSERT_TRUE(SNDX_SetPaused(handle, false));
    Mix(3072);
    EXPECT_EQ(capture.Left(2048), Scaled(1000 + 1024, 255));  // continues where it stopped, at full level

    ASSERT_TRUE(SNDX_StopSound(handle));
    Mix(4096);
    for (int f = 3072; f < 4096; f++)
        ASSERT_EQ(capture.Left(f), 0);
    EXPECT_FALSE(SNDX_IsPlaying(0));
}

TEST_F(Mixer, VolumeChangesRampOver128Samples)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 16000);
    const int handle = PlayLeft(sample);
    Mix(1024);
    // Up from silence: rising, then level from frame 128.
    EXPECT_EQ(capture.Left(0), 0);
    for (int f = 1; f < 128; f++)
        ASSERT_GE(capture.Left(f), capture.Left(f - 1));
    EXPECT_LT(capture.Left(64), Scaled(16000, 255));
    EXPECT_EQ(capture.Left(128), Scaled(16000, 255));

    ASSERT_TRUE(SNDX_SetVolume(handle, 0));
    Mix(2048);
    // Down to silence over the next 128 frames instead of at once.
    EXPECT_GT(capture.Left(1024), Scaled(16000, 250));
    EXPECT_GT(capture.Left(1024 + 64), 0);
    for (int f = 1024 + 128; f < 2048; f++)
        ASSERT_EQ(capture.Left(f), 0);
}

TEST_F(Mixer, ThirtyTwoChannelsSaturate)
{
    SNDX_SAMPLE* up = MakeConstant(4096, 2000);
    SNDX_SAMPLE* down = MakeConstant(4096, -2000);
    for (int i = 0; i < 32; i++) {
        // Even channels play +2000 hard left and odd channels play -2000 hard right: 16 voices per
        // side.
        const int handle = SNDX_PlaySoundEx(SNDX_FREE, i % 2 ? down : up, nullptr, true);
        ASSERT_GE(handle, 0) << i;
        SNDX_SetPan(handle, i % 2 ? 255 : 0);
        SNDX_SetPaused(handle, false);
    }
    EXPECT_EQ(SNDX_GetChannelsPlaying(), 32);
    Mix(1024);
    // 16 x 1992 = 31872 fits; the 16-bit mix saturates only where it must.
    EXPECT_EQ(capture.Left(500), 16 * Scaled(2000, 255));
    EXPECT_EQ(capture.Right(500), 16 * Scaled(-2000, 255));

    SNDX_StopSound(SNDX_ALL);
    // 32 voices of 1992 on the left sum to 63744, past 32767, so the left saturates while the
    // right gets nothing.
    for (int i = 0; i < 32; i++) {
        const int handle = SNDX_PlaySoundEx(SNDX_FREE, up, nullptr, true);
        SNDX_SetPan(handle, 0);
        SNDX_SetPaused(handle, false);
    }
    Mix(2048);
    EXPECT_EQ(capture.Left(1600), 32767);
    EXPECT_EQ(capture.Right(1600), 0);
}

TEST_F(Mixer, FullScaleChannelsClipAtBothEnds)
{
    // Two channels at full scale on the same side sum past the 16-bit range in either direction.
    for (int value : {32767, -32768}) {
        SNDX_StopSound(SNDX_ALL);
        SNDX_SAMPLE* sample = MakeConstant(4096, value);
        for (int i = 0; i < 2; i++)
            PlayLeft(sample);
        // The reads are offset from this round's first captured frame.
        const size_t start = capture.Count();
        Mix(start + 1024);
        EXPECT_EQ(capture.Left(start + 512), value > 0 ? 32767 : -32768);
    }
}

class MixerFloat : public MixFixture {
protected:
    void SetUp() override { StartLibrary(SNDX_MIXER_QUALITY_FPU); }
};

TEST_F(MixerFloat, MatchesTheIntegerMixerAndInvertsSurround)
{
    ASSERT_EQ(SNDX_GetMixer(), SNDX_MIXER_QUALITY_FPU);
    SNDX_SAMPLE* sample = MakeConstant(4096, 16000);
    const int handle = SNDX_PlaySoundEx(SNDX_FREE, sample, nullptr, true);
    SNDX_SetPan(handle, 128);
    SNDX_SetPaused(handle, false);
    Mix(1024);
    // Full scale is 255 here (the integer mixer's is 256).
    EXPECT_NEAR(capture.Left(500), 16000 * 180 / 255, 1);
    EXPECT_NEAR(capture.Right(500), 16000 * 181 / 255, 1);

    // Surround negates the left side only, in the float mixer.
    ASSERT_TRUE(SNDX_SetSurround(handle, true));
    Mix(2048);
    EXPECT_NEAR(capture.Left(1500), -16000 * 180 / 255, 1);
    EXPECT_NEAR(capture.Right(1500), 16000 * 181 / 255, 1);
}

TEST_F(MixerFloat, EightBitTableSpansTheFullRange)
{
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 1000, SNDX_8BITS | SNDX_MONO | SNDX_LOOP_NORMAL, 44100, 255,
                                            -1, 128);
    ASSERT_NE(sample, nullptr);
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 1000, &p1, &p2, &l1, &l2));
    // The first 500 frames are at the 8-bit minimum and the rest at the maximum, which must reach
    // -32768 and 32767.
    for (unsigned i = 0; i < l1; i++)
        ((int8_t*)p1)[i] = i < 500 ? -128 : 127;
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    SNDX_PlaySound(SNDX_FREE, sample);  // pan -1: both sides at full volume 255
    Mix(1024);
    EXPECT_NEAR(capture.Left(300), -32768 * 255 / 255, 1);
    EXPECT_NEAR(capture.Left(800), 32767, 1);
}

TEST_F(Mixer, ExtremeFrequenciesMixWithoutFault)
{
    SNDX_SAMPLE* looped = MakeSample16(300, false, SNDX_LOOP_BIDI, [](int i, int) { return i * 50; });
    SNDX_SAMPLE* once = MakeConstant(300, 1000, SNDX_LOOP_OFF);
    // These include the int limits, zero and negative rates. The looping voice must keep playing
    // inside its 300 frames, whatever the one-shot does.
    const int frequencies[] = {2147483647, -2147483647 - 1, 0, -1, 1, 705600, -705600};
    for (int hz : frequencies) {
        const int a = PlayLeft(looped, hz);
        const int b = PlayLeft(once, hz);
        Mix(capture.Count() + 2048);
        EXPECT_TRUE(SNDX_IsPlaying(a)) << hz;
        EXPECT_LT(SNDX_GetCurrentPosition(a), 300u) << hz;
        SNDX_StopSound(a);
        SNDX_StopSound(b);
    }
}

TEST_F(Mixer, IntegerMixerIgnoresSurround)
{
    SNDX_SAMPLE* sample = MakeConstant(4096, 16000);
    const int handle = PlayLeft(sample);
    ASSERT_TRUE(SNDX_SetSurround(handle, true));
    Mix(1024);
    // Unlike the float mixer, the left value here stays positive.
    EXPECT_EQ(capture.Left(500), Scaled(16000, 255));
}

TEST_F(Mixer, EightBitSamplesAreWidened)
{
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, 1000, SNDX_8BITS | SNDX_MONO | SNDX_LOOP_NORMAL, 44100, 255,
                                            0, 128);
    ASSERT_NE(sample, nullptr);
    void* p1;
    void* p2;
    unsigned l1;
    unsigned l2;
    ASSERT_TRUE(SNDX_Sample_Lock(sample, 0, 1000, &p1, &p2, &l1, &l2));
    memset(p1, 100, l1);
    SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    SNDX_PlaySound(SNDX_FREE, sample);
    Mix(1024);
    // 8-bit 100 is widened to 25600, and Scaled(25600, 255) = 25500 on the left, since the
    // sample's pan is 0.
    EXPECT_EQ(capture.Left(500), Scaled(100 * 256, 255));
    EXPECT_EQ(capture.Right(500), 0);
}

// The vector inner loops against the scalar ones, in both mixers: a busy mix
// of 16-bit and 8-bit, mono and stereo voices at many rates (forward,
// looping both ways, one-shots that end mid-block), loud enough to
// saturate, with volume and pan changes that ramp, must give the same mix
// buffer to the bit.
class MixerVectors : public ::testing::TestWithParam<int> {
protected:
    // Raw mix bytes: 4 per frame for 16-bit stereo and 8 for 32-bit float stereo.
    struct Raw {
        std::vector<uint8_t> bytes;
        int bytesPerFrame = 4;
    };

    static void* CaptureRaw(void*, void* buffer, int length, void* userdata)
    {
        Raw* raw = (Raw*)userdata;
        const uint8_t* in = (const uint8_t*)buffer;
        raw->bytes.insert(raw->bytes.end(), in, in + (size_t)length * raw->bytesPerFrame);
        return buffer;
    }

    static std::vector<uint8_t> MixScene(int mixer, bool vectors)
    {
        // A global switch, put back to true at the end so other tests get the vector loops.
        SNDX_Mixer_Vectors = vectors;
        Raw raw;
        EXPECT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
        EXPECT_TRUE(SNDX_SetMixer(mixer));
        EXPECT_TRUE(SNDX_Init(44100, 32, 0));
        raw.bytesPerFrame = SNDX_State->mixer && SNDX_State->mixer->bits == 32 ? 8 : 4;
        SNDX_DSPUNIT* unit = SNDX_DSP_Create(CaptureRaw, 500, &raw);
        SNDX_DSP_SetActive(unit, true);
        // A linear congruential generator with a fixed seed, so both runs build the same scene.
        // `seed >> 8` is never negative, so every `%` below stays non-negative.
        uint32_t seed = 99;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return (int)(seed >> 8);
        };
        const unsigned loops[3] = {SNDX_LOOP_NORMAL, SNDX_LOOP_BIDI, SNDX_LOOP_OFF};
        std::vector<int> handles;
        for (int v = 0; v < 24; v++) {
            // Voices 4, 9, 14 and 19 are stereo, every fourth voice from 1 is 8-bit, and the loop
            // mode cycles through normal, bidirectional and one-shot.
            const bool stereo = v % 5 == 4;
            const int bits = v % 4 == 1 ? 8 : 16;
            const int length = 300 + next() % 5000;
            SNDX_SAMPLE* sample = SoundTest::MakeSampleOf(bits, length, stereo, loops[v % 3], [&next](int, int) {
                return (next() % 65536) - 32768;
            });
            const int handle = SNDX_PlaySoundEx(SNDX_FREE, sample, nullptr, true);
            // Voice 0 plays at exactly the output rate; the others play between 2000 and 121999
            // Hz.
            SNDX_SetFrequency(handle, v == 0 ? 44100 : 2000 + next() % 120000);
            SNDX_SetPan(handle, next() % 256);
            SNDX_SetVolume(handle, 40 + next() % 216);
            SNDX_SetPaused(handle, false);
            handles.push_back(handle);
        }
        // Six rounds of three blocks each. Every round changes volume and pan on alternating
        // halves of the voices, so ramps start part-way through the scene.
        for (int round = 0; round < 6; round++) {
            for (int b = 0; b < 3; b++)
                SNDX_Update();
            for (size_t i = round % 2; i < handles.size(); i += 2) {
                SNDX_SetVolume(handles[i], next() % 256);
                SNDX_SetPan(handles[i], next() % 256);
            }
        }
        SNDX_Close();
        SNDX_Mixer_Vectors = true;
        return raw.bytes;
    }
};

TEST_P(MixerVectors, SameMixAsTheScalarLoops)
{
    const std::vector<uint8_t> vector = MixScene(GetParam(), true);
    const std::vector<uint8_t> scalar = MixScene(GetParam(), false);
    // The scene must yield a real amount of output, and both runs the same amount.
    ASSERT_GT(vector.size(), 10000u);
    ASSERT_EQ(vector.size(), scalar.size());
    size_t differing = 0;
    for (size_t i = 0; i < vector.size(); i++)
        differing += vector[i] != scalar[i];
    EXPECT_EQ(differing, 0u);
    size_t silent = 0;
    for (uint8_t byte : vector)
        silent += byte == 0;
    // Fewer than half the bytes may be zero, so the scene really is audible and not trivially
    // equal.
    EXPECT_LT(silent, vector.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(BothMixers, MixerVectors,
                         ::testing::Values(SNDX_MIXER_QUALITY_MMXP6, SNDX_MIXER_QUALITY_FPU),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Names the two instantiations by mixer kind.
                             return std::string(info.param == SNDX_MIXER_QUALITY_FPU ? "Float" : "Integer");
                         });

}  // namespace
