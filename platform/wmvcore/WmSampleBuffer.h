// A sample handed out by the synchronous reader: a block of decoded bytes.
#pragma once

#include "platform/wmvcore/wmvcore.h"

#include <atomic>
#include <vector>

class WmSampleBuffer final : public INSSBuffer {
public:
    explicit WmSampleBuffer(std::vector<BYTE> bytes);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetLength(DWORD* length) override;
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override;

private:
    std::atomic<ULONG> references_{1};
    std::vector<BYTE> bytes_;
};
