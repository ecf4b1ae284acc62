// DirectSound buffers mixed by the layer: what a buffer holds is what the
// device plays, at the buffer's position, rate, volume and pan, and a 3D
// buffer's level and side follow the listener.
#include "tests/platform/dsound/DsFixture.h"

using namespace DsTest;

namespace {

// Volume, frequency and play-position control for every buffer here. Pan is added per buffer where
// a test needs it, since a buffer without DSBCAPS_CTRLPAN refuses SetPan (see the last checks of
// the volume test).
constexpr DWORD kControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2;

// Each frame is 30 above the one before, starting at -15000. For 1000 frames the values run from
// -15000 to 14970, all different, so an output sample tells which frame was played.
std::vector<int16_t> Ramp(int frames)
{
    std::vector<int16_t> out((size_t)frames);
    for (int i = 0; i < frames; i++)
        out[(size_t)i] = (int16_t)(i * 30 - 15000);
    return out;
}

TEST(DirectSoundBuffer, PlaysWhatWasWrittenOnceOrLooping)
{
    ManualDevice ds;
    const std::vector<int16_t> ramp = Ramp(1000);
    IDirectSoundBuffer* once = ds.Buffer(ramp, kControls | DSBCAPS_CTRLPAN);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    // 400 output frames use frames 0..399 of the buffer, so the play cursor stands at 400 frames ×
    // 2 bytes = 800 bytes.
    std::vector<int16_t> out = ds.Render(400);
    DWORD play = 0;
    DWORD write = 0;
    ASSERT_EQ(once->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 800u);  // bytes: 400 mono 16-bit frames
    // Playback resumes at frame 400. Only 600 frames remain, so output frames 600..699 come after
    // the end; out[1300] is the left sample of output frame 650.
    out = ds.Render(700);
    for (int i = 0; i < 600; i++) {
        // At volume 0 and pan 0 the mono frame reaches both channels unchanged.
        ASSERT_EQ(out[(size_t)(2 * i)], ramp[(size_t)(400 + i)]) << i;
        ASSERT_EQ(out[(size_t)(2 * i + 1)], ramp[(size_t)(400 + i)]) << i;
    }
    // Past its end a one-shot buffer stops and plays silence.
    EXPECT_EQ(out[1300], 0);
    DWORD status = 0;
    once->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    once->Release();

    IDirectSoundBuffer* looping = ds.Buffer(ramp, kControls | DSBCAPS_CTRLPAN);
    // Positions are in bytes: 1800 / 2 bytes per frame is frame 900.
    ASSERT_EQ(looping->SetCurrentPosition(1800), DS_OK);  // frame 900
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    out = ds.Render(300);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(out[(size_t)(2 * i)], ramp[(size_t)((900 + i) % 1000)]) << i;
    looping->GetStatus(&status);
    // The exact status also shows that a looping buffer reports DSBSTATUS_LOCHARDWARE and
    // DSBSTATUS_LOOPING next to DSBSTATUS_PLAYING.
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOCHARDWARE | DSBSTATUS_LOOPING);
    looping->Release();
}

TEST(DirectSoundBuffer, VolumeAndPanAreHundredthsOfADecibel)
{
    struct Case {
        LONG volume;
        LONG pan;
        double left;
        double right;
    };
    // A gain of g hundredths of a dB is 10^(g/2000): -600 gives 0.5012 and -2000 gives 0.1. A
    // negative pan cuts the right channel and a positive pan cuts the left. Full right pan (10000)
    // silences the left, and DSBVOLUME_MIN silences both.
    const Case cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, 0.5012, 0.5012},
        {-2000, 0, 0.1, 0.1},
        {0, -2000, 1.0, 0.1},
        {0, 600, 0.5012, 1.0},
        {-600, 10000, 0.0, 0.5012},
        {DSBVOLUME_MIN, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        ManualDevice ds;
        // Every frame is 16384, so dividing an output sample by 16384 gives the channel's gain
        // directly.
        IDirectSoundBuffer* buffer = ds.Buffer(std::vector<int16_t>(512, 16384), kControls | DSBCAPS_CTRLPAN);
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        const std::vector<int16_t> out = ds.Render(256);
        // Indices 200 and 201 are the left and right samples of output frame 100.
        EXPECT_NEAR(out[200] / 16384.0, c.left, 0.002) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[201] / 16384.0, c.right, 0.002) << c.volume << " " << c.pan;
        buffer->Release();
    }
    ManualDevice ds;
    IDirectSoundBuffer* buffer = ds.Buffer(std::vector<int16_t>(64, 0), kControls);
    // A volume above 0 is refused, a buffer made without DSBCAPS_CTRLPAN has no pan, and 99 Hz
    // lies below the accepted frequency range.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST(DirectSoundBuffer, FrequencyDecidesHowFastTheBufferIsRead)
{
    ManualDevice ds;
    const std::vector<int16_t> ramp = Ramp(4000);
    IDirectSoundBuffer* buffer = ds.Buffer(ramp, kControls, 1, 22050);
    buffer->Play(0, 0, 0);
    std::vector<int16_t> out = ds.Render(1000);
    DWORD play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // 1000 output frames advanced the buffer 500 frames, so the output runs at twice the buffer's
    // 22050 Hz.
    EXPECT_EQ(play, 1000u);  // 500 frames of a 22050 Hz buffer
    // Halfway between two samples the output lies between them.
    EXPECT_EQ(out[2 * 11], (ramp[5] + ramp[6]) / 2);
    ASSERT_EQ(buffer->SetFrequency(88200), DS_OK);
    ds.Render(100);
    buffer->GetCurrentPosition(&play, nullptr);
    // At 88200 Hz each output frame reads two buffer frames: 100 frames read 200 frames, which is
    // 400 bytes, and 1000 + 400 gives 1400.
    EXPECT_EQ(play, 1400u);
    DWORD frequency = 0;
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(frequency, 88200u);
    buffer->Release();
}

TEST(DirectSoundBuffer, DuplicatesShareTheDataAndPlayOnTheirOwn)
{
    ManualDevice ds;
    const std::vector<int16_t> ramp = Ramp(1000);
    IDirectSoundBuffer* original = ds.Buffer(ramp, kControls | DSBCAPS_CTRLPAN);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(ds.device->DuplicateSoundBuffer(original, &copy), DS_OK);
    copy->SetPan(DSBPAN_RIGHT);
    original->SetPan(DSBPAN_LEFT);
    original->Play(0, 0, 0);
    ds.Render(100);
    copy->Play(0, 0, 0);
    // The original is fully left and 100 frames ahead; the copy is fully right and starts at frame
    // 0. So the left sample is ramp[100] and the right sample is ramp[0].
    std::vector<int16_t> out = ds.Render(10);
    EXPECT_EQ(out[0], ramp[100]);
    EXPECT_EQ(out[1], ramp[0]);
    // Written through the original, heard through the copy.
    void* p = nullptr;
    DWORD n = 0;
    // Byte 40 is frame 20. The copy is at frame 10 when the next 20 frames are rendered, so its
    // frame 20 lands in output frame 10, on the right.
    ASSERT_EQ(original->Lock(40, 2, &p, &n, nullptr, nullptr, 0), DS_OK);
    *(int16_t*)p = 1234;
    original->Unlock(p, n, nullptr, 0);
    out = ds.Render(20);
    EXPECT_EQ(out[2 * 10 + 1], 1234);
    copy->Release();
    original->Release();

    // An effects buffer cannot be duplicated.
    IDirectSoundBuffer* fx = ds.Buffer(ramp, kControls | DSBCAPS_CTRLFX);
    EXPECT_EQ(ds.device->DuplicateSoundBuffer(fx, &copy), DSERR_INVALIDCALL);
    fx->Release();
}

TEST(DirectSoundBuffer, ThreeDimensionalLevelAndSideFollowTheListener)
{
    ManualDevice ds;
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(ds.primary->QueryInterface(IID_IDirectSound3DListener, (void**)&listener), DS_OK);
    // A constant 16384 level, as in the volume test, so output / 16384 is the gain.
    IDirectSoundBuffer* buffer = ds.Buffer(std::vector<int16_t>(1024, 16384), kControls | DSBCAPS_CTRL3D);
    IDirectSound3DBuffer* position = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, (void**)&position), DS_OK);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    auto level = [&ds]() {
        const std::vector<int16_t> out = ds.Render(64);
        return std::make_pair(out[100] / 16384.0, out[101] / 16384.0);
    };
    struct Case {
        D3DVECTOR source;
        D3DVECTOR listener;
        D3DVECTOR front;
        double left;
        double right;
    };
    // Gain falls as 1 over the distance beyond a distance of 1: 4 units gives 0.25, and 2 units
    // gives 0.5. The source's side is taken relative to where the listener faces. In the last case
    // the listener faces -z with up +y, so its right is -x.
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, 1.0, 1.0},      // ahead, inside the minimum distance
        {{0, 0, 4}, {0, 0, 0}, {0, 0, 1}, 0.25, 0.25},    // 4 times the minimum distance
        {{2, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0.0, 0.5},      // to the right
        {{2, 0, 0}, {4, 0, 0}, {0, 0, 1}, 0.5, 0.0},      // the listener moved past it
        {{2, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0.5, 0.5},      // the listener turned to face it
        {{-2, 0, 0}, {0, 0, 0}, {0, 0, -1}, 0.0, 0.5},    // behind the listener's back, on its right
    };
    for (const Case& c : cases) {
        ASSERT_EQ(position->SetPosition(c.source.x, c.source.y, c.source.z, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(listener->SetPosition(c.listener.x, c.listener.y, c.listener.z, DS3D_IMMEDIATE), DS_OK);
        ASSERT_EQ(listener->SetOrientation(c.front.x, c.front.y, c.front.z, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);
        const auto got = level();
        EXPECT_NEAR(got.first, c.left, 0.01) << c.source.x << " " << c.listener.x;
        EXPECT_NEAR(got.second, c.right, 0.01) << c.source.x << " " << c.listener.x;
    }
    // Deferred changes wait for the commit.
    listener->SetOrientation(0, 0, 1, 0, 1, 0, DS3D_IMMEDIATE);
    listener->SetPosition(0, 0, 0, DS3D_IMMEDIATE);
    position->SetPosition(0, 0, 1, DS3D_IMMEDIATE);
    // Only the immediate position of distance 1 applies yet, so the level stays 1.0.
    position->SetPosition(0, 0, 2, DS3D_DEFERRED);
    EXPECT_NEAR(level().first, 1.0, 0.01);
    listener->SetRolloffFactor(2.0f, DS3D_DEFERRED);
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    // After the commit the source is 2 units away with a rolloff of 2. The cut is doubled from 0.5
    // to 0.25, i.e. 2 × 6 dB.
    EXPECT_NEAR(level().first, 0.25, 0.01);
    // A 3D buffer has no pan.
    EXPECT_EQ(buffer->SetPan(0), DSERR_CONTROLUNAVAIL);
    position->Release();
    buffer->Release();
    listener->Release();
}

TEST(DirectSoundBuffer, DeviceReportsItsBuffersAsHardware)
{
    ManualDevice ds;
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(ds.device->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwFlags & DSCAPS_EMULDRIVER, 0u);
    EXPECT_GT(caps.dwMaxHw3DAllBuffers, 0u);
    const DWORD free3d = caps.dwFreeHw3DStreamingBuffers;
    IDirectSoundBuffer* buffer = ds.Buffer(std::vector<int16_t>(64, 0), kControls | DSBCAPS_CTRL3D);
    ds.device->GetCaps(&caps);
    // Creating one 3D buffer takes one free hardware 3D streaming slot.
    EXPECT_EQ(caps.dwFreeHw3DStreamingBuffers, free3d - 1);
    DSBCAPS bcaps{};
    bcaps.dwSize = sizeof(bcaps);
    buffer->GetCaps(&bcaps);
    EXPECT_TRUE(bcaps.dwFlags & DSBCAPS_LOCHARDWARE);
    buffer->Release();
    EXPECT_EQ(ds.device->SetSpeakerConfig(DSSPEAKER_5POINT1), DS_OK);
    DWORD speakers = 0;
    ds.device->GetSpeakerConfig(&speakers);
    EXPECT_EQ(speakers, DSSPEAKER_5POINT1);
    // A speaker configuration of 0 is refused.
    EXPECT_EQ(ds.device->SetSpeakerConfig(0), DSERR_INVALIDPARAM);
}

}  // namespace
