/*
 * Turns a segment description into a DirectMusicSegment. GetObject takes the bytes either from the
 * caller's memory block or from the file it names, limits them to MaxFileBytes, and hands them to
 * DirectMusicSegment::FromBytes. The segment is returned through the requested interface. The
 * loader keeps no state beyond its reference count, so EnableCache has nothing to do.
 */
#include "platform/dmusic/DirectMusicLoader.h"

#include "platform/dmusic/DirectMusicSegment.h"
#include "platform/kernel32/LayerSupport.h"
#include "platform/kernel32/RegularFiles.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Standard MIDI files are small; anything larger is not one.
constexpr long MaxFileBytes = 16 * 1024 * 1024;

// The name in a fixed-size field, which need not end in a terminator.
std::string Narrow(const WCHAR* wide, size_t capacity)
{
    // Stops at the first zero or at capacity, so a full field without a terminator is still read
    // within bounds.
    size_t length = 0;
    while (length < capacity && wide[length])
        ++length;
    return kb2layer::wideToUtf8(std::wstring(wide, length).c_str());
}

bool ReadFile(const std::string& path, std::vector<BYTE>* bytes)
{
    // Only a regular file: a named pipe would keep the open waiting.
    FILE* file = kb2layer::openRegularStream(path, "rb");
    if (!file)
        return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    // ftell gives the length after the seek to the end. A failed seek yields -1, which the size
    // check below rejects.
    const long size = ok ? ftell(file) : -1;
    // An empty file, or one over 16 MiB, is refused before any allocation. For a 3,000-byte file
    // the buffer becomes 3,000 bytes, and fread must return all of them.
    ok = ok && size > 0 && size <= MaxFileBytes && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize((size_t)size);
        ok = fread(bytes->data(), 1, (size_t)size, file) == (size_t)size;
    }
    fclose(file);
    return ok;
}

}  // namespace

HRESULT DirectMusicLoader::Create(REFIID iid, void** object)
{
    // The new object starts with one reference, and QueryInterface adds the caller's. Release then
    // drops the creator's, so on failure the loader is deleted, and on success the caller holds
    // the only reference.
    DirectMusicLoader* loader = new DirectMusicLoader();
    const HRESULT result = loader->QueryInterface(iid, object);
    loader->Release();
    return result;
}

HRESULT DirectMusicLoader::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDirectMusicLoader)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDirectMusicLoader*>(this);
    AddRef();
    return S_OK;
}

ULONG DirectMusicLoader::AddRef()
{
    return ++references;
}

ULONG DirectMusicLoader::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectMusicLoader::EnableCache(REFGUID, BOOL)
{
    return S_OK;  // nothing is cached
}

HRESULT DirectMusicLoader::GetObject(DMUS_OBJECTDESC* description, REFIID iid, void** object)
{
    if (!description || !object)
        return E_POINTER;
    *object = nullptr;
    // Only segments can be loaded, and the class field must be flagged valid.
    if (!(description->dwValidData & DMUS_OBJ_CLASS) || !IsEqualGUID(description->guidClass, CLSID_DirectMusicSegment))
        return E_INVALIDARG;
    DirectMusicSegment* segment = nullptr;
    // Memory takes precedence when both memory and a file name are flagged.
    if (description->dwValidData & DMUS_OBJ_MEMORY) {
        if (!description->pbMemData || description->llMemLength <= 0 || description->llMemLength > MaxFileBytes)
            return E_INVALIDARG;
        segment = DirectMusicSegment::FromBytes(description->pbMemData, (size_t)description->llMemLength);
    } else if (description->dwValidData & DMUS_OBJ_FILENAME) {
        std::vector<BYTE> bytes;
        if (!ReadFile(Narrow(description->wszFileName, DMUS_MAX_FILENAME), &bytes))
            return E_FAIL;
        segment = DirectMusicSegment::FromBytes(bytes.data(), bytes.size());
    } else {
        return E_INVALIDARG;
    }
    // A null from FromBytes is reported as an unsupported stream rather than a general failure.
    if (!segment)
        return DMUS_E_UNSUPPORTED_STREAM;
    // The same hand-off as Create: the caller's reference comes from QueryInterface, and this one
    // is dropped.
    const HRESULT result = segment->QueryInterface(iid, object);
    segment->Release();
    return result;
}
