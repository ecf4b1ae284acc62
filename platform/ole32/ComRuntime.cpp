// Apartments and the table of the layer's in-process classes.
#include "platform/ole32/ole32.h"

#include <mutex>
#include <vector>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// One registration; registering the same identifier again replaces its creator rather than adding
// a second entry.
struct ClassEntry {
    CLSID clsid;
    Kb2ClassCreator creator;
};

// A function-local static is built on first use, so the lock and table exist whatever the order of
// static initialization across files.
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

// Per-thread nesting depth, which never goes below zero: an unmatched CoUninitialize is ignored.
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
    // Aggregation, and any context without the in-process bit, is answered as an unregistered
    // class.
    if (outer || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    // The creator is copied out under the lock and called after it is released, so a creator may
    // register classes or create instances without deadlocking on the lock, which does not allow a
    // second lock by the same thread.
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

HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    // {8-4-4-4-12} hexadecimal digits.
    static const int groups[] = {8, 4, 4, 4, 12};
    if (!text || text[0] != L'{')
        return CO_E_CLASSSTRING;
    uint8_t bytes[16];
    int count = 0;
    const wchar_t* p = text + 1;
    // Each group is read two digits at a time into one byte, 16 bytes in all, and must be followed
    // by '-' or, after the last group, '}'.
    for (int g = 0; g < 5; g++) {
        for (int i = 0; i < groups[g]; i += 2) {
            int value = 0;
            for (int k = 0; k < 2; k++) {
                // A terminator inside a group is not a hex digit, so short text fails here without
                // reading past its end.
                const wchar_t c = *p++;
                int digit;
                if (c >= L'0' && c <= L'9')
                    digit = c - L'0';
                else if (c >= L'a' && c <= L'f')
                    digit = c - L'a' + 10;
                else if (c >= L'A' && c <= L'F')
                    digit = c - L'A' + 10;
                else
                    return CO_E_CLASSSTRING;
                value = value * 16 + digit;
            }
            bytes[count++] = (uint8_t)value;
        }
        if (*p++ != (g == 4 ? L'}' : L'-'))
            return CO_E_CLASSSTRING;
    }
    // Any text after the closing brace fails.
    if (*p)
        return CO_E_CLASSSTRING;
    // The first three fields are big-endian in the text: digits "12345678" give Data1 0x12345678,
    // while the last eight bytes are copied in order.
    clsid->Data1 = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
    clsid->Data2 = (uint16_t)((bytes[4] << 8) | bytes[5]);
    clsid->Data3 = (uint16_t)((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; i++)
        clsid->Data4[i] = bytes[8 + i];
    return S_OK;
}
