// The wave-out output over SDL2 (the dummy driver in headless runs): the
// device's own calls, and the library playing through it with its mixer
// thread, then shutting down.
#include "tests/soundlib/MixFixture.h"

#include "platform/kernel32/kernel32.h"
#include "platform/winmm/WaveOut.h"
#include "soundlib/src/output_winmm.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace SoundTest;

namespace {

// Headless runs use SDL2's dummy audio driver; ctest alone may not pass the
// variable on, so the test sets it when nobody did.
const bool g_dummyAudio = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

// Polls (no timing is asserted) until the condition holds or a generous
// limit passes.
template <class Condition>
bool WaitFor(Condition condition)
{
    for (int i = 0; i < 1000; i++) {
        if (condition())
            return true;
        Sleep(10);
    }
    return condition();
}

DWORD Position(HWAVEOUT device)
{
    MMTIME time;
    time.wType = TIME_BYTES;
    EXPECT_EQ(waveOutGetPosition(device, &time, sizeof(time)), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, (UINT)TIME_BYTES);
    return time.u.cb;
}

// A block over the bytes; a looping one plays until the device is reset.
WAVEHDR Block(std::vector<char>& bytes, bool looping)
{
    WAVEHDR header = {};
    header.lpData = bytes.data();
    header.dwBufferLength = (DWORD)bytes.size();
    if (looping) {
        header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.dwLoops = 0xFFFFFFFFu;
    }
    return header;
}

WAVEFORMATEX Format(int channels, int bits)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = (WORD)channels;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = (WORD)bits;
    format.nBlockAlign = (WORD)(channels * bits / 8);
    format.nAvgBytesPerSec = 44100u * format.nBlockAlign;
    return format;
}

TEST(WaveOut, DeviceZeroIsTheDefaultOutputAndTheListedDevicesFollow)
{
    // The library's start-up opens device 0: it must be what the system
    // plays to by default, not the first device the driver happens to list.
    const UINT count = waveOutGetNumDevs();  // starts SDL2's audio first
    const int listed = std::max(SDL_GetNumAudioDevices(0), 0);
    ASSERT_EQ(count, (UINT)listed + 1);
    WAVEOUTCAPSA caps;
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Default audio device");
    for (int i = 0; i < listed; i++) {
        ASSERT_EQ(waveOutGetDevCapsA((UINT_PTR)i + 1, &caps, sizeof(caps)), MMSYSERR_NOERROR);
        const char* name = SDL_GetAudioDeviceName(i, 0);
        EXPECT_EQ(std::string(caps.szPname), std::string(name ? name : "Default audio device").substr(0, MAXPNAMELEN - 1));
    }
    EXPECT_EQ(waveOutGetDevCapsA((UINT_PTR)listed + 1, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
    const WAVEFORMATEX format = Format(2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveOut, LoopingBlockPlaysAndThePositionKeepsGrowing)
{
    ASSERT_GE(waveOutGetNumDevs(), 1u);
    WAVEOUTCAPSA caps;
    ASSERT_EQ(waveOutGetDevCapsA(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    EXPECT_GT(strlen(caps.szPname), 0u);

    const WAVEFORMATEX format = Format(2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(Position(device), 0u);

    std::vector<char> ring(4096, 1);
    WAVEHDR header = Block(ring, true);
    EXPECT_EQ(waveOutWrite(device, &header, sizeof(header)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(device, &header, sizeof(header)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);

    // Well past the end of the block: it loops, and the count goes on.
    EXPECT_TRUE(WaitFor([&] { return Position(device) > 3 * ring.size(); }));
    EXPECT_TRUE(header.dwFlags & WHDR_INQUEUE);

    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(Position(device), 0u);
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(header.dwFlags & WHDR_INQUEUE);
    ASSERT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
}

TEST(WaveOut, OneShotBlockIsMarkedDone)
{
    const WAVEFORMATEX format = Format(1, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> block(2000, 0);
    WAVEHDR header = {};
    header.lpData = block.data();
    header.dwBufferLength = (DWORD)block.size();
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitFor([&] { return Position(device) == block.size(); }));
    EXPECT_TRUE(WaitFor([&] { return (header.dwFlags & WHDR_DONE) != 0; }));
    EXPECT_EQ(Position(device), block.size());  // nothing more to play
    waveOutUnprepareHeader(device, &header, sizeof(header));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveOut, ADeviceClosedAheadPlaysNothingMoreAndItsHandleLastsUntilClosed)
{
    Kb2WaveOutCloseAhead();  // nothing open: nothing happens
    const WAVEFORMATEX format = Format(2, 16);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> ring(4096, 1);
    WAVEHDR header = Block(ring, true);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitFor([&] { return Position(device) > ring.size(); }));

    // The looping block is done at once and the count stops where it is;
    // the handle goes on answering.
    Kb2WaveOutCloseAhead();
    Kb2WaveOutCloseAhead();  // a second time changes nothing
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(header.dwFlags & WHDR_INQUEUE);
    const DWORD stopped = Position(device);
    Sleep(50);
    EXPECT_EQ(Position(device), stopped);
    // A block written now is done as it comes, without playing.
    std::vector<char> block(2000, 1);
    WAVEHDR late = Block(block, false);
    ASSERT_EQ(waveOutPrepareHeader(device, &late, sizeof(late)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(device, &late, sizeof(late)), MMSYSERR_NOERROR);
    EXPECT_TRUE(late.dwFlags & WHDR_DONE);
    EXPECT_EQ(Position(device), stopped);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(device, &late, sizeof(late)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);

    // The next device opens once that close has ended, and plays.
    ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    WAVEHDR again = Block(ring, false);
    ASSERT_EQ(waveOutPrepareHeader(device, &again, sizeof(again)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &again, sizeof(again)), MMSYSERR_NOERROR);
    // (The position is read under the device's lock, and the block is
    // marked done within the same step of the device.)
    EXPECT_TRUE(WaitFor([&] { return Position(device) == ring.size(); }));
    EXPECT_TRUE(again.dwFlags & WHDR_DONE);
    waveOutUnprepareHeader(device, &again, sizeof(again));
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

    // Closed ahead and never closed by its program: the process's exit
    // waits for that close (a leak or a close left running shows there).
    ASSERT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Kb2WaveOutCloseAhead();
    EXPECT_EQ(Position(device), 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveOut, BadRequests)
{
    HWAVEOUT device = nullptr;
    const WAVEFORMATEX eightbit = Format(2, 8);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &eightbit, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    const WAVEFORMATEX good = Format(2, 16);
    EXPECT_EQ(waveOutOpen(&device, 99, &good, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_FUNCTION), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    WAVEOUTCAPSA caps;
    EXPECT_EQ(waveOutGetDevCapsA(99, &caps, sizeof(caps)), MMSYSERR_BADDEVICEID);
    MMTIME time;
    EXPECT_EQ(waveOutGetPosition(nullptr, &time, sizeof(time)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
}

class LibraryOnWaveOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        SNDX_Close();
        ASSERT_TRUE(SNDX_SetOutput(SNDX_OUTPUT_WINMM));
        ASSERT_TRUE(SNDX_SetMixer(SNDX_MIXER_QUALITY_AUTODETECT));
    }
    void TearDown() override
    {
        SNDX_Close();
        SNDX_SetDriver(-1);
    }
};

TEST_F(LibraryOnWaveOut, PlaysWithTheMixerThreadAndShutsDownCleanly)
{
    // As the engine starts it.
    ASSERT_GE(SNDX_GetVersion(), 3.75f);
    ASSERT_TRUE(SNDX_SetHWND(nullptr));
    ASSERT_GE(SNDX_GetNumDrivers(), 1);
    ASSERT_TRUE(SNDX_Init(44100, 32, 2));
    SNDX_SetPanSeparation(1.0f);
    EXPECT_EQ(SNDX_GetOutputRate(), 44100);
    EXPECT_NE(SNDX_State->mixerthread, nullptr);
    EXPECT_NE(SNDX_State->mixer->lock, nullptr);
    // 200 ms in whole blocks of 1024: a ring of 8 blocks.
    EXPECT_EQ(SNDX_State->buffersamples, 8192);

    SNDX_SAMPLE* tone = MakeSample16(441, false, SNDX_LOOP_NORMAL, [](int i, int) { return (i % 100) * 200 - 10000; });
    ASSERT_NE(tone, nullptr);
    const int handle = SNDX_PlaySoundEx(SNDX_FREE, tone, nullptr, true);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(SNDX_SetVolume(handle, 200));
    EXPECT_TRUE(SNDX_SetFrequency(handle, 22050));
    EXPECT_TRUE(SNDX_SetPaused(handle, false));

    // The device plays past the end of the ring, and the thread keeps
    // mixing blocks ahead of it.
    EXPECT_TRUE(WaitFor([] { return SNDX_GetCurrentPosition(SNDX_SYSTEMCHANNEL) > 3 * 8192u; }));
    EXPECT_TRUE(SNDX_IsPlaying(handle));
    bool heard = false;
    EXPECT_TRUE(WaitFor([&] {
        void* p1;
        void* p2;
        unsigned l1;
        unsigned l2;
        SNDX_SAMPLE* primary = SNDX_State->primarybuffer;
        if (!SNDX_Sample_Lock(primary, 0, 8192 * 4, &p1, &p2, &l1, &l2))
            return false;
        for (unsigned i = 0; i < l1 / 2 && !heard; i++)
            heard = ((int16_t*)p1)[i] != 0;
        SNDX_Sample_Unlock(primary, p1, p2, l1, l2);
        return heard;
    }));

    // Changes while the thread mixes.
    for (int i = 0; i < 20; i++) {
        SNDX_SetPan(handle, i * 12);
        SNDX_SetVolume(handle, 255 - i);
        SNDX_SetFrequency(handle, 22050 + i * 100);
        SNDX_SAMPLE* other = MakeConstant(300, 1000 + i, SNDX_LOOP_OFF);
        SNDX_PlaySound(SNDX_FREE, other);
        Sleep(5);
        SNDX_Sample_Free(other);
    }
    EXPECT_TRUE(SNDX_StopSound(handle));
    SNDX_Close();
    EXPECT_EQ(SNDX_State->mixerthread, nullptr);
    EXPECT_EQ(SNDX_State->mixer, nullptr);
    EXPECT_EQ(SNDX_WinMM_GetHandle(), nullptr);
}

TEST_F(LibraryOnWaveOut, EndingWhileASoundPlaysClosesTheDeviceAheadOfTheLibrary)
{
    // As the engine ends: the device goes first, the library after, while
    // a looping sound still plays and the mixer thread runs.
    ASSERT_TRUE(SNDX_Init(44100, 32, 2));
    SNDX_SAMPLE* tone = MakeSample16(441, false, SNDX_LOOP_NORMAL, [](int i, int) { return (i % 100) * 200 - 10000; });
    ASSERT_NE(tone, nullptr);
    const int handle = SNDX_PlaySound(SNDX_FREE, tone);
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(WaitFor([] { return SNDX_GetCurrentPosition(SNDX_SYSTEMCHANNEL) > 8192u; }));
    Kb2WaveOutCloseAhead();
    const unsigned stopped = SNDX_GetCurrentPosition(SNDX_SYSTEMCHANNEL);
    Sleep(50);
    EXPECT_EQ(SNDX_GetCurrentPosition(SNDX_SYSTEMCHANNEL), stopped) << "the device plays nothing more";
    EXPECT_TRUE(SNDX_IsPlaying(handle)) << "the library's own state stays until it goes";
    SNDX_Close();
    EXPECT_EQ(SNDX_State->mixerthread, nullptr);
    EXPECT_EQ(SNDX_WinMM_GetHandle(), nullptr);

    // Started again, the library plays on a new device.
    ASSERT_TRUE(SNDX_Init(44100, 32, 2));
    EXPECT_TRUE(WaitFor([] { return SNDX_GetCurrentPosition(SNDX_SYSTEMCHANNEL) > 8192u; }));
}

TEST_F(LibraryOnWaveOut, AMissingDeviceFailsTheStart)
{
    ASSERT_TRUE(SNDX_SetDriver(50));
    EXPECT_FALSE(SNDX_Init(44100, 32, 2));
    EXPECT_EQ(SNDX_GetError(), SNDX_ERR_INIT);
    ASSERT_TRUE(SNDX_SetDriver(0));
    EXPECT_TRUE(SNDX_Init(44100, 32, 2));
}

}  // namespace
