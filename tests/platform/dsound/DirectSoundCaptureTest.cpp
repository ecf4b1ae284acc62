// Capture over SDL2: with SDL2's disk audio driver the capture device reads
// a file the test writes, so the buffer must hold exactly those samples.
#include "platform/dsound/dsound.h"
#include "platform/kernel32/kernel32.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Switches SDL2's audio to the disk driver reading `file`, and back.
class DiskAudio {
public:
    // SDL_SetEnv is not used; the disk driver reads SDL_DISKAUDIOFILEIN when it starts. So the
    // running audio driver is shut down, the variable is set, and only then is the "disk" driver
    // started.
    explicit DiskAudio(const std::string& file)
    {
        SDL_InitSubSystem(SDL_INIT_AUDIO);
        SDL_AudioQuit();
        setenv("SDL_DISKAUDIOFILEIN", file.c_str(), 1);
        ready = SDL_AudioInit("disk") == 0;
    }
    // Starting with nullptr lets SDL pick its default driver again for later tests, before the
    // variable is cleared.
    ~DiskAudio()
    {
        SDL_AudioQuit();
        SDL_AudioInit(nullptr);
        unsetenv("SDL_DISKAUDIOFILEIN");
    }
    // False when the disk driver failed to start; the test stops on that with SDL's error text.
    bool ready = false;
};

TEST(DirectSoundCapture, RecordsWhatTheCaptureDeviceDelivers)
{
    char folder[] = "/tmp/kb2-capture-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/in.raw";
    const int frames = 8000;
    std::vector<int16_t> input((size_t)frames);
    for (int i = 0; i < frames; i++)
        input[(size_t)i] = (int16_t)((i * 37) % 20000 - 10000);
    FILE* out = fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Raw 16-bit samples with no header, in the machine's byte order, which is what the driver
    // hands to the capture device.
    fwrite(input.data(), 2, input.size(), out);
    fclose(out);
    {
        DiskAudio disk(file);
        ASSERT_TRUE(disk.ready) << SDL_GetError();
        IDirectSoundCapture* capture = nullptr;
        ASSERT_EQ(DirectSoundCaptureCreate8(nullptr, &capture, nullptr), DS_OK);
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = 88200;
        DSCBUFFERDESC desc{};
        desc.dwSize = sizeof(desc);
        // One second of 16-bit mono at 44100 Hz is 88200 bytes. The 8000 frames (16000 bytes) fit
        // before the buffer wraps, so offset 0 holds the first captured sample.
        desc.dwBufferBytes = 44100 * 2;
        desc.lpwfxFormat = &format;
        IDirectSoundCaptureBuffer* buffer = nullptr;
        ASSERT_EQ(capture->CreateCaptureBuffer(&desc, &buffer, nullptr), DS_OK);
        ASSERT_EQ(buffer->Start(DSCBSTART_LOOPING), DS_OK);
        DWORD position = 0;
        // Polls every 10 ms, for at most about 10 seconds, until 16000 bytes have been captured.
        for (int i = 0; i < 1000 && position < (DWORD)frames * 2; i++) {
            Sleep(10);
            buffer->GetCurrentPosition(&position, nullptr);
        }
        buffer->Stop();
        ASSERT_GE(position, (DWORD)frames * 2);
        void* p1 = nullptr;
        DWORD n1 = 0;
        ASSERT_EQ(buffer->Lock(0, (DWORD)frames * 2, &p1, &n1, nullptr, nullptr, 0), DS_OK);
        // No wrap was needed, so the whole range comes back as one block.
        ASSERT_EQ(n1, (DWORD)frames * 2);
        EXPECT_EQ(memcmp(p1, input.data(), n1), 0);
        buffer->Unlock(p1, n1, nullptr, 0);
        // Starts at a non-zero value so that a call leaving it untouched fails; 0 means the
        // stopped buffer no longer captures.
        DWORD status = 1;
        buffer->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        buffer->Release();
        capture->Release();
    }
    // Runs after the block's end, once DiskAudio has restored the default driver.
    remove(file.c_str());
    rmdir(folder);
}

}  // namespace
