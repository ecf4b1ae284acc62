/*
 * Decodes ASF audio through the Windows Media runtime's synchronous reader, which is bound lazily
 * from "wmvcore.dll". SNDX_ASF_Open checks the header id, wraps the library file in a CROStream
 * for the reader, selects the audio stream alone, takes its 16-bit PCM format and derives the byte
 * length from the "Duration" header attribute; the SNDX_ASF_STATE it builds is the decoder handle.
 * ReadBlock serves decoded runtime samples and keeps any unread rest pending, while SetTime drops
 * that rest and moves the reader. LoadSample decodes everything into a sample and frees the
 * decoder; OpenStream gives the decoder to a stream whose read, seek and close callbacks wrap
 * these calls.
 */
#include "soundlib/src/format_asf.h"

#include "platform/kernel32/kernel32.h"
#include "platform/wmvcore/wmvcore.h"
#include "soundlib/src/CROStream.h"
#include "soundlib/src/sndx_file.h"
#include "soundlib/src/sndx_memory.h"
#include "soundlib/src/sndx_sample.h"
#include "soundlib/src/sndx_stream.h"
#include "soundlib/src/sndx_system.h"

#include <cstring>
#include <mutex>

namespace {

// Signature of "WMCreateSyncReader", which is looked up by name with GetProcAddress.
typedef HRESULT (*CREATESYNCREADER)(IUnknown* certificate, DWORD rights, IWMSyncReader** reader);

// The 16 bytes an ASF file must begin with; Open compares them before binding the runtime.
const unsigned char ASF_HEADER_ID[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// Block size reported when no output format gives a sample size.
constexpr int ASF_DEFAULTBLOCK = 65536;

// Guards runtimeModule and createSyncReader, which SNDX_ASF_LoadRuntime binds for later opens.
std::mutex runtimeMutex;
HMODULE runtimeModule = nullptr;
CREATESYNCREADER createSyncReader = nullptr;

// Frees the partly built state (pending buffer, reader, stream) and records the error, so each
// failure after the state exists returns through here.
bool Fail(SNDX_ASF_STATE* state, int error)
{
    SNDX_ASF_Free(state);
    SNDX_SetError(error);
    return false;
}

// ReadBlock hands over at most the rest of one runtime sample, so this loops until the request is
// full; at the end of the data it returns false, with *produced holding the partial count.
bool StreamRead(SNDX_STREAM* stream, void* destination, int bytes, int* produced)
{
    *produced = 0;
    while (*produced < bytes) {
        int got = bytes - *produced;
        if (!SNDX_ASF_ReadBlock(stream->decoder, nullptr, nullptr, (char*)destination + *produced, &got) || got <= 0)
            return false;
        *produced += got;
    }
    return true;
}

// Converts a frame position to milliseconds, rounding up: frame 1 at 44100 Hz gives (1000 + 44099)
// / 44100 = 1 ms, and frame 44100 gives 1000 ms. A rate of 0 counts as 1 so the division cannot
// fault.
bool StreamSeek(SNDX_STREAM* stream, unsigned pcm)
{
    const int rate = stream->frequency > 0 ? stream->frequency : 1;
    const unsigned long long ms = ((unsigned long long)pcm * 1000 + (unsigned)rate - 1) / (unsigned)rate;
    return SNDX_ASF_SetTime(stream->decoder, (unsigned)ms);
}

void StreamClose(SNDX_STREAM* stream)
{
    SNDX_ASF_Free(stream->decoder);
    stream->decoder = nullptr;
}

}  // namespace

// When the module loaded but the export was not found on an earlier call, only the lookup is
// retried.
bool SNDX_ASF_LoadRuntime()
{
    std::lock_guard<std::mutex> lock(runtimeMutex);
    if (createSyncReader)
        return true;
    if (!runtimeModule) {
        // The system layer's media components join its module table on
        // first use.
        wmvcoreRegisterModule();
        runtimeModule = LoadLibraryA("wmvcore.dll");
        if (!runtimeModule)
            return false;
    }
    createSyncReader = (CREATESYNCREADER)GetProcAddress(runtimeModule, "WMCreateSyncReader");
    return createSyncReader != nullptr;
}

// Matches the first four bytes of each stream's type GUID against "auds" and "vids"; a later
// stream of the same kind overwrites an earlier one, and streams whose queries fail are skipped.
// If no audio stream is found, audiostream keeps the zero from the zero-filled state.
bool SNDX_ASF_FindStreams(SNDX_ASF_STATE* state, IWMProfile* profile)
{
    if (!state || !profile)
        return false;
    DWORD count = 0;
    if (FAILED(profile->GetStreamCount(&count)))
        return false;
    for (DWORD i = 0; i < count; ++i) {
        IWMStreamConfig* config = nullptr;
        if (FAILED(profile->GetStream(i, &config)) || !config)
            continue;
        GUID type;
        WORD number = 0;
        if (SUCCEEDED(config->GetStreamType(&type)) && SUCCEEDED(config->GetStreamNumber(&number))) {
            if (memcmp(&type, "auds", 4) == 0)
                state->audiostream = number;
            else if (memcmp(&type, "vids", 4) == 0)
                state->videostream = number;
        }
        config->Release();
    }
    return true;
}

// The reserved parameter is ignored. On success the mode becomes 16-bit signed mono or stereo,
// frames are 2 or 4 bytes, dataoffset is 0 and *decoder owns the state; on failure *decoder stays
// null and the thread error is set.
bool SNDX_ASF_Open(SNDX_FILE* file, unsigned* mode, int* frequency, int*, int* lengthbytes, void** decoder,
                   int* framebytes, int* blocksize, int* dataoffset, int* lengthms)
{
    if (!file)
        return false;
    *dataoffset = -1;
    *decoder = nullptr;
    SNDX_File_Seek(file, 0, 0);
    unsigned char id[16];
    if (SNDX_File_Read(id, 1, 16, file) != 16 || memcmp(id, ASF_HEADER_ID, 16) != 0 || !SNDX_ASF_LoadRuntime()) {
        SNDX_SetError(SNDX_ERR_FILE_FORMAT);
        return false;
    }
    SNDX_ASF_STATE* state = (SNDX_ASF_STATE*)SNDX_CALLOC(sizeof(SNDX_ASF_STATE));
    if (!state) {
        SNDX_SetError(SNDX_ERR_MEMORY);
        return false;
    }
    // Rewinds so that the reader's stream starts at the beginning of the file.
    SNDX_File_Seek(file, 0, 0);
    // The layer's apartments are counted per thread: this open's apartment
    // ends with it.
    if (FAILED(CoInitialize(nullptr))) {
        SNDX_MEMFREE(state);
        return false;
    }
    // Its destructor balances CoInitialize on every return below, successful or failed.
    struct Apartment {
        ~Apartment() { CoUninitialize(); }
    } apartment;
    const HRESULT created = createSyncReader(nullptr, 0, &state->reader);
    if (FAILED(created) || !state->reader) {
        state->reader = nullptr;
        // Only an out-of-memory result maps to a memory error; any other failure is a format
        // error.
        return Fail(state, created == E_OUTOFMEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_FORMAT);
    }
    state->stream = new CROStream;
    if (!state->stream)
        return Fail(state, SNDX_ERR_MEMORY);
    state->stream->SetFile(file);
    if (FAILED(state->reader->OpenStream(state->stream)))
        return Fail(state, SNDX_ERR_FILE_FORMAT);

    IWMProfile* profile = nullptr;
    if (FAILED(state->reader->QueryInterface(IID_IWMProfile, (void**)&profile)) || !profile)
        return Fail(state, SNDX_ERR_FILE_FORMAT);
    SNDX_ASF_FindStreams(state, profile);
    profile->Release();

    WORD selected = state->audiostream;
    WMT_STREAM_SELECTION on = WMT_ON;
    // SetRange(0, 0) reads from the start to the end. With FALSE the reader delivers decoded
    // output rather than compressed stream samples.
    if (FAILED(state->reader->SetRange(0, 0)) || FAILED(state->reader->SetStreamsSelected(1, &selected, &on))
        || FAILED(state->reader->SetReadStreamSamples(state->audiostream, FALSE)))
        return Fail(state, SNDX_ERR_FILE_FORMAT);

    DWORD outputs = 0;
    state->reader->GetOutputCount(&outputs);
    unsigned largest = 0;
    int channels = 0;
    // The largest lSampleSize over all outputs becomes the block size. Any WAVEFORMATEX output
    // other than 16-bit mono or stereo fails the open, and the last accepted one sets channels,
    // mode and frequency.
    for (DWORD i = 0; i < outputs; ++i) {
        IWMOutputMediaProps* props = nullptr;
        if (FAILED(state->reader->GetOutputFormat(i, 0, &props)) || !props)
            continue;
        DWORD size = 0;
        WM_MEDIA_TYPE* type = nullptr;
        // The first call, with no buffer, only reports the size the media type needs.
        if (SUCCEEDED(props->GetMediaType(nullptr, &size)) && size >= sizeof(WM_MEDIA_TYPE))
            type = (WM_MEDIA_TYPE*)SNDX_CALLOC(size);
        if (type && SUCCEEDED(props->GetMediaType(type, &size))) {
            if (type->lSampleSize > largest)
                largest = type->lSampleSize;
            if (IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) && type->pbFormat
                && type->cbFormat >= sizeof(WAVEFORMATEX)) {
                WAVEFORMATEX format;
                memcpy(&format, type->pbFormat, sizeof(format));
                if (format.wBitsPerSample != 16 || format.nChannels < 1 || format.nChannels > 2) {
                    SNDX_MEMFREE(type);
                    props->Release();
                    return Fail(state, SNDX_ERR_FILE_FORMAT);
                }
                channels = format.nChannels;
                *mode = (*mode & ~(SNDX_8BITS | SNDX_MONO | SNDX_STEREO)) | SNDX_16BITS
                        | (channels == 1 ? SNDX_MONO : SNDX_STEREO);
                *frequency = (int)format.nSamplesPerSec;
            }
        }
        if (type)
            SNDX_MEMFREE(type);
        props->Release();
    }
    // No usable WAVEFORMATEX output was found, or it claimed no rate.
    if (channels == 0 || *frequency < 1)
        return Fail(state, SNDX_ERR_FILE_FORMAT);

    IWMHeaderInfo* header = nullptr;
    if (FAILED(state->reader->QueryInterface(IID_IWMHeaderInfo, (void**)&header)) || !header)
        return Fail(state, SNDX_ERR_FILE_FORMAT);
    WORD streamnumber = 0;
    WMT_ATTR_DATATYPE datatype = WMT_TYPE_QWORD;
    WORD length = 0;
    unsigned long long duration = 0;
    // The first call only asks for the attribute's size; the value is read only when it is exactly
    // the 8 bytes of a QWORD.
    HRESULT found = header->GetAttributeByName(&streamnumber, L"Duration", &datatype, nullptr, &length);
    if (SUCCEEDED(found) && length == sizeof(duration))
        found = header->GetAttributeByName(&streamnumber, L"Duration", &datatype, (BYTE*)&duration, &length);
    header->Release();
    if (FAILED(found) || length != sizeof(duration))
        return Fail(state, SNDX_ERR_FILE_FORMAT);
    // Lengths beyond what the library's counters hold are a damaged header.
    const unsigned long long ms = duration / 10000;
    // Duration is in 100-ns units. For 3 s at 44100 Hz, duration 30000000 gives ms 3000 and
    // samples 44100 * 30000000 / 10000 / 1000 = 132300, which is 529200 bytes in stereo.
    const unsigned long long samples = (unsigned long long)*frequency * duration / 10000 / 1000;
    if (ms > 0x7FFFFFFF || samples * 2 * (unsigned)channels > 0x7FFFFFFF)
        return Fail(state, SNDX_ERR_FILE_BAD);
    if (lengthms)
        *lengthms = (int)ms;
    *lengthbytes = (int)(samples * 2 * (unsigned)channels);
    if (blocksize)
        *blocksize = largest ? (int)largest : ASF_DEFAULTBLOCK;
    *dataoffset = 0;
    *mode = (*mode & ~SNDX_UNSIGNED) | SNDX_SIGNED;
    *framebytes = channels == 1 ? 2 : 4;
    *decoder = state;
    return true;
}

// The two unnamed pointers are unused. Each call fetches a new runtime sample only when none is
// pending, and the reader updates state->lasttime with that sample's time.
bool SNDX_ASF_ReadBlock(void* decoder, void*, void*, void* destination, int* bytes)
{
    SNDX_ASF_STATE* state = (SNDX_ASF_STATE*)decoder;
    if (!state || !state->reader || !bytes || *bytes < 0 || (!destination && *bytes > 0))
        return false;
    if (!state->pending) {
        INSSBuffer* sample = nullptr;
        QWORD duration = 0;
        DWORD flags = 0;
        DWORD output = 0;
        WORD number = 0;
        if (FAILED(state->reader->GetNextSample(state->audiostream, &sample, &state->lasttime, &duration, &flags,
                                                &output, &number))
            || !sample) {
            *bytes = 0;
            return false;
        }
        state->pending = sample;
        state->pendingoffset = 0;
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    state->pending->GetBufferAndLength(&data, &length);
    // Guards against an offset past the buffer, which would otherwise wrap the unsigned
    // subtraction.
    const unsigned left = length > state->pendingoffset ? length - state->pendingoffset : 0;
    const unsigned copied = left < (unsigned)*bytes ? left : (unsigned)*bytes;
    if (copied)
        memcpy(destination, data + state->pendingoffset, copied);
    state->pendingoffset += copied;
    // A sample longer than the request keeps its rest for the next read.
    if (state->pendingoffset >= length) {
        state->pending->Release();
        state->pending = nullptr;
        state->pendingoffset = 0;
    }
    *bytes = (int)copied;
    return true;
}

// The pending rest belongs to the old position, so it is dropped before SetRange, whose start is
// in 100-ns units (milliseconds * 10000).
bool SNDX_ASF_SetTime(void* decoder, unsigned milliseconds)
{
    SNDX_ASF_STATE* state = (SNDX_ASF_STATE*)decoder;
    if (!state || !state->reader)
        return false;
    if (state->pending) {
        state->pending->Release();
        state->pending = nullptr;
        state->pendingoffset = 0;
    }
    return SUCCEEDED(state->reader->SetRange((QWORD)milliseconds * 10000, 0));
}

// Accepts null and partly built states, because every field starts zeroed and each is released
// only when set; the reader is closed before it is released.
bool SNDX_ASF_Free(void* decoder)
{
    SNDX_ASF_STATE* state = (SNDX_ASF_STATE*)decoder;
    if (!state)
        return true;
    if (state->pending)
        state->pending->Release();
    if (state->reader) {
        state->reader->Close();
        state->reader->Release();
    }
    if (state->stream)
        state->stream->Release();
    SNDX_MEMFREE(state);
    return true;
}

SNDX_SAMPLE* SNDX_ASF_LoadSample(int index, SNDX_FILE* file, unsigned mode, int* error)
{
    unsigned datamode = mode;
    int frequency = 0;
    int reserved = 0;
    int bytes = 0;
    int framebytes = 0;
    int blocksize = 0;
    int dataoffset = 0;
    int lengthms = 0;
    void* decoder = nullptr;
    if (!SNDX_ASF_Open(file, &datamode, &frequency, &reserved, &bytes, &decoder, &framebytes, &blocksize, &dataoffset,
                       &lengthms)) {
        *error = SNDX_GetThreadError() == SNDX_ERR_MEMORY ? SNDX_ERR_MEMORY : SNDX_ERR_FILE_FORMAT;
        return nullptr;
    }
    const int channels = (datamode & SNDX_STEREO) ? 2 : 1;
    const int samples = bytes / 2 / channels;
    // A zero-length file fails as a format error without allocating a sample.
    SNDX_SAMPLE* sample = samples > 0 ? SNDX_Sample_AllocForData(index, samples, mode, datamode, frequency) : nullptr;
    if (!sample) {
        SNDX_ASF_Free(decoder);
        *error = samples > 0 ? SNDX_GetThreadError() : SNDX_ERR_FILE_FORMAT;
        return nullptr;
    }
    // Starts decoding again at time 0 with nothing pending.
    SNDX_ASF_SetTime(decoder, 0);
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned l1 = 0;
    unsigned l2 = 0;
    if (SNDX_Sample_Lock(sample, 0, bytes, &p1, &p2, &l1, &l2) && p1) {
        // Only the first locked region is filled, capped at the decoded length.
        const int wanted = (int)l1 < bytes ? (int)l1 : bytes;
        int done = 0;
        while (done < wanted) {
            int got = wanted - done;
            if (!SNDX_ASF_ReadBlock(decoder, nullptr, nullptr, (char*)p1 + done, &got) || got <= 0)
                break;
            done += got;
        }
        // Whatever the data did not fill stays silent.
        memset((char*)p1 + done, 0, (size_t)(wanted - done));
        SNDX_Sample_Unlock(sample, p1, p2, l1, l2);
    }
    SNDX_ASF_Free(decoder);
    *error = SNDX_ERR_NONE;
    return sample;
}

bool SNDX_ASF_OpenStream(SNDX_STREAM* stream, SNDX_FILE* file, unsigned mode, int* error)
{
    int frequency = 0;
    int reserved = 0;
    int bytes = 0;
    int framebytes = 0;
    int blocksize = 0;
    int dataoffset = 0;
    int lengthms = 0;
    void* decoder = nullptr;
    // The caller's mode is updated in place by Open and then stored in the stream.
    if (!SNDX_ASF_Open(file, &mode, &frequency, &reserved, &bytes, &decoder, &framebytes, &blocksize, &dataoffset,
                       &lengthms)) {
        *error = SNDX_GetThreadError();
        return false;
    }
    stream->mode = mode;
    stream->frequency = frequency;
    stream->channels = (mode & SNDX_STEREO) ? 2 : 1;
    stream->framebytes = framebytes;
    stream->lengthpcm = (unsigned)(bytes / framebytes);
    stream->lengthms = lengthms;
    stream->datastart = dataoffset;
    stream->databytes = bytes;
    stream->decoder = decoder;
    // Rounds the block down to whole frames: 4098 bytes with 4-byte frames becomes 4096, and 65536
    // stays as it is.
    stream->blockbytes = blocksize - blocksize % framebytes;
    stream->read = StreamRead;
    stream->seek = StreamSeek;
    stream->close = StreamClose;
    *error = SNDX_ERR_NONE;
    return true;
}
