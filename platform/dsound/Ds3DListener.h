// The listener of a device (from its primary buffer): position, velocity,
// orientation and the distance, roll-off and Doppler factors, applied at
// once or on CommitDeferredSettings together with the buffers' deferred 3D
// settings.
#pragma once

#include "platform/dsound/DsMixer.h"
#include "platform/dsound/dsound.h"

#include <atomic>
#include <memory>

class Ds3DListener final : public IDirectSound3DListener {
public:
    explicit Ds3DListener(const std::shared_ptr<DsMixer>& mixer);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAllParameters(DS3DLISTENER* parameters) override;
    HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) override;
    HRESULT SetDistanceFactor(float factor, DWORD apply) override;
    HRESULT SetDopplerFactor(float factor, DWORD apply) override;
    HRESULT SetRolloffFactor(float factor, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;

private:
    ~Ds3DListener() = default;
    template <class Change>
    HRESULT change(DWORD apply, Change edit);

    std::atomic<ULONG> m_references{1};
    std::shared_ptr<DsMixer> m_mixer;
};
