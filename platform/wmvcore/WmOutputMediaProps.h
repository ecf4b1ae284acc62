// The media type of one reader output: 16-bit PCM in a WAVEFORMATEX.
#pragma once

#include "platform/wmvcore/wmvcore.h"

#include <atomic>

class WmOutputMediaProps final : public IWMOutputMediaProps {
public:
    // `sampleBytes` is the size of a typical output sample (0: unknown).
    WmOutputMediaProps(int channels, int rate, ULONG sampleBytes);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;

private:
    std::atomic<ULONG> references_{1};
    WAVEFORMATEX format_;
    ULONG sampleBytes_;
};
