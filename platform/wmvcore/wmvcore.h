// The Windows Media Format runtime as the sound library's Windows Media
// bridge uses it: the synchronous reader with its profile, stream
// configurations, output properties, header information and sample buffers.
// The layer's reader decodes whatever FFmpeg (libavformat, libavcodec,
// libswresample) can open and decode to PCM; it hands out 16-bit PCM of the
// selected audio stream. The module "wmvcore.dll" with its export
// "WMCreateSyncReader" is added to the layer's module table by
// wmvcoreRegisterModule.
#pragma once

#include "platform/ole32/ole32.h"

#define NS_E_NO_MORE_SAMPLES ((HRESULT)0xC00D0BCF)
#define NS_E_INVALID_REQUEST ((HRESULT)0xC00D002B)
#define NS_E_UNRECOGNIZED_STREAM_TYPE ((HRESULT)0xC00D0026)
#define ASF_E_NOTFOUND ((HRESULT)0xC00D07F0)

enum WMT_ATTR_DATATYPE {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6
};

enum WMT_STREAM_SELECTION { WMT_OFF = 0, WMT_CLEANPOINT_ONLY = 1, WMT_ON = 2 };

#ifndef KB2_WAVEFORMATEX_DEFINED
#define KB2_WAVEFORMATEX_DEFINED
#define WAVE_FORMAT_PCM 1
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
#endif

// A media type; its format block (pbFormat, cbFormat bytes) follows the
// record in the same allocation when fetched with GetMediaType.
struct WM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

extern const GUID WMMEDIATYPE_Audio;     // begins with the bytes "auds"
extern const GUID WMMEDIATYPE_Video;     // begins with the bytes "vids"
extern const GUID WMMEDIASUBTYPE_PCM;
extern const GUID WMFORMAT_WaveFormatEx;
#define FORMAT_WaveFormatEx WMFORMAT_WaveFormatEx
extern const IID IID_IWMSyncReader;
extern const IID IID_IWMProfile;
extern const IID IID_IWMHeaderInfo;
extern const IID IID_IWMStreamConfig;
extern const IID IID_IWMOutputMediaProps;
extern const IID IID_INSSBuffer;

struct INSSBuffer : IUnknown {
    virtual HRESULT GetLength(DWORD* length) = 0;
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

struct IWMStreamConfig : IUnknown {
    virtual HRESULT GetStreamType(GUID* type) = 0;
    virtual HRESULT GetStreamNumber(WORD* number) = 0;
};

struct IWMOutputMediaProps : IUnknown {
    // With a null type, *size receives the bytes the type needs.
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
};

struct IWMProfile : IUnknown {
    virtual HRESULT GetStreamCount(DWORD* count) = 0;
    virtual HRESULT GetStream(DWORD index, IWMStreamConfig** config) = 0;
};

struct IWMHeaderInfo : IUnknown {
    // *streamNumber 0 is the file itself. With a null value, *length
    // receives the bytes the value needs. The layer knows "Duration"
    // (QWORD, 100-ns units).
    virtual HRESULT GetAttributeByName(WORD* streamNumber, const wchar_t* name, WMT_ATTR_DATATYPE* type,
                                       BYTE* value, WORD* length) = 0;
};

struct IWMSyncReader : IUnknown {
    virtual HRESULT OpenStream(IStream* stream) = 0;
    virtual HRESULT Close() = 0;
    // Start and duration in 100-ns units (duration 0: to the end).
    virtual HRESULT SetRange(QWORD start, LONGLONG duration) = 0;
    virtual HRESULT SetStreamsSelected(WORD count, WORD* streamNumbers, WMT_STREAM_SELECTION* selections) = 0;
    virtual HRESULT SetReadStreamSamples(WORD streamNumber, BOOL compressed) = 0;
    virtual HRESULT GetOutputCount(DWORD* outputs) = 0;
    virtual HRESULT GetOutputFormat(DWORD output, DWORD format, IWMOutputMediaProps** props) = 0;
    // The next decoded sample of the selected streams; NS_E_NO_MORE_SAMPLES
    // at the end of the range.
    virtual HRESULT GetNextSample(WORD streamNumber, INSSBuffer** sample, QWORD* time, QWORD* duration,
                                  DWORD* flags, DWORD* outputNumber, WORD* streamNumberOut) = 0;
};

HRESULT WMCreateSyncReader(IUnknown* certificate, DWORD rights, IWMSyncReader** reader);

void wmvcoreRegisterModule();
