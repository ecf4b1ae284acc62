// A capture device: makes capture buffers on one of SDL2's capture devices.
#pragma once

#include "platform/dsound/dsound.h"

#include <atomic>
#include <string>

class DsCapture final : public IDirectSoundCapture {
public:
    // An empty name makes capture buffers open SDL's default capture device.
    explicit DsCapture(const std::string& deviceName) : m_deviceName(deviceName) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** buffer,
                                IUnknown* outer) override;
    HRESULT GetCaps(DSCCAPS* caps) override;

private:
    // Private, so the object is freed only by Release.
    ~DsCapture() = default;

    // Starts at one for the creator's reference.
    std::atomic<ULONG> m_references{1};
    std::string m_deviceName;
};
