/*
 * Implements the device listener on the shared DsMixer, whose listener, pendingListener and
 * listenerPending fields hold the state. Each setter builds the new state in change under the
 * mixer's recursive lock, starting from the pending copy when there is one, so deferred calls
 * accumulate. DS3D_IMMEDIATE applies the result and drops the pending flag. DS3D_DEFERRED stores
 * the result until CommitDeferredSettings asks the mixer to commit it. GetAllParameters reads only
 * the applied state.
 */
#include "platform/dsound/Ds3DListener.h"

// Shares ownership of the mixer, so the mixer stays alive while this listener exists.
Ds3DListener::Ds3DListener(const std::shared_ptr<DsMixer>& mixer) : m_mixer(mixer)
{
}

HRESULT Ds3DListener::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDirectSound3DListener)) {
        AddRef();
        *object = static_cast<IDirectSound3DListener*>(this);
        return S_OK;
    }
    // Nothing is forwarded: any other interface gives E_NOINTERFACE and leaves *object null.
    return E_NOINTERFACE;
}

ULONG Ds3DListener::AddRef()
{
    return ++m_references;
}

ULONG Ds3DListener::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Ds3DListener::GetAllParameters(DS3DLISTENER* parameters)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    // Copied field by field, so the caller's dwSize is left as it was.
    const DsListenerState& s = m_mixer->listener;
    parameters->vPosition = s.position;
    parameters->vVelocity = s.velocity;
    parameters->vOrientFront = s.front;
    parameters->vOrientTop = s.top;
    parameters->flDistanceFactor = s.distanceFactor;
    parameters->flRolloffFactor = s.rolloffFactor;
    parameters->flDopplerFactor = s.dopplerFactor;
    return DS_OK;
}

template <class Change>
HRESULT Ds3DListener::change(DWORD apply, Change edit)
{
    // Any apply value other than these two exact flags is rejected before the lock is taken.
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED)
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> guard(m_mixer->lock());
    // A deferred SetPosition followed by a deferred SetVelocity leaves both in pendingListener,
    // and a later immediate call applies both.
    DsListenerState next = m_mixer->listenerPending ? m_mixer->pendingListener : m_mixer->listener;
    const HRESULT result = edit(next);
    // The lambdas validate before writing any field, so a rejected call changes neither the
    // applied nor the pending state.
    if (FAILED(result))
        return result;
    if (apply == DS3D_DEFERRED) {
        m_mixer->pendingListener = next;
        m_mixer->listenerPending = true;
    } else {
        m_mixer->listener = next;
        m_mixer->listenerPending = false;
    }
    return DS_OK;
}

HRESULT Ds3DListener::SetAllParameters(const DS3DLISTENER* parameters, DWORD apply)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    return change(apply, [parameters](DsListenerState& s) {
        // Ranges are checked inside the edit, once the lock is held. The distance factor must be
        // above 0; the roll-off and Doppler factors must lie from 0 to 10 inclusive.
        if (parameters->flDistanceFactor <= 0.0f || parameters->flRolloffFactor < 0.0f
            || parameters->flRolloffFactor > 10.0f || parameters->flDopplerFactor < 0.0f
            || parameters->flDopplerFactor > 10.0f)
            return DSERR_INVALIDPARAM;
        s.position = parameters->vPosition;
        s.velocity = parameters->vVelocity;
        s.front = parameters->vOrientFront;
        s.top = parameters->vOrientTop;
        s.distanceFactor = parameters->flDistanceFactor;
        s.rolloffFactor = parameters->flRolloffFactor;
        s.dopplerFactor = parameters->flDopplerFactor;
        return DS_OK;
    });
}

HRESULT Ds3DListener::SetDistanceFactor(float factor, DWORD apply)
{
    return change(apply, [=](DsListenerState& s) {
        if (factor <= 0.0f)
            return DSERR_INVALIDPARAM;
        s.distanceFactor = factor;
        return DS_OK;
    });
}

HRESULT Ds3DListener::SetDopplerFactor(float factor, DWORD apply)
{
    return change(apply, [=](DsListenerState& s) {
        if (factor < 0.0f || factor > 10.0f)
            return DSERR_INVALIDPARAM;
        s.dopplerFactor = factor;
        return DS_OK;
    });
}

HRESULT Ds3DListener::SetRolloffFactor(float factor, DWORD apply)
{
    return change(apply, [=](DsListenerState& s) {
        if (factor < 0.0f || factor > 10.0f)
            return DSERR_INVALIDPARAM;
        s.rolloffFactor = factor;
        return DS_OK;
    });
}

HRESULT Ds3DListener::SetPosition(float x, float y, float z, DWORD apply)
{
    return change(apply, [=](DsListenerState& s) {
        s.position = D3DVECTOR{x, y, z};
        return DS_OK;
    });
}

HRESULT Ds3DListener::SetVelocity(float x, float y, float z, DWORD apply)
{
    return change(apply, [=](DsListenerState& s) {
        s.velocity = D3DVECTOR{x, y, z};
        return DS_OK;
    });
}

HRESULT Ds3DListener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply)
{
    return change(apply, [=](DsListenerState& s) {
        s.front = D3DVECTOR{fx, fy, fz};
        s.top = D3DVECTOR{tx, ty, tz};
        return DS_OK;
    });
}

HRESULT Ds3DListener::CommitDeferredSettings()
{
    // The commit itself is done by the mixer; nothing is locked or checked here, and DS_OK is
    // returned unconditionally.
    m_mixer->commitDeferred();
    return DS_OK;
}
