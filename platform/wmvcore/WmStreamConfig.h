// One stream of a reader's profile: its major type and its number.
#pragma once

#include "platform/wmvcore/wmvcore.h"

#include <atomic>

class WmStreamConfig final : public IWMStreamConfig {
public:
    WmStreamConfig(const GUID& type, WORD number);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetStreamType(GUID* type) override;
    HRESULT GetStreamNumber(WORD* number) override;

private:
    std::atomic<ULONG> references_{1};
    GUID type_;
    WORD number_;
};
