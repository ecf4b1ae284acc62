// The DirectSound output: its volume and pan tables, the software mix and
// hardware channels playing through the layer's device (mixed by hand so
// the output can be read back), 3D channels, buffer effects, the
// environmental reverb, capture, and a missing DirectSound.
#include "platform/dsound/dsound.h"
#include "platform/kernel32/kernel32.h"
#include "soundlib/include/sndx.h"
#include "soundlib/src/format_dshow.h"
#include "soundlib/src/output_dsound.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_dsp.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_system.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The assignment runs during static initialisation, before any test, so SDL picks the dummy audio
// driver. The 0 keeps any SDL_AUDIODRIVER already set in the environment.
const bool g_directSoundDummyAudio = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

// The library on the DirectSound output, its device mixed by hand.
class DirectSoundOutput : public ::testing::Test {
protected:
    // Manual mixing is switched on before the output is chosen and started, so the device only
    // advances when Render asks it to. Init asks for 44100 Hz and 32 channels.
    void SetUp() override
    {
        Kb2DirectSoundSetManualMixing(true);
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_DSOUND));
        ASSERT_TRUE(SNDX_Init(44100, 32, 0)) << SNDX_GetError();
        // The driver's handle is the layer's IDirectSound device, which Render mixes.
        device = (IDirectSound*)SNDX_State->driver->getHandle();
        ASSERT_NE(device, nullptr);
    }
    // This undoes SetUp in reverse order and leaves the no-sound output selected for the next
    // test.
    void TearDown() override
    {
        SNDX_Close();
        Kb2DirectSoundSetManualMixing(false);
        SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
    }

    // The buffer is interleaved stereo, so frame n is out[2n] on the left and out[2n+1] on the
    // right. A failed render is recorded as a test failure, and the zero-filled buffer is still
    // returned.
    std::vector<int16_t> Render(int frames)
    {
        std::vector<int16_t> out((size_t)frames * 2);
        EXPECT_TRUE(Kb2DirectSoundRender(device, out.data(), frames));
        return out;
    }

    // A 16-bit mono sample of `length` frames of `value` (or of `data`).
    static SNDX_SAMPLE* Sample(unsigned mode, const std::vector<int16_t>& data)
    {
        // A failed upload is only recorded as a test failure; the sample is still returned to the
        // caller.
        SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, (int)data.size(), mode | SNDX_16BITS | SNDX_MONO,
                                                44100, 255, 128, 255);
        EXPECT_NE(sample, nullptr) << SNDX_GetError();
        if (sample) {
            EXPECT_TRUE(SNDX_Sample_Upload(sample, (void*)data.data(), SNDX_16BITS | SNDX_MONO | SNDX_SIGNED));
        }
        return sample;
    }

    IDirectSound* device = nullptr;
};

TEST(DirectSoundTables, VolumeInHundredthsOfADecibelAndPanWithItsCentre)
{
    // Each halving of the level takes off about 997 hundredths of a decibel (128 gives -997, 64
    // gives -1994, 32 gives -2988). 0 maps to the floor of -10000 and 255 maps to 0.
    const int volumes[][2] = {{0, -10000}, {1, -7678},  {2, -6830},  {4, -5912}, {8, -4955}, {16, -3977},
                              {32, -2988}, {64, -1994}, {128, -997}, {192, -413}, {200, -354}, {254, -5},
                              {255, 0}};
    for (const auto& v : volumes)
        EXPECT_EQ(SNDX_DSound_Volume(v[0]), v[1]) << v[0];
    // Strictly increasing, so no two neighbouring levels share a value.
    for (int v = 1; v < 256; v++)
        EXPECT_GT(SNDX_DSound_Volume(v), SNDX_DSound_Volume(v - 1)) << v;
    // The buffers and the DirectShow graphs sound alike at every volume.
    for (int v = 0; v < 256; v++)
        EXPECT_EQ(SNDX_DSound_Volume(v), SNDX_DShow_Volume(v)) << v;
    // Pan 128 is the centre, and the negative pan -1 also gives 0. The table is mirrored about the
    // centre: 64 and 191 give -997 and +997.
    const int pans[][2] = {{0, -10000}, {64, -997}, {127, -5}, {128, 0}, {-1, 0}, {129, 17}, {191, 997}, {255, 10000}};
    for (const auto& p : pans)
        EXPECT_EQ(SNDX_DSound_Pan(p[0]), p[1]) << p[0];
}

TEST_F(DirectSoundOutput, HardwareChannelsPlayThroughTheirOwnBuffers)
{
    const std::vector<int16_t> data(4096, 20000);
    SNDX_SAMPLE* sample = Sample(SNDX_HW2D | SNDX_LOOP_NORMAL, data);
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->mode & SNDX_HW2D);
    EXPECT_EQ(sample->hardware, 1);
    const int channel = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GE(channel, 0) << SNDX_GetError();
    // The low 12 bits of the handle are taken as the channel index, which must fall inside the
    // HW2D pool.
    EXPECT_GE(channel & 0xFFF, SNDX_State->pools[SNDX_POOL_HW2D].first);
    EXPECT_TRUE(SNDX_IsPlaying(channel));
    std::vector<int16_t> out = Render(100);
    // Volume 255 and the centre pan: the data as it is, on both sides.
    EXPECT_EQ(out[10], 20000);
    EXPECT_EQ(out[11], 20000);
    // The play position advanced by exactly the 100 frames that were rendered.
    EXPECT_EQ(SNDX_GetCurrentPosition(channel), 100u);
    struct Case {
        int volume;
        int pan;
        double left;
        double right;
    };
    // Each side's gain is the amplitude of its attenuation. Volume 128 is -997, and 10^(-997/2000)
    // is about 0.317. Volume 64 is -1994, giving about 0.1003. Pan 255 puts the left at -10000, so
    // it is silent. Pan 64 attenuates only the right side by -997.
    const Case cases[] = {{128, 128, 0.3170, 0.3170}, {255, 0, 1.0, 0.0}, {255, 64, 1.0, 0.3170}, {64, 255, 0.0, 0.1003}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SNDX_SetVolume(channel, c.volume));
        ASSERT_TRUE(SNDX_SetPan(channel, c.pan));
        out = Render(10);
        // Frame 2 is read from each render, so the check sees the level after the change and no
        // earlier frames.
        EXPECT_NEAR(out[4] / 20000.0, c.left, 0.001) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[5] / 20000.0, c.right, 0.001) << c.volume << " " << c.pan;
    }
    // A paused channel renders silence; unpausing brings the data back.
    ASSERT_TRUE(SNDX_SetPaused(channel, true));
    EXPECT_EQ(Render(10)[4], 0);
    ASSERT_TRUE(SNDX_SetPaused(channel, false));
    EXPECT_NE(Render(10)[5], 0);
    ASSERT_TRUE(SNDX_StopSound(channel));
    EXPECT_FALSE(SNDX_IsPlaying(channel));
    EXPECT_EQ(Render(10)[5], 0);
}

TEST_F(DirectSoundOutput, ThreeDimensionalChannelsFollowTheListener)
{
    ASSERT_GT(SNDX_State->hw3dchannels, 0);
    SNDX_SAMPLE* sample = Sample(SNDX_HW3D | SNDX_LOOP_NORMAL, std::vector<int16_t>(2048, 20000));
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(sample->mode & SNDX_HW3D);
    const int channel = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GE(channel, 0) << SNDX_GetError();
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_NONE);
    struct Case {
        float position[3];
        double left;
        double right;
    };
    // The expected levels fit a gain of 1/distance with full panning for a source on the x axis.
    // At (0,0,4) both sides get 0.25. At (2,0,0) only the right gets 0.5. At (-1,0,0) only the
    // left gets 1.0.
    const Case cases[] = {{{0, 0, 4}, 0.25, 0.25}, {{2, 0, 0}, 0.0, 0.5}, {{-1, 0, 0}, 1.0, 0.0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SNDX_3D_SetAttributes(channel, c.position, nullptr));
        // SNDX_Update is what carries the new attributes to the buffer before the render.
        SNDX_Update();
        const std::vector<int16_t> out = Render(10);
        EXPECT_NEAR(out[4] / 20000.0, c.left, 0.01) << c.position[0];
        EXPECT_NEAR(out[5] / 20000.0, c.right, 0.01) << c.position[0];
    }
    // The listener moves: the source at (2, 0, 0) is now on its left.
    SNDX_State->listenerposition[0][0] = 4.0f;
    const float position[3] = {2, 0, 0};
    SNDX_3D_SetAttributes(channel, position, nullptr);
    SNDX_Update();
    const std::vector<int16_t> out = Render(10);
    EXPECT_NEAR(out[4] / 20000.0, 0.5, 0.01);
    EXPECT_NEAR(out[5] / 20000.0, 0.0, 0.01);
    SNDX_State->listenerposition[0][0] = 0.0f;
    // A 3D channel has no pan of its own.
    EXPECT_FALSE(SNDX_SetPan(channel, 0));
}

TEST_F(DirectSoundOutput, EffectsAreSetOnAHardwareChannel)
{
    std::vector<int16_t> data(22050, 0);
    data[0] = 30000;
    SNDX_SAMPLE* sample = Sample(SNDX_ENABLEFX | SNDX_LOOP_OFF, data);
    ASSERT_NE(sample, nullptr);
    // The channel starts paused, so its effects are in place before any frame is mixed.
    const int handle = SNDX_PlaySoundEx(SNDX_FREE, sample, nullptr, true);
    ASSERT_GE(handle, 0) << SNDX_GetError();
    SNDX_CHANNEL* channel = SNDX_Channel_Get(handle);
    const int id = SNDX_DSound_FXEnable(channel, 3);
    ASSERT_GE(id, 0) << SNDX_GetError();
    // The handle packs the effect type into bits 16 to 23 and the slot into the top byte. The
    // first effect, of type 3, is slot 0.
    EXPECT_EQ(id, 3 << 16);
    // The echo fields are wet/dry mix, feedback, left delay, right delay and pan delay. Fully wet
    // with no feedback and 50 ms delays leaves only the delayed copy of the impulse.
    const DSFXEcho echo{100, 0, 50, 50, 0};
    ASSERT_TRUE(SNDX_DSound_FXSetParameters(channel, id, &echo));
    // Slot 1 holds no type-3 effect, so this handle is refused.
    EXPECT_FALSE(SNDX_DSound_FXSetParameters(channel, id + (1 << 24), &echo));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    // Type 9 is refused with -1. The type-7 effect that follows lands in slot 1.
    EXPECT_EQ(SNDX_DSound_FXEnable(channel, 9), -1);
    const int eq = SNDX_DSound_FXEnable(channel, 7);
    EXPECT_EQ(eq, (1 << 24) | (7 << 16));
    ASSERT_TRUE(SNDX_SetPaused(handle, false));
    const std::vector<int16_t> out = Render(4000);
    int peak = 0;
    for (int i = 1; i < 4000; i++)
        if (std::abs(out[(size_t)(2 * i)]) > std::abs(out[(size_t)(2 * peak)]))
            peak = i;
    // 50 ms at 44100 Hz is 2205 frames after the impulse in frame 0.
    EXPECT_EQ(peak, 2205);  // 50 ms
    EXPECT_TRUE(SNDX_DSound_FXDisable(channel));
}

TEST_F(DirectSoundOutput, TheEnvironmentalReverbGivesThreeDimensionalChannelsATail)
{
    unsigned caps = 0;
    ASSERT_TRUE(SNDX_State->driver->reverbInit());
    // The device reports environmental reverb level 3. The room level starts at -10000, so there
    // is no reverb until one is set.
    EXPECT_EQ(SNDX_DSound_ReverbLevel(), 3);
    EAX30LISTENERPROPERTIES room{};
    ASSERT_TRUE(SNDX_State->driver->getReverb((int*)&room));
    EXPECT_EQ(room.lRoom, -10000);  // off until set
    std::vector<int16_t> data(4410, 0);
    data[0] = 30000;
    SNDX_SAMPLE* sample = Sample(SNDX_HW3D | SNDX_LOOP_OFF, data);
    // Each call plays the one-shot sample once. It then sums the squared output after its 4410
    // frames (100 ms). Stereo doubles the index to 2 * 4410. Anything found there is a tail.
    auto tail = [&]() {
        const int channel = SNDX_PlaySound(SNDX_FREE, sample);
        EXPECT_GE(channel, 0);
        const std::vector<int16_t> out = Render(22050);
        double energy = 0;
        for (size_t i = 2 * 4410; i < out.size(); i++)
            energy += (double)out[i] * out[i];
        return energy;
    };
    EXPECT_EQ(tail(), 0.0);
    // The room and reverb are at full level, reflections are off, and decay is 1 s with a 10 ms
    // delay, so energy lasts past the end of the sample.
    room.lRoom = 0;
    room.flDecayTime = 1.0f;
    room.flDecayHFRatio = 1.0f;
    room.lReflections = -10000;
    room.lReverb = 0;
    room.flReverbDelay = 0.01f;
    room.flEnvironmentDiffusion = 1.0f;
    ASSERT_TRUE(SNDX_State->driver->setReverb((const int*)&room));
    EXPECT_GT(tail(), 1e6);
    // After start-up the speaker mode can still be set, but capabilities can no longer be asked
    // for and the call reports busy.
    EXPECT_TRUE(SNDX_State->driver->setSpeakerMode(0));
    EXPECT_FALSE(SNDX_State->driver->getCaps(0, &caps));  // only before start-up
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_BUSY);
}

TEST_F(DirectSoundOutput, TheSoftwareMixPlaysThroughTheMixBuffer)
{
    SNDX_SAMPLE* sample = Sample(SNDX_LOOP_NORMAL, std::vector<int16_t>(4096, 10000));
    ASSERT_NE(sample, nullptr);
    // Without a hardware flag the sample stays in software and plays on one of the 32 software
    // channels.
    EXPECT_EQ(sample->hardware, 0);
    const int channel = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GE(channel, 0);
    EXPECT_LT(channel & 0xFFF, 32);
    // The mixer thread keeps the ring ahead of the play cursor, which moves
    // only as the device is mixed here.
    int best = 0;
    // The loop stops once a level of 5000 is seen, or after 200 renders of 512 frames. The 5 ms
    // sleeps give the mixer thread time to refill the ring.
    for (int i = 0; i < 200 && best < 5000; i++) {
        const std::vector<int16_t> out = Render(512);
        // The peak is taken over left and right samples alike.
        for (int16_t v : out)
            best = std::max(best, (int)v);
        SDL_Delay(5);
    }
    // Volume 255 at the centre pan: 180 / 256 of full level on the left.
    EXPECT_NEAR(best, 10000 * 181 / 256, 100);
}

TEST(DirectSoundOutputDevice, CapabilitiesBeforeStartUp)
{
    Kb2DirectSoundSetManualMixing(true);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_DSOUND));
    unsigned caps = 0;
    ASSERT_TRUE(SNDX_State->driver->getCaps(0, &caps)) << SNDX_GetError();
    // Capabilities are read after the output is chosen but before SNDX_Init, which is the only
    // time getCaps answers. Selector 99 is not known.
    EXPECT_EQ(caps, 1u | 16u);  // hardware 3D buffers, environmental reverb version 3
    EXPECT_FALSE(SNDX_State->driver->getCaps(99, &caps));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INVALID_PARAM);
    Kb2DirectSoundSetManualMixing(false);
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
}

TEST(DirectSoundOutputDevice, PlaysThroughSDLAudio)
{
    // Without manual mixing the SDL audio device, the dummy driver here, pulls the mix on its own
    // thread.
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_DSOUND));
    ASSERT_TRUE(SNDX_Init(44100, 32, 0)) << SNDX_GetError();
    // 2205 frames at 44100 Hz is 50 ms. The poll allows up to 500 waits of 10 ms for the one-shot
    // sample to end.
    std::vector<int16_t> data(2205, 1000);
    SNDX_SAMPLE* sample = SNDX_Sample_Alloc(SNDX_FREE, (int)data.size(), SNDX_HW2D | SNDX_16BITS | SNDX_MONO,
                                            44100, 255, 128, 255);
    ASSERT_NE(sample, nullptr);
    SNDX_Sample_Upload(sample, data.data(), SNDX_16BITS | SNDX_MONO | SNDX_SIGNED);
    const int channel = SNDX_PlaySound(SNDX_FREE, sample);
    ASSERT_GE(channel, 0);
    // A 50 ms one-shot sample ends on its own as the audio device plays.
    bool ended = false;
    for (int i = 0; i < 500 && !ended; i++) {
        SDL_Delay(10);
        ended = !SNDX_IsPlaying(channel);
    }
    EXPECT_TRUE(ended);
    SNDX_Close();
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
}

TEST(DirectSoundOutputDevice, WithoutDirectSoundStartUpFailsAndAnotherOutputWorks)
{
    // dsound.dll is registered with nothing in it, so start-up cannot reach DirectSound and fails
    // with SNDX_ERR_INIT. SNDX_Close still runs to reset the state. After the module is restored,
    // another output starts normally.
    ASSERT_TRUE(Kb2RegisterModule("dsound.dll", nullptr, 0));
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_DSOUND));
    EXPECT_FALSE(SNDX_Init(44100, 32, 0));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INIT);
    SNDX_Close();
    ASSERT_TRUE(Kb2RestoreModule("dsound.dll"));
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_NOSOUND_NONREALTIME));
    ASSERT_TRUE(SNDX_Init(44100, 32, 0));
    SNDX_Close();
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
}

TEST(DirectSoundOutputDevice, RecordsFromTheCaptureDevice)
{
    char folder[] = "/tmp/kb2-record-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/in.raw";
    std::vector<int16_t> input(6000);
    for (size_t i = 0; i < input.size(); i++)
        input[i] = (int16_t)((i * 53) % 30000 - 15000);
    FILE* out = fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(input.data(), 2, input.size(), out);
    fclose(out);
    // SDL audio is restarted on the disk driver, which takes its capture input from the file named
    // in SDL_DISKAUDIOFILEIN.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_AudioQuit();
    setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
    ASSERT_EQ(SDL_AudioInit("disk"), 0);
    Kb2DirectSoundSetManualMixing(true);
    ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_DSOUND));
    ASSERT_TRUE(SNDX_Init(44100, 32, 0));
    SNDX_SAMPLE* target = SNDX_Sample_Alloc(SNDX_FREE, (int)input.size(), SNDX_16BITS | SNDX_MONO, 44100, 255,
                                            128, 255);
    ASSERT_NE(target, nullptr);
    // With looping off, recording ends by itself once the target is full. The poll waits up to 5 s
    // for that.
    ASSERT_TRUE(SNDX_Record_StartSample(target, false)) << SNDX_GetError();
    for (int i = 0; i < 500 && SNDX_State->recording; i++)
        SDL_Delay(10);
    EXPECT_FALSE(SNDX_State->recording);
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned n1 = 0;
    unsigned n2 = 0;
    // Only the first locked region should be used. It must hold all input.size() * 2 bytes, byte
    // for byte as written.
    ASSERT_TRUE(SNDX_Sample_Lock(target, 0, (int)input.size() * 2, &p1, &p2, &n1, &n2));
    ASSERT_EQ(n1, input.size() * 2);
    EXPECT_EQ(memcmp(p1, input.data(), n1), 0);
    SNDX_Sample_Unlock(target, p1, p2, n1, n2);
    SNDX_Record_Stop();
    SNDX_Close();
    Kb2DirectSoundSetManualMixing(false);
    SNDX_SetOutput(SNDX_OUTPUT_NOSOUND);
    // SDL audio is put back on the default driver, which the environment set to dummy, and the
    // temporary file and folder are removed.
    SDL_AudioQuit();
    SDL_AudioInit(nullptr);
    remove(file.c_str());
    rmdir(folder);
}

}  // namespace
