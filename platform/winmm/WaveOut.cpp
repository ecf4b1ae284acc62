#include "platform/winmm/WaveOut.h"
#include "platform/user32/SdlMemory.h"

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct HWAVEOUT__ {
    SDL_AudioDeviceID device = 0;
    std::mutex lock;                // the audio callback, writes and position reads
    std::deque<WAVEHDR*> queue;     // written blocks, the one playing first
    DWORD offset = 0;               // bytes of the front block already played
    bool looping = false;
    DWORD loopsleft = 0;
    unsigned long long played = 0;  // bytes played since open or reset
    bool closing = false;           // closed ahead: holds no block, takes none
    std::thread closer;             // the device's close in SDL2, once closed ahead
};

namespace {

// SDL2's "disk" audio driver writes to the file SDL_DISKAUDIOFILE names when
// the device opens, long after the program changed into its data folder. A
// relative name is therefore taken from the folder the program started in,
// as the layer takes its other settings, before anything changes folders.
const bool g_diskAudioFileAnchored = [] {
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    if (!file || !*file || file[0] == '/')
        return false;
    char folder[4096];
    if (!::getcwd(folder, sizeof(folder)))
        return false;
    return ::setenv("SDL_DISKAUDIOFILE", (std::string(folder) + "/" + file).c_str(), 1) == 0;
}();

std::mutex& HandlesLock()
{
    static std::mutex lock;
    return lock;
}

std::set<HWAVEOUT>& Handles()
{
    static std::set<HWAVEOUT> handles;
    return handles;
}

bool Known(HWAVEOUT waveOut)
{
    std::lock_guard<std::mutex> guard(HandlesLock());
    return waveOut && Handles().count(waveOut) != 0;
}

// Handles closed by the program while their device's close (begun by
// Kb2WaveOutCloseAhead) still runs: freed once it has ended. Never freed
// itself, so that the join at the process's exit finds it whole.
std::mutex& RetiredLock()
{
    static std::mutex* lock = new std::mutex();
    return *lock;
}

std::vector<HWAVEOUT>& Retired()
{
    static std::vector<HWAVEOUT>* retired = new std::vector<HWAVEOUT>();
    return *retired;
}

// Waits for the closes begun ahead: those of the handles already closed,
// which are then freed, and those of the handles still open.
void JoinClosesAhead()
{
    std::vector<HWAVEOUT> retired;
    {
        std::lock_guard<std::mutex> guard(RetiredLock());
        retired.swap(Retired());
    }
    for (HWAVEOUT waveOut : retired) {
        waveOut->closer.join();
        delete waveOut;
    }
    std::lock_guard<std::mutex> guard(HandlesLock());
    for (HWAVEOUT waveOut : Handles())
        if (waveOut->closer.joinable())
            waveOut->closer.join();
}

void JoinClosesAheadAtExit()
{
    JoinClosesAhead();
}

bool AudioReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        SdlMemory::install();
        ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return ready;
}

// Device 0 is the one the system plays to by default (whatever the audio
// server routes it to); devices 1 and up are the listed output devices in
// the order the driver lists them.
int DeviceCount()
{
    if (!AudioReady())
        return 0;
    const int listed = SDL_GetNumAudioDevices(0);
    return 1 + (listed < 0 ? 0 : listed);
}

// The name SDL opens device `deviceId` by: null for the default device.
const char* DeviceName(UINT deviceId)
{
    return deviceId == 0 ? nullptr : SDL_GetAudioDeviceName((int)deviceId - 1, 0);
}

constexpr DWORD LOOP_FOREVER = 0xFFFFFFFFu;

void FinishFront(HWAVEOUT waveOut)
{
    WAVEHDR* header = waveOut->queue.front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    waveOut->queue.pop_front();
    waveOut->offset = 0;
    waveOut->looping = false;
}

// Copies bytes of a written block to the device. A program may go on
// writing a block that loops (its ring) ahead of the place being played, as
// it may on Windows; the bytes are read one atomic access at a time, so that
// such a program's writes, made the same way, never race with this copy.
void CopyPlayed(Uint8* to, const char* from, int bytes)
{
    for (int i = 0; i < bytes; i++)
        to[i] = (Uint8)__atomic_load_n(from + i, __ATOMIC_RELAXED);
}

void SDLCALL AudioCallback(void* userdata, Uint8* stream, int length)
{
    HWAVEOUT waveOut = (HWAVEOUT)userdata;
    std::lock_guard<std::mutex> guard(waveOut->lock);
    int done = 0;
    while (done < length && !waveOut->queue.empty()) {
        WAVEHDR* header = waveOut->queue.front();
        if (header->dwBufferLength == 0 || !header->lpData) {
            FinishFront(waveOut);
            continue;
        }
        if (waveOut->offset == 0 && !waveOut->looping && (header->dwFlags & WHDR_BEGINLOOP)
            && (header->dwFlags & WHDR_ENDLOOP)) {
            waveOut->looping = true;
            waveOut->loopsleft = header->dwLoops;
        }
        const DWORD available = header->dwBufferLength - waveOut->offset;
        const int n = (int)std::min<DWORD>(available, (DWORD)(length - done));
        CopyPlayed(stream + done, header->lpData + waveOut->offset, n);
        done += n;
        waveOut->offset += (DWORD)n;
        waveOut->played += (unsigned long long)n;
        if (waveOut->offset >= header->dwBufferLength) {
            if (waveOut->looping && (waveOut->loopsleft == LOOP_FOREVER || waveOut->loopsleft > 1)) {
                if (waveOut->loopsleft != LOOP_FOREVER)
                    waveOut->loopsleft--;
                waveOut->offset = 0;
            } else {
                FinishFront(waveOut);
            }
        }
    }
    if (done < length)
        memset(stream + done, 0, (size_t)(length - done));
}

}  // namespace

UINT WINAPI waveOutGetNumDevs()
{
    return (UINT)DeviceCount();
}

MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR deviceId, LPWAVEOUTCAPSA caps, UINT size)
{
    if (!caps || size < sizeof(WAVEOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    const int count = DeviceCount();
    if (count == 0)
        return MMSYSERR_NODRIVER;
    const char* name = "Default audio device";
    if (deviceId != (UINT_PTR)WAVE_MAPPER && (UINT)deviceId != WAVE_MAPPER) {
        if (deviceId >= (UINT_PTR)count)
            return MMSYSERR_BADDEVICEID;
        const char* listed = DeviceName((UINT)deviceId);
        if (listed)
            name = listed;
    }
    memset(caps, 0, sizeof(*caps));
    strncpy(caps->szPname, name, MAXPNAMELEN - 1);
    caps->wChannels = 2;
    caps->vDriverVersion = 0x0100;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT waveOut, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR, DWORD_PTR,
                            DWORD flags)
{
    if (!format || (!waveOut && !(flags & WAVE_FORMAT_QUERY)))
        return MMSYSERR_INVALPARAM;
    if ((flags & CALLBACK_TYPEMASK) != CALLBACK_NULL)
        return MMSYSERR_NOTSUPPORTED;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16
        || (format->nChannels != 1 && format->nChannels != 2) || format->nSamplesPerSec == 0
        || format->nSamplesPerSec > 0x7FFFFFFF)
        return WAVERR_BADFORMAT;
    const int count = DeviceCount();
    if (count == 0)
        return MMSYSERR_NODRIVER;
    const char* name = nullptr;  // the default device (the mapper and device 0)
    if (deviceId != WAVE_MAPPER && (int)deviceId >= 0) {
        if ((int)deviceId >= count)
            return MMSYSERR_BADDEVICEID;
        name = DeviceName(deviceId);
    }
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;

    // A device still closing is let go first: SDL2 opens and closes its
    // devices one at a time, and a real one may be free only once closed.
    JoinClosesAhead();
    static const bool joinAtExit = [] {
        // Made before the exit handler is registered, so they outlive it.
        HandlesLock();
        Handles();
        RetiredLock();
        Retired();
        return std::atexit(&JoinClosesAheadAtExit) == 0;
    }();
    (void)joinAtExit;
    HWAVEOUT handle = new HWAVEOUT__();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = (int)format->nSamplesPerSec;
    want.format = AUDIO_S16SYS;
    want.channels = (Uint8)format->nChannels;
    want.samples = 512;  // well under one mixing block
    want.callback = AudioCallback;
    want.userdata = handle;
    SDL_AudioSpec have;
    handle->device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (handle->device == 0) {
        delete handle;
        return MMSYSERR_ERROR;
    }
    {
        std::lock_guard<std::mutex> guard(HandlesLock());
        Handles().insert(handle);
    }
    SDL_PauseAudioDevice(handle->device, 0);
    *waveOut = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT waveOut)
{
    if (!Known(waveOut))
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(waveOut->lock);
        if (!waveOut->queue.empty())
            return WAVERR_STILLPLAYING;
    }
    {
        std::lock_guard<std::mutex> guard(HandlesLock());
        Handles().erase(waveOut);
        if (waveOut->closing) {
            // Closed ahead: freed once that close has ended.
            if (waveOut->closer.joinable()) {
                std::lock_guard<std::mutex> retired(RetiredLock());
                Retired().push_back(waveOut);
            } else {
                delete waveOut;
            }
            return MMSYSERR_NOERROR;
        }
    }
    SDL_CloseAudioDevice(waveOut->device);  // waits for a running callback
    delete waveOut;
    return MMSYSERR_NOERROR;
}

void Kb2WaveOutCloseAhead()
{
    std::lock_guard<std::mutex> handles(HandlesLock());
    for (HWAVEOUT waveOut : Handles()) {
        if (waveOut->closing)
            continue;
        {
            std::lock_guard<std::mutex> guard(waveOut->lock);
            waveOut->closing = true;
            while (!waveOut->queue.empty())
                FinishFront(waveOut);
        }
        // The callback may still run until the close returns: the handle
        // lives on until the thread has been joined.
        const SDL_AudioDeviceID device = waveOut->device;
        waveOut->closer = std::thread([device] { SDL_CloseAudioDevice(device); });
    }
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT size)
{
    if (!Known(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(waveOut->lock);
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT waveOut, LPWAVEHDR header, UINT size)
{
    if (!Known(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(waveOut->lock);
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT waveOut, LPWAVEHDR header, UINT size)
{
    if (!Known(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(waveOut->lock);
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    if (waveOut->closing) {
        // Nothing is played any more: the block is done at once.
        header->dwFlags |= WHDR_DONE;
        return MMSYSERR_NOERROR;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    waveOut->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT waveOut)
{
    if (!Known(waveOut))
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(waveOut->lock);
    while (!waveOut->queue.empty())
        FinishFront(waveOut);
    waveOut->played = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetPosition(HWAVEOUT waveOut, LPMMTIME time, UINT size)
{
    if (!Known(waveOut))
        return MMSYSERR_INVALHANDLE;
    if (!time || size < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> guard(waveOut->lock);
    time->wType = TIME_BYTES;
    time->u.cb = (DWORD)waveOut->played;
    return MMSYSERR_NOERROR;
}
