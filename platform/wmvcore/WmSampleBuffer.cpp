/*
 * Holds one decoded sample's bytes in a vector it owns and hands out a pointer to them with their
 * length. The object starts with one reference and deletes itself, bytes and all, on the last
 * Release.
 */
#include "platform/wmvcore/WmSampleBuffer.h"

#include <utility>

WmSampleBuffer::WmSampleBuffer(std::vector<BYTE> bytes) : bytes_(std::move(bytes))
{
}

HRESULT WmSampleBuffer::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_INSSBuffer)) {
        AddRef();
        *object = static_cast<INSSBuffer*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG WmSampleBuffer::AddRef()
{
    return ++references_;
}

ULONG WmSampleBuffer::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT WmSampleBuffer::GetLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = (DWORD)bytes_.size();
    return S_OK;
}

HRESULT WmSampleBuffer::GetBufferAndLength(BYTE** buffer, DWORD* length)
{
    if (!buffer || !length)
        return E_POINTER;
    *buffer = bytes_.data();
    *length = (DWORD)bytes_.size();
    return S_OK;
}
