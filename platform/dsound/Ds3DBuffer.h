// The 3D interface of a buffer: position, velocity, distances and mode,
// applied at once or held until the listener commits deferred settings.
// Its property set carries the environmental reverb records.
#pragma once

#include "platform/dsound/dsound.h"

#include <atomic>

class DsBuffer;

class Ds3DBuffer final : public IDirectSound3DBuffer {
public:
    // Holds a reference to the buffer.
    explicit Ds3DBuffer(DsBuffer* buffer);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAllParameters(DS3DBUFFER* parameters) override;
    HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;

private:
    ~Ds3DBuffer();
    template <class Change>
    HRESULT change(DWORD apply, Change edit);

    std::atomic<ULONG> m_references{1};
    DsBuffer* m_buffer;
};
