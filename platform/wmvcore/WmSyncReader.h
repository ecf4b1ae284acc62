// The synchronous reader over FFmpeg: the container is read through the
// caller's IStream, the selected audio stream is decoded and converted to
// interleaved 16-bit PCM at its own rate and channel count. Streams are
// numbered from 1 in the container's order. The reader is also its own
// profile and header information.
#pragma once

#include "platform/wmvcore/wmvcore.h"

#include <atomic>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

class WmSyncReader final : public IWMSyncReader, public IWMProfile, public IWMHeaderInfo {
public:
    WmSyncReader();
    ~WmSyncReader();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT OpenStream(IStream* stream) override;
    HRESULT Close() override;
    HRESULT SetRange(QWORD start, LONGLONG duration) override;
    HRESULT SetStreamsSelected(WORD count, WORD* streamNumbers, WMT_STREAM_SELECTION* selections) override;
    HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) override;
    HRESULT GetOutputCount(DWORD* outputs) override;
    HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) override;
    HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* time, QWORD* duration, DWORD* flags,
                          DWORD* outputNumber, WORD* streamNumberOut) override;

    HRESULT GetStreamCount(DWORD* count) override;
    HRESULT GetStream(DWORD index, IWMStreamConfig** config) override;

    HRESULT GetAttributeByName(WORD* streamNumber, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                               WORD* length) override;

private:
    static int readPacket(void* opaque, unsigned char* buffer, int size);
    static int64_t seekStream(void* opaque, int64_t offset, int whence);

    // The container stream index of output `output`, or -1.
    int audioStreamOfOutput(DWORD output) const;
    bool openDecoder(int streamIndex);
    void closeDecoder();
    // Decodes the next frame of the selected stream; false at the end.
    bool nextFrame();
    // The output sample at which the decoded frame begins.
    int64_t frameStart() const;
    // Goes back to the first sample.
    bool rewind();

    std::atomic<ULONG> references_{1};
    IStream* stream_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int selected_ = -1;       // container stream index being decoded
    int channels_ = 0;
    int rate_ = 0;
    bool draining_ = false;
    bool ended_ = false;
    int64_t origin_ = 0;      // container time of the first decoded frame
    bool originKnown_ = false;
    int firstLength_ = 0;     // samples of the first frame: the grid of codecs with fixed frames
    int64_t nextSample_ = 0;  // output sample after the last frame
    bool timeKnown_ = true;   // false after a seek until a frame's time is read
    int64_t skipSample_ = 0;  // output samples before this one are dropped (after a seek)
    std::vector<BYTE> pcm_;
};
