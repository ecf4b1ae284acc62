/*
 * Reference-counted segment state whose only data is the start time given at construction.
 * GetStartTime reports that time, and QueryInterface hands out only IUnknown and
 * IDirectMusicSegmentState, adding a reference for each.
 */
#include "platform/dmusic/DirectMusicSegmentState.h"

HRESULT DirectMusicSegmentState::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDirectMusicSegmentState)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDirectMusicSegmentState*>(this);
    AddRef();
    return S_OK;
}

ULONG DirectMusicSegmentState::AddRef()
{
    return ++references;
}

ULONG DirectMusicSegmentState::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectMusicSegmentState::GetStartTime(MUSIC_TIME* result)
{
    if (!result)
        return E_POINTER;
    *result = start;
    return S_OK;
}
