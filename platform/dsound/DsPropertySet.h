// The property set of a 3D buffer: the environmental reverb's listener
// records (versions 2 and 3; they set the device's reverb) and buffer
// records (the buffer's direct level and its send to the reverb), whole or
// one property at a time.
#pragma once

#include "platform/dsound/dsound.h"

#include <atomic>

class DsBuffer;

class DsPropertySet final : public IKsPropertySet {
public:
    // Holds a reference to the buffer.
    explicit DsPropertySet(DsBuffer* buffer);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceLength, void* data, ULONG dataLength,
                ULONG* returned) override;
    HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceLength, void* data, ULONG dataLength) override;
    HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support) override;

private:
    ~DsPropertySet();
    // The record the property set names and the bytes of property `id` in
    // it (the whole record for id 1); false for an unknown set or id.
    bool locate(REFGUID set, ULONG id, unsigned char*& field, ULONG& size);

    std::atomic<ULONG> m_references{1};
    DsBuffer* m_buffer;
};
