// The loader: segments from a file by its path or from a block of memory.
#pragma once

#include "platform/dmusic/dmusic.h"

#include <atomic>

class DirectMusicLoader final : public IDirectMusicLoader {
public:
    static HRESULT Create(REFIID iid, void** object);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT EnableCache(REFGUID objectclass, BOOL enable) override;
    HRESULT GetObject(DMUS_OBJECTDESC* description, REFIID iid, void** object) override;

private:
    std::atomic<ULONG> references{1};
};
