/*
 * Implements a buffer's 3D interface on its DsBuffer, whose params3d, pending3d and pending3dSet
 * fields hold the state. Every setter goes through change, which edits a copy under the mixer's
 * lock. The edited copy is applied at once or stored as pending for a later commit.
 * GetAllParameters reports only the applied parameters. Interfaces not implemented here are
 * forwarded to the buffer, except IKsPropertySet, which gets a new DsPropertySet on the same
 * buffer.
 */
#include "platform/dsound/Ds3DBuffer.h"

#include "platform/dsound/DsBuffer.h"
#include "platform/dsound/DsPropertySet.h"

Ds3DBuffer::Ds3DBuffer(DsBuffer* buffer) : m_buffer(buffer)
{
    // Keeps the buffer alive while this object exists; the destructor releases it.
    m_buffer->AddRef();
}

Ds3DBuffer::~Ds3DBuffer()
{
    m_buffer->Release();
}

HRESULT Ds3DBuffer::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDirectSound3DBuffer)) {
        AddRef();
        *object = static_cast<IDirectSound3DBuffer*>(this);
        return S_OK;
    }
    if (IsEqualGUID(iid, IID_IKsPropertySet)) {
        *object = static_cast<IKsPropertySet*>(new DsPropertySet(m_buffer));
        return S_OK;
    }
    // Lets a caller reach the buffer's own interfaces from the 3D interface.
    return m_buffer->QueryInterface(iid, object);
}

ULONG Ds3DBuffer::AddRef()
{
    return ++m_references;
}

ULONG Ds3DBuffer::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Ds3DBuffer::GetAllParameters(DS3DBUFFER* parameters)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    // Deferred values stay hidden here until they are committed.
    std::lock_guard<std::recursive_mutex> guard(m_buffer->mixer()->lock());
    *parameters = m_buffer->params3d;
    return DS_OK;
}

template <class Change>
HRESULT Ds3DBuffer::change(DWORD apply, Change edit)
{
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_buffer->mixer()->lock());
    // Starting from the pending copy makes successive deferred calls accumulate. An immediate call
    // applies any pending edits along with its own and clears them: a deferred SetPosition
    // followed by an immediate SetVelocity applies both.
    DS3DBUFFER next = m_buffer->pending3dSet ? m_buffer->pending3d : m_buffer->params3d;
    const HRESULT result = edit(next);
    // A rejected edit leaves both the applied and the pending parameters unchanged.
    if (FAILED(result))
        return result;
    if (apply == DS3D_DEFERRED) {
        m_buffer->pending3d = next;
        m_buffer->pending3dSet = true;
    } else {
        m_buffer->params3d = next;
        m_buffer->pending3dSet = false;
    }
    return DS_OK;
}

HRESULT Ds3DBuffer::SetAllParameters(const DS3DBUFFER* parameters, DWORD apply)
{
    // Validated before the lock is taken. The whole structure, dwSize included, then replaces the
    // parameters.
    if (!parameters || parameters->dwSize < sizeof(DS3DBUFFER) || parameters->dwMode > DS3DMODE_DISABLE
        || parameters->flMinDistance <= 0.0f || parameters->flMaxDistance <= 0.0f)
        return DSERR_INVALIDPARAM;
    return change(apply, [parameters](DS3DBUFFER& p) {
        p = *parameters;
        return DS_OK;
    });
}

HRESULT Ds3DBuffer::SetPosition(float x, float y, float z, DWORD apply)
{
    return change(apply, [=](DS3DBUFFER& p) {
        p.vPosition = D3DVECTOR{x, y, z};
        return DS_OK;
    });
}

HRESULT Ds3DBuffer::SetVelocity(float x, float y, float z, DWORD apply)
{
    return change(apply, [=](DS3DBUFFER& p) {
        p.vVelocity = D3DVECTOR{x, y, z};
        return DS_OK;
    });
}

HRESULT Ds3DBuffer::SetMinDistance(float distance, DWORD apply)
{
    return change(apply, [=](DS3DBUFFER& p) {
        if (distance <= 0.0f)
            return DSERR_INVALIDPARAM;
        p.flMinDistance = distance;
        return DS_OK;
    });
}

HRESULT Ds3DBuffer::SetMaxDistance(float distance, DWORD apply)
{
    return change(apply, [=](DS3DBUFFER& p) {
        if (distance <= 0.0f)
            return DSERR_INVALIDPARAM;
        p.flMaxDistance = distance;
        return DS_OK;
    });
}

HRESULT Ds3DBuffer::SetMode(DWORD mode, DWORD apply)
{
    return change(apply, [=](DS3DBUFFER& p) {
        if (mode > DS3DMODE_DISABLE)
            return DSERR_INVALIDPARAM;
        p.dwMode = mode;
        return DS_OK;
    });
}
