// The DirectMusic object: lists the ports and creates them.
#pragma once

#include "platform/dmusic/dmusic.h"

#include <atomic>

class DirectMusicObject final : public IDirectMusic {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT EnumPort(DWORD index, DMUS_PORTCAPS* caps) override;
    HRESULT GetDefaultPort(GUID* port) override;
    HRESULT CreatePort(REFCLSID port, DMUS_PORTPARAMS* params, IDirectMusicPort** result, IUnknown* outer) override;

private:
    // Starts at one for the creator and changes atomically. Release deletes the object when it
    // reaches zero.
    std::atomic<ULONG> references{1};
};
