/*
 * Describes one reader output as 16-bit PCM. The constructor fills a WAVEFORMATEX once from the
 * channels and the rate, and GetMediaType copies it into the caller's buffer right after a
 * WM_MEDIA_TYPE header. The object starts with one reference and deletes itself on the last
 * Release.
 */
#include "platform/wmvcore/WmOutputMediaProps.h"

#include <cstring>

WmOutputMediaProps::WmOutputMediaProps(int channels, int rate, ULONG sampleBytes) : format_(), sampleBytes_(sampleBytes)
{
    format_.wFormatTag = WAVE_FORMAT_PCM;
    format_.nChannels = (WORD)channels;
    format_.nSamplesPerSec = (DWORD)rate;
    format_.wBitsPerSample = 16;
    // Two bytes for each 16-bit sample of each channel: stereo at 44100 Hz gives a block align of
    // 4 and 176400 bytes a second.
    format_.nBlockAlign = (WORD)(channels * 2);
    format_.nAvgBytesPerSec = (DWORD)rate * format_.nBlockAlign;
    format_.cbSize = 0;
}

HRESULT WmOutputMediaProps::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IWMOutputMediaProps)) {
        AddRef();
        *object = static_cast<IWMOutputMediaProps*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG WmOutputMediaProps::AddRef()
{
    return ++references_;
}

ULONG WmOutputMediaProps::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT WmOutputMediaProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size)
{
    if (!size)
        return E_POINTER;
    const DWORD needed = (DWORD)(sizeof(WM_MEDIA_TYPE) + sizeof(WAVEFORMATEX));
    // A null type asks only for the size; the caller then allocates that many bytes and calls
    // again.
    if (!type) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed)
        return E_INVALIDARG;
    std::memset(type, 0, needed);
    type->majortype = WMMEDIATYPE_Audio;
    type->subtype = WMMEDIASUBTYPE_PCM;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = sampleBytes_;
    type->formattype = WMFORMAT_WaveFormatEx;
    type->pUnk = nullptr;
    type->cbFormat = sizeof(WAVEFORMATEX);
    // The format block sits right after the header in the same buffer, so pbFormat points into the
    // caller's memory and needs no separate free.
    type->pbFormat = reinterpret_cast<BYTE*>(type + 1);
    std::memcpy(type->pbFormat, &format_, sizeof(WAVEFORMATEX));
    *size = needed;
    return S_OK;
}
