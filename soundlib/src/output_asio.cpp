/*
 * Plays the software mixer's output through an ASIO driver without a mixer thread. The driver's
 * buffer-switch callback mixes one block of `blocklength` frames into `g_mix`, which holds 16-bit
 * interleaved stereo, under the software lock. It then converts the left and right halves into the
 * two chosen output buffers in each buffer's sample type. `SNDX_ASIO_Open` picks the driver and
 * channel pair from the device name, negotiates the rate and fills the shared globals. Sample
 * allocation then creates the driver's buffers and registers the callbacks, and a channel start
 * starts the driver. Open must run before sample allocation, because `g_inputs`, `g_outputs` and
 * `g_preferred` come from it.
 */
#include "soundlib/src/output_asio.h"

#include "soundlib/src/asio_host.h"
#include "soundlib/src/output_nosound.h"
#include "soundlib/src/sndx_channel.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_string.h"
#include "soundlib/src/sndx_system.h"
#include "soundlib/src/sndx_time.h"
#include "soundlib/x86common/src/mixer.h"

#include <cstdio>
#include <cstring>

namespace {

// `SNDX_ASIO_ParseDeviceName` finds this text with `strstr`; the driver name is everything before
// it.
const char kLeftMarker[] = ": Left";

// Filled by `getBufferSize` in Open. `g_preferred` becomes the block length and the frame count
// passed to `createBuffers`.
long g_minSize = 0;
long g_maxSize = 0;
long g_preferred = 0;
long g_granularity = 0;
// Channel counts from `getChannels` in Open. The buffer-info arrays hold `g_inputs + g_outputs`
// entries, inputs first.
long g_inputs = 0;
long g_outputs = 0;
// One entry per driver channel, inputs at [0, g_inputs) and outputs after. `g_channelInfos` runs
// parallel and supplies each buffer's sample type to `SNDX_ASIO_Convert`.
ASIOBufferInfo* g_bufferInfos = nullptr;
ASIOChannelInfo* g_channelInfos = nullptr;
ASIOCallbacks g_callbacks;
// Output channel numbers fed from the mix's left and right sides. Open resets them to 0 and 1
// before parsing, so a name without channels uses the first pair.
int g_left = 0;
int g_right = 1;
// Whether the driver answered `outputReady` with `ASE_OK` in Open; the callback calls it after
// each block only in that case.
bool g_outputReady = false;
// Interleaved 16-bit stereo mix buffer. `g_mixBytes` is its size in bytes and is the wrap length
// used by `SampleLock`.
int16_t* g_mix = nullptr;
int g_mixBytes = 0;
// Driver info passed to `SNDX_ASIOHost_Init` in Open.
SNDX_ASIODRIVERINFO g_info;

// Writes the low `bytes` bytes of `v`, most significant first. For example, v = 0x12345678 with
// bytes 4 gives 12 34 56 78.
void PutBig(uint8_t* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        p[i] = (uint8_t)(v >> (8 * (bytes - 1 - i)));
}

// Mixes a whole block, then converts it into the output buffers. `blockindex` is reset to 0 so the
// block is mixed from the start of `g_mix`, which is where `SNDX_ASIO_Convert` reads frame 0. The
// mix runs under the software lock. Nothing is written when `index` is outside 0..1 (the driver's
// two half-buffers), or when no driver, mixer, buffers or mix exist. The time spent is reported
// from `start`.
ASIOTime* BufferSwitchTimeInfo(ASIOTime*, long index, ASIOBool)
{
    SNDX_SystemState* state = SNDX_State;
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (!driver || !state->mixer || !g_bufferInfos || !g_mix)
        return nullptr;
    const unsigned start = SNDX_Time_GetUs();
    SNDX_Software_Lock();
    state->mixer->blockindex = 0;
    SNDX_Software_MixBlock(0, state->blocklength);
    SNDX_Software_Unlock();
    const int frames = state->blocklength;
    // Walks only the output entries, which follow the inputs.
    for (long i = g_inputs; i < g_inputs + g_outputs; i++) {
        const ASIOBufferInfo& info = g_bufferInfos[i];
        // Side 0 reads the mix's left samples and side 1 its right; outputs that are neither
        // chosen channel stay untouched.
        const int side = info.channelNum == g_left ? 0 : (info.channelNum == g_right ? 1 : -1);
        if (side < 0 || index < 0 || index > 1)
            continue;
        SNDX_ASIO_Convert(g_channelInfos[i].type, g_mix, side, info.buffers[index], frames);
    }
    if (g_outputReady)
        driver->outputReady();
    SNDX_Software_UpdateCpu(start);
    return nullptr;
}

// Callback for drivers that do not use the time-info form. It builds a zeroed `ASIOTime` and marks
// the sample position and system time valid only when the driver reports them, then delegates.
void BufferSwitch(long index, ASIOBool direct)
{
    ASIOTime time;
    memset(&time, 0, sizeof(time));
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (driver && driver->getSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    BufferSwitchTimeInfo(&time, index, direct);
}

// The rate is fixed at Open; a change reported later is ignored.
void SampleRateChanged(ASIOSampleRate)
{
}

// Disposes the driver's buffers only when `g_bufferInfos` shows they were requested. It then frees
// all three arrays and leaves every pointer null and the size zero, so `SampleAlloc` can run
// again.
void FreeBuffers()
{
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (driver && g_bufferInfos)
        driver->disposeBuffers();
    SNDX_MEMFREE(g_bufferInfos);
    SNDX_MEMFREE(g_channelInfos);
    SNDX_MEMFREE(g_mix);
    g_bufferInfos = nullptr;
    g_channelInfos = nullptr;
    g_mix = nullptr;
    g_mixBytes = 0;
}

// The sample's length and mode size `g_mix`. For example, 512 frames of 16-bit stereo gives 512 ×
// 2 × 2 = 2048 bytes. The driver buffers themselves are `g_preferred` frames per channel.
bool SampleAlloc(SNDX_SAMPLE* sample)
{
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (!driver) {
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }
    const long total = g_inputs + g_outputs;
    // At least one entry is allocated, so the allocation size is never zero when the driver
    // reports no channels.
    g_bufferInfos = (ASIOBufferInfo*)SNDX_CALLOC(sizeof(ASIOBufferInfo) * (size_t)(total > 0 ? total : 1));
    g_channelInfos = (ASIOChannelInfo*)SNDX_CALLOC(sizeof(ASIOChannelInfo) * (size_t)(total > 0 ? total : 1));
    long long bytes = (long long)sample->length * ((sample->mode & SNDX_16BITS) ? 2 : 1)
        * ((sample->mode & SNDX_STEREO) ? 2 : 1);
    g_mix = (int16_t*)SNDX_CALLOC((size_t)bytes);
    if (!g_bufferInfos || !g_channelInfos || !g_mix) {
        FreeBuffers();
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    g_mixBytes = (int)bytes;
    // Numbers each entry within its direction. With 2 inputs and 4 outputs, entries 0–1 are input
    // channels 0–1 and entries 2–5 are output channels 0–3.
    for (long i = 0; i < total; i++) {
        g_bufferInfos[i].isInput = i < g_inputs ? 1 : 0;
        g_bufferInfos[i].channelNum = i < g_inputs ? i : i - g_inputs;
    }
    // The callbacks are filled in before `createBuffers`, which receives the address of
    // `g_callbacks`.
    g_callbacks.bufferSwitch = BufferSwitch;
    g_callbacks.sampleRateDidChange = SampleRateChanged;
    g_callbacks.asioMessage = SNDX_ASIO_Message;
    g_callbacks.bufferSwitchTimeInfo = BufferSwitchTimeInfo;
    if (driver->createBuffers(g_bufferInfos, total, g_preferred, &g_callbacks) != ASE_OK) {
        // Clearing `g_bufferInfos` first makes `FreeBuffers` skip `disposeBuffers` for buffers
        // that were never created.
        SNDX_MEMFREE(g_bufferInfos);
        g_bufferInfos = nullptr;
        FreeBuffers();
        SNDX_SetError(SNDX_ERR_CREATEBUFFER);
        return false;
    }
    // `getChannelInfo` supplies each buffer's sample type, which the buffer switch passes to
    // `SNDX_ASIO_Convert`.
    for (long i = 0; i < total; i++) {
        g_channelInfos[i].channel = g_bufferInfos[i].channelNum;
        g_channelInfos[i].isInput = g_bufferInfos[i].isInput;
        driver->getChannelInfo(&g_channelInfos[i]);
    }
    return true;
}

void SampleFree(SNDX_SAMPLE*)
{
    FreeBuffers();
}

// Hands out a region of `g_mix` with wrap-around. Length is capped at the buffer size and the
// offset is reduced modulo it. For example, with 2048 bytes, offset 1536 and length 1024 give 512
// bytes at 1536 plus 512 bytes from the start.
bool SampleLock(SNDX_SAMPLE*, int offset, int length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2)
{
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    if (!g_mix || offset < 0 || length < 0 || g_mixBytes <= 0)
        return false;
    if (length > g_mixBytes)
        length = g_mixBytes;
    offset %= g_mixBytes;
    *ptr1 = (char*)g_mix + offset;
    if (offset + length <= g_mixBytes) {
        *len1 = (unsigned)length;
    } else {
        *len1 = (unsigned)(g_mixBytes - offset);
        *ptr2 = g_mix;
        *len2 = (unsigned)(length - (g_mixBytes - offset));
    }
    return true;
}

// Starting any channel starts the driver; mixing then happens in the buffer-switch callbacks.
bool ChannelStart(SNDX_DSPUNIT*, SNDX_CHANNEL*, SNDX_SAMPLE*)
{
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (!driver || driver->start() != ASE_OK) {
        SNDX_SetError(SNDX_ERR_PLAY);
        return false;
    }
    return true;
}

// Stopping a channel stops the whole driver and always reports success.
bool ChannelStop(SNDX_CHANNEL*)
{
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (driver)
        driver->stop();
    return true;
}

// No play position is tracked; it always reads 0.
unsigned ChannelPosition(SNDX_CHANNEL*)
{
    return 0;
}

}  // namespace

// Copies the whole name first, so `driver` holds the full device name when no channels are found.
// For example, "Card: Left = ASIO CH 2 Right = ASIO CH 3" yields "Card", 2 and 3. A negative
// channel number is rejected and leaves `left` and `right` untouched. The cut is written only when
// it falls inside the driver buffer.
bool SNDX_ASIO_ParseDeviceName(const char* device, char* driver, int driversize, int* left, int* right)
{
    SNDX_String_CopyFit(driver, device, driversize);
    const char* marker = strstr(device, kLeftMarker);
    if (!marker)
        return false;
    int l = 0;
    int r = 0;
    if (sscanf(marker, ": Left = ASIO CH %d Right = ASIO CH %d", &l, &r) != 2 || l < 0 || r < 0)
        return false;
    const int cut = (int)(marker - device);
    if (cut < driversize)
        driver[cut] = 0;
    *left = l;
    *right = r;
    return true;
}

// Reads `mix[2n + side]`, one side of each interleaved frame. Integer forms put the 16-bit value
// in the top bytes and zero-fill below. Float forms use v / 32768, so -16384 becomes -0.5. Output
// stride is 2, 3, 4 or 8 bytes per frame according to the type.
void SNDX_ASIO_Convert(long type, const int16_t* mix, int side, void* out, int frames)
{
    uint8_t* bytes = (uint8_t*)out;
    for (int n = 0; n < frames; n++) {
        const int16_t v = mix[2 * n + side];
        // The unsigned copy gives the raw bit pattern that is split into `high` and `low`.
        const uint16_t u = (uint16_t)v;
        const uint8_t high = (uint8_t)(u >> 8);
        const uint8_t low = (uint8_t)u;
        const float f = v / 32768.0f;
        switch (type) {
        case ASIOSTInt16MSB: bytes[2 * n] = high; bytes[2 * n + 1] = low; break;
        case ASIOSTInt24MSB: bytes[3 * n] = high; bytes[3 * n + 1] = low; bytes[3 * n + 2] = 0; break;
        // Shifting by 16 puts the sample in the top half: 0x1234 becomes 12 34 00 00.
        case ASIOSTInt32MSB: PutBig(bytes + 4 * n, (uint32_t)u << 16, 4); break;
        case ASIOSTFloat32MSB: {
            uint32_t bits;
            memcpy(&bits, &f, 4);
            PutBig(bytes + 4 * n, bits, 4);
            break;
        }
        // The double's bit pattern is written byte by byte, most significant first.
        case ASIOSTFloat64MSB: {
            const double d = f;
            uint64_t bits;
            memcpy(&bits, &d, 8);
            for (int i = 0; i < 8; i++)
                bytes[8 * n + i] = (uint8_t)(bits >> (8 * (7 - i)));
            break;
        }
        // Copies the value's two bytes in the host's byte order.
        case ASIOSTInt16LSB: memcpy(bytes + 2 * n, &v, 2); break;
        case ASIOSTInt24LSB: bytes[3 * n] = 0; bytes[3 * n + 1] = low; bytes[3 * n + 2] = high; break;
        case ASIOSTInt32LSB: bytes[4 * n] = 0; bytes[4 * n + 1] = 0; bytes[4 * n + 2] = low; bytes[4 * n + 3] = high; break;
        case ASIOSTFloat32LSB: memcpy(bytes + 4 * n, &f, 4); break;
        case ASIOSTFloat64LSB: {
            const double d = f;
            memcpy(bytes + 8 * n, &d, 8);
            break;
        }
        default:
            // The aligned 32-bit forms: silence.
            memset(bytes + 4 * n, 0, 4);
            break;
        }
    }
}

// For `kAsioSelectorSupported`, answers 1 for the seven listed selectors and 0 otherwise. The
// engine version query returns 2. Reset, resync, latency-change and time-info selectors return 1.
// Every other selector, including the time-code and MMC ones, returns 0.
long SNDX_ASIO_Message(long selector, long value, void*, double*)
{
    switch (selector) {
    case kAsioSelectorSupported:
        return (value == kAsioEngineVersion || value == kAsioResetRequest || value == kAsioResyncRequest
                || value == kAsioLatenciesChanged || value == kAsioSupportsTimeInfo || value == kAsioSupportsTimeCode
                || value == kAsioMMCCommand)
            ? 1
            : 0;
    case kAsioEngineVersion:
        return 2;
    case kAsioResetRequest:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo:
        return 1;
    }
    return 0;
}

bool SNDX_ASIO_Enumerate()
{
    SNDX_SystemState* state = SNDX_State;
    // The host is freed at the end only if this call created it.
    const bool made = !SNDX_ASIOHost_Exists();
    if (!SNDX_ASIOHost_Create())
        return false;
    state->numdrivers = 0;
    // Each driver contributes one device per adjacent output pair; 4 outputs give pairs (0,1),
    // (1,2) and (2,3). Listing stops once `SNDX_MAXDRIVERS` names exist.
    for (int d = 0; d < SNDX_ASIOHost_Count() && state->numdrivers < SNDX_MAXDRIVERS; d++) {
        char name[SNDX_DRIVERNAMELEN];
        SNDX_String_CopyFit(name, SNDX_ASIOHost_Name(d), SNDX_DRIVERNAMELEN);
        if (!SNDX_ASIOHost_Load(name))
            continue;
        SNDX_ASIODRIVERINFO info{};
        info.asioversion = 2;
        info.systemhandle = state->window;
        IASIO* driver = SNDX_ASIOHost_Driver();
        if (SNDX_ASIOHost_Init(&info) == ASE_OK && driver) {
            long inputs = 0;
            long outputs = 0;
            driver->getChannels(&inputs, &outputs);
            for (long i = 0; i + 1 < outputs && state->numdrivers < SNDX_MAXDRIVERS; i++) {
                char device[256];
                snprintf(device, sizeof(device), "%s: Left = ASIO CH %ld Right = ASIO CH %ld", name, i, i + 1);
                SNDX_String_CopyFit(state->drivernames[state->numdrivers++], device, SNDX_DRIVERNAMELEN);
            }
        }
        // Each driver is unloaded after its channels are read, whether or not it initialised.
        SNDX_ASIOHost_Unload();
    }
    if (made)
        SNDX_ASIOHost_Free();
    return true;
}

// Enumerates drivers if needed and falls back to device 0 for an index out of range. It loads the
// named driver, then sets the block sizes and rate in the shared state. Every failure after the
// host exists frees the host and reports `SNDX_ERR_INIT`.
bool SNDX_ASIO_Open(int mixrate)
{
    SNDX_SystemState* state = SNDX_State;
    if (!state->enumerated)
        SNDX_EnumerateDrivers();
    if (state->numdrivers <= 0) {
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    const int index = state->deviceindex < 0 || state->deviceindex >= state->numdrivers ? 0 : state->deviceindex;
    char name[SNDX_DRIVERNAMELEN];
    g_left = 0;
    g_right = 1;
    // The result is ignored: without channels the name stays whole and the 0/1 defaults remain.
    SNDX_ASIO_ParseDeviceName(state->drivernames[index], name, sizeof(name), &g_left, &g_right);
    if (!SNDX_ASIOHost_Create()) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    memset(&g_info, 0, sizeof(g_info));
    g_info.asioversion = 2;
    g_info.systemhandle = state->window;
    IASIO* driver = nullptr;
    if (!SNDX_ASIOHost_Load(name) || SNDX_ASIOHost_Init(&g_info) != ASE_OK || !(driver = SNDX_ASIOHost_Driver())
        || driver->getBufferSize(&g_minSize, &g_maxSize, &g_preferred, &g_granularity) != ASE_OK) {
        SNDX_ASIOHost_Free();
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    ASIOSampleRate rate = 0;
    driver->getSampleRate(&rate);
    // The requested rate is set only when it differs, and is read back after a successful set.
    if (rate != (double)mixrate && driver->setSampleRate((double)mixrate) == ASE_OK)
        driver->getSampleRate(&rate);
    // The library mixes at whatever rate the driver runs.
    if (rate <= 0 || rate > 96000 || g_preferred <= 0) {
        SNDX_ASIOHost_Free();
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    // With `g_preferred` 512 at 48000 Hz, `buffersamples` is 1024 and `bufferlengthms` is 1024 ×
    // 1000 / 48000 ≈ 21.3.
    state->mixrate = (int)rate;
    state->blocklength = (int)g_preferred;
    state->buffersamples = (int)g_preferred * 2;
    state->mixbufferlength = state->buffersamples;
    state->bufferlengthms = (float)state->buffersamples * 1000.0f / (float)state->mixrate;
    // Probed once here; the buffer switch relies on this answer.
    g_outputReady = driver->outputReady() == ASE_OK;
    // Both chosen channels must exist among the driver's outputs.
    if (driver->getChannels(&g_inputs, &g_outputs) != ASE_OK || g_left >= g_outputs || g_right >= g_outputs) {
        SNDX_ASIOHost_Free();
        SNDX_SetError(SNDX_ERR_INIT);
        return false;
    }
    // This output mixes everything in software and reports no hardware channels.
    SNDX_Output_ASIO.usehw3d = 0;
    SNDX_Output_ASIO.usehw2d = 0;
    state->hw3dchannels = 0;
    state->hw2dchannels = 0;
    state->extrachannels = SNDX_CHANNEL_EXTRA;
    return true;
}

// Stopping first ends the driver's buffer switches before the buffers and the mix buffer are
// released.
void SNDX_ASIO_Close()
{
    IASIO* driver = SNDX_ASIOHost_Driver();
    if (driver)
        driver->stop();
    FreeBuffers();
    SNDX_ASIOHost_Free();
}

// The mix buffer is the sample's only storage; there is no upload step, and unlocking uses the
// no-sound call.
void SNDX_ASIO_InitSample(SNDX_SAMPLE* sample)
{
    sample->opAlloc = SampleAlloc;
    sample->opFree = SampleFree;
    sample->opUpload = nullptr;
    sample->opLock = SampleLock;
    sample->opUnlock = SNDX_NoSound_SampleUnlock;
}

// Starts from the no-sound channel calls and replaces start, stop and position.
void SNDX_ASIO_InitChannel(SNDX_CHANNEL* channel)
{
    SNDX_NoSound_InitChannel(channel);
    channel->opStart = ChannelStart;
    channel->opStop = ChannelStop;
    channel->opGetPosition = ChannelPosition;
}

// The loaded driver interface, or null when no driver is loaded.
void* SNDX_ASIO_GetHandle()
{
    return SNDX_ASIOHost_Driver();
}

// Entries follow the output driver record's order. Recording falls to the no-sound calls and the
// per-frame update to the software mixer's.
SNDX_OUTPUT_DRIVER SNDX_Output_ASIO = {
    0,
    0,
    0,
    SNDX_ASIO_Enumerate,
    SNDX_ASIO_Open,
    SNDX_ASIO_Close,
    SNDX_ASIO_InitSample,
    SNDX_ASIO_InitChannel,
    nullptr,
    SNDX_ASIO_GetHandle,
    nullptr,
    SNDX_Software_Update,
    SNDX_NoSound_ReverbInit,
    SNDX_Output_SetReverbShared,
    SNDX_Output_GetReverbShared,
    SNDX_NoSound_RecordEnumerate,
    SNDX_NoSound_RecordPrepare,
    SNDX_NoSound_RecordStart,
    SNDX_NoSound_RecordStop,
    SNDX_NoSound_RecordGetPosition,
    SNDX_NoSound_RecordLock,
    SNDX_NoSound_RecordUnlock,
};
