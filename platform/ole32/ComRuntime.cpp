// Apartments and the table of the layer's in-process classes.
#include "platform/ole32/ole32.h"

#include <mutex>
#include <vector>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

struct ClassEntry {
    CLSID clsid;
    Kb2ClassCreator creator;
};

std::mutex& classMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<ClassEntry>& classTable()
{
    static std::vector<ClassEntry> table;
    return table;
}

thread_local int apartmentCount = 0;

} // namespace

HRESULT CoInitialize(void*)
{
    return apartmentCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (apartmentCount > 0)
        --apartmentCount;
}

void Kb2RegisterClass(REFCLSID clsid, Kb2ClassCreator creator)
{
    std::lock_guard<std::mutex> lock(classMutex());
    for (ClassEntry& entry : classTable()) {
        if (IsEqualGUID(entry.clsid, clsid)) {
            entry.creator = creator;
            return;
        }
    }
    classTable().push_back({clsid, creator});
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    Kb2ClassCreator creator = nullptr;
    {
        std::lock_guard<std::mutex> lock(classMutex());
        for (const ClassEntry& entry : classTable()) {
            if (IsEqualGUID(entry.clsid, clsid))
                creator = entry.creator;
        }
    }
    return creator ? creator(iid, object) : REGDB_E_CLASSNOTREG;
}
