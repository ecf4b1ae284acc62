/*
 * Implements IDirectMusic over a single port, the software synthesizer that
 * DirectMusicPort::Describe reports. Enumeration, the default port and CreatePort all take the
 * port identifier from Describe.
 */
#include "platform/dmusic/DirectMusicObject.h"

#include "platform/dmusic/DirectMusicPort.h"

HRESULT DirectMusicObject::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDirectMusic)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDirectMusic*>(this);
    AddRef();
    return S_OK;
}

ULONG DirectMusicObject::AddRef()
{
    return ++references;
}

ULONG DirectMusicObject::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectMusicObject::EnumPort(DWORD index, DMUS_PORTCAPS* caps)
{
    if (!caps)
        return E_POINTER;
    // Only index 0 exists, and S_FALSE ends the caller's enumeration.
    if (index > 0)
        return S_FALSE;  // no more ports
    DirectMusicPort::Describe(caps);
    return S_OK;
}

HRESULT DirectMusicObject::GetDefaultPort(GUID* port)
{
    if (!port)
        return E_POINTER;
    DMUS_PORTCAPS caps = {};
    DirectMusicPort::Describe(&caps);
    *port = caps.guidPort;
    return S_OK;
}

HRESULT DirectMusicObject::CreatePort(REFCLSID port, DMUS_PORTPARAMS* params, IDirectMusicPort** result, IUnknown* outer)
{
    // Aggregation is not supported, so any non-null outer object is rejected.
    if (!result || !params || outer)
        return E_INVALIDARG;
    DMUS_PORTCAPS caps = {};
    DirectMusicPort::Describe(&caps);
    // A zero identifier asks for the default port.
    const GUID none = {};
    if (!IsEqualGUID(port, caps.guidPort) && !IsEqualGUID(port, none))
        return E_INVALIDARG;
    *result = new DirectMusicPort();
    return S_OK;
}
