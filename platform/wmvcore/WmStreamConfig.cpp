/*
 * Reports a stream's major type and number, both fixed at construction. QueryInterface answers
 * only IUnknown and IWMStreamConfig, and the object deletes itself when the last of its
 * references, starting at one, is released.
 */
#include "platform/wmvcore/WmStreamConfig.h"

WmStreamConfig::WmStreamConfig(const GUID& type, WORD number) : type_(type), number_(number)
{
}

HRESULT WmStreamConfig::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IWMStreamConfig)) {
        AddRef();
        *object = static_cast<IWMStreamConfig*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG WmStreamConfig::AddRef()
{
    return ++references_;
}

ULONG WmStreamConfig::Release()
{
    const ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT WmStreamConfig::GetStreamType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = type_;
    return S_OK;
}

HRESULT WmStreamConfig::GetStreamNumber(WORD* number)
{
    if (!number)
        return E_POINTER;
    *number = number_;
    return S_OK;
}
