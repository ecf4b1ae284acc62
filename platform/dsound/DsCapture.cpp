/*
 * A reference-counted capture device that answers only IUnknown queries. It passes buffer creation
 * to DsCaptureBuffer, along with the device name it was constructed with.
 */
#include "platform/dsound/DsCapture.h"

#include "platform/dsound/DsCaptureBuffer.h"

HRESULT DsCapture::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown)) {
        AddRef();
        *object = static_cast<IDirectSoundCapture*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DsCapture::AddRef()
{
    return ++m_references;
}

ULONG DsCapture::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DsCapture::CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** buffer, IUnknown* outer)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    // Aggregation through outer is refused. Both the current and the old descriptor sizes are
    // accepted, and the out-pointer is set only on success.
    if (!desc || outer || (desc->dwSize != sizeof(DSCBUFFERDESC) && desc->dwSize != DSCBUFFERDESC_OLDSIZE))
        return DSERR_INVALIDPARAM;
    DsCaptureBuffer* made = nullptr;
    const HRESULT result = DsCaptureBuffer::create(m_deviceName, *desc, &made);
    if (SUCCEEDED(result))
        *buffer = made;
    return result;
}

HRESULT DsCapture::GetCaps(DSCCAPS* caps)
{
    if (!caps || caps->dwSize < sizeof(DSCCAPS))
        return DSERR_INVALIDPARAM;
    // A fixed answer of up to two channels, whatever the device.
    caps->dwFlags = 0;
    caps->dwFormats = 0xFFF;
    caps->dwChannels = 2;
    return DS_OK;
}
