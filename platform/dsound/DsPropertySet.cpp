/*
 * Implements IKsPropertySet over the reverb records. locate maps a set GUID and an id to a byte
 * range inside the mixer's listener records or the buffer's own record, and Get, Set and
 * QuerySupport all go through it under the mixer's lock. Set copies raw bytes into that range, and
 * for the listener sets it also tells the mixer. A version 3 listener write is first folded into
 * the version 2 record that drives the reverb. The object is reference counted and holds its
 * buffer until its last release.
 */
#include "platform/dsound/DsPropertySet.h"

#include "platform/dsound/DsBuffer.h"

#include <cstddef>
#include <cstring>

namespace {

// Gives where one version 3 listener property sits and how many bytes it spans. The pan vectors
// take 12 bytes, so these offsets cannot be computed as id * 4 the way version 2 offsets are.
struct Field {
    size_t offset;
    ULONG size;
};

// Version 3 listener properties 2..25 in record order.
const Field kListener3[] = {
    {offsetof(EAX30LISTENERPROPERTIES, ulEnvironment), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flEnvironmentSize), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flEnvironmentDiffusion), 4},
    {offsetof(EAX30LISTENERPROPERTIES, lRoom), 4},
    {offsetof(EAX30LISTENERPROPERTIES, lRoomHF), 4},
    {offsetof(EAX30LISTENERPROPERTIES, lRoomLF), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flDecayTime), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flDecayHFRatio), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flDecayLFRatio), 4},
    {offsetof(EAX30LISTENERPROPERTIES, lReflections), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flReflectionsDelay), 4},
    {offsetof(EAX30LISTENERPROPERTIES, vReflectionsPan), 12},
    {offsetof(EAX30LISTENERPROPERTIES, lReverb), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flReverbDelay), 4},
    {offsetof(EAX30LISTENERPROPERTIES, vReverbPan), 12},
    {offsetof(EAX30LISTENERPROPERTIES, flEchoTime), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flEchoDepth), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flModulationTime), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flModulationDepth), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flAirAbsorptionHF), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flHFReference), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flLFReference), 4},
    {offsetof(EAX30LISTENERPROPERTIES, flRoomRolloffFactor), 4},
    {offsetof(EAX30LISTENERPROPERTIES, ulFlags), 4},
};

// The version 2 listener record from a version 3 one.
void MapVersion3(const EAX30LISTENERPROPERTIES& in, EAXLISTENERPROPERTIES& out)
{
    // Copies only the fields the version 2 record also has. The LF, echo, modulation, pan and
    // reference fields stay only in eax3.
    out.lRoom = in.lRoom;
    out.lRoomHF = in.lRoomHF;
    out.flRoomRolloffFactor = in.flRoomRolloffFactor;
    out.flDecayTime = in.flDecayTime;
    out.flDecayHFRatio = in.flDecayHFRatio;
    out.lReflections = in.lReflections;
    out.flReflectionsDelay = in.flReflectionsDelay;
    out.lReverb = in.lReverb;
    out.flReverbDelay = in.flReverbDelay;
    out.dwEnvironment = in.ulEnvironment;
    out.flEnvironmentSize = in.flEnvironmentSize;
    out.flEnvironmentDiffusion = in.flEnvironmentDiffusion;
    out.flAirAbsorptionHF = in.flAirAbsorptionHF;
    out.dwFlags = in.ulFlags;
}

}  // namespace

DsPropertySet::DsPropertySet(DsBuffer* buffer) : m_buffer(buffer)
{
    // The matching Release runs in the destructor, which Release calls when the count reaches
    // zero.
    m_buffer->AddRef();
}

DsPropertySet::~DsPropertySet()
{
    m_buffer->Release();
}

HRESULT DsPropertySet::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only IUnknown and IKsPropertySet are answered. The AddRef counts the reference handed to the
    // caller.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IKsPropertySet)) {
        AddRef();
        *object = static_cast<IKsPropertySet*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG DsPropertySet::AddRef()
{
    return ++m_references;
}

ULONG DsPropertySet::Release()
{
    // The decremented count is kept in a local, so the return value is not read from the object
    // after delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

bool DsPropertySet::locate(REFGUID set, ULONG id, unsigned char*& field, ULONG& size)
{
    DsMixer& mixer = *m_buffer->mixer();
    if (IsEqualGUID(set, DSPROPSETID_EAX20_ListenerProperties)) {
        unsigned char* record = (unsigned char*)&mixer.eax;
        if (id == DSPROPERTY_EAXLISTENER_ALLPARAMETERS) {
            field = record;
            size = sizeof(EAXLISTENERPROPERTIES);
            return true;
        }
        if (id >= DSPROPERTY_EAXLISTENER_ROOM && id <= DSPROPERTY_EAXLISTENER_FLAGS) {
            // Version 2 listener properties are all 4 bytes and laid out in id order. The ROOM id
            // maps to offset 0, the next id to offset 4, and so on up to FLAGS.
            field = record + (id - DSPROPERTY_EAXLISTENER_ROOM) * 4;
            size = 4;
            return true;
        }
        // The NONE id is accepted with an empty range, so Get and Set succeed without copying
        // anything. Any other id is reported as unknown.
        return id == DSPROPERTY_EAXLISTENER_NONE && ((field = nullptr), (size = 0), true);
    }
    if (IsEqualGUID(set, DSPROPSETID_EAX30_ListenerProperties)) {
        unsigned char* record = (unsigned char*)&mixer.eax3;
        // Id 1 is the whole version 3 record and id 0 the empty property. Ids 2..25 index
        // kListener3, so id 13 is entry 11, the 12-byte reflections pan.
        if (id == 1) {
            field = record;
            size = sizeof(EAX30LISTENERPROPERTIES);
            return true;
        }
        if (id >= 2 && id - 2 < sizeof(kListener3) / sizeof(kListener3[0])) {
            field = record + kListener3[id - 2].offset;
            size = kListener3[id - 2].size;
            return true;
        }
        return id == 0 && ((field = nullptr), (size = 0), true);
    }
    const bool buffer2 = IsEqualGUID(set, DSPROPSETID_EAX20_BufferProperties);
    if (buffer2 || IsEqualGUID(set, DSPROPSETID_EAX30_BufferProperties)) {
        unsigned char* record = (unsigned char*)&m_buffer->eax;
        // Both versions begin with the direct, direct HF, room and room HF
        // levels; the rest of a version 2 record follows in its own order.
        if (id == DSPROPERTY_EAXBUFFER_ALLPARAMETERS) {
            field = record;
            // The version 3 set reaches only the four shared levels (16 bytes), whole or through
            // ids 2..5. The version 2 set reaches every 4-byte field of its record.
            size = buffer2 ? (ULONG)sizeof(EAXBUFFERPROPERTIES) : 16;
            return true;
        }
        // For example, version 3 id 5 is the room HF level at offset 12, and id 6 is unknown. The
        // id >= 2 test comes first, so the unsigned subtraction cannot wrap.
        const ULONG count = buffer2 ? sizeof(EAXBUFFERPROPERTIES) / 4 : 4;
        if (id >= 2 && id - 2 < count) {
            field = record + (id - 2) * 4;
            size = 4;
            return true;
        }
        return id == 0 && ((field = nullptr), (size = 0), true);
    }
    // Any other set GUID is unknown, and callers answer it with E_NOTIMPL.
    return false;
}

HRESULT DsPropertySet::QuerySupport(REFGUID set, ULONG id, ULONG* support)
{
    if (!support)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_buffer->mixer()->lock());
    unsigned char* field = nullptr;
    ULONG size = 0;
    if (!locate(set, id, field, size)) {
        *support = 0;
        return E_NOTIMPL;
    }
    *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return S_OK;
}

HRESULT DsPropertySet::Get(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG dataLength, ULONG* returned)
{
    std::lock_guard<std::recursive_mutex> guard(m_buffer->mixer()->lock());
    unsigned char* field = nullptr;
    ULONG size = 0;
    if (!locate(set, id, field, size))
        return E_NOTIMPL;
    // A nonzero range needs a buffer at least that long. The empty NONE property needs no buffer
    // and reports 0 bytes returned.
    if (size && (!data || dataLength < size))
        return E_INVALIDARG;
    if (size)
        memcpy(data, field, size);
    if (returned)
        *returned = size;
    return S_OK;
}

HRESULT DsPropertySet::Set(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG dataLength)
{
    DsMixer& mixer = *m_buffer->mixer();
    std::lock_guard<std::recursive_mutex> guard(mixer.lock());
    unsigned char* field = nullptr;
    ULONG size = 0;
    if (!locate(set, id, field, size))
        return E_NOTIMPL;
    if (size && (!data || dataLength < size))
        return E_INVALIDARG;
    if (size)
        memcpy(field, data, size);
    // Buffer records are only stored. Listener writes also notify the mixer so the reverb follows
    // them. A version 2 write leaves eax3 unchanged.
    if (IsEqualGUID(set, DSPROPSETID_EAX30_ListenerProperties)) {
        MapVersion3(mixer.eax3, mixer.eax);
        mixer.eaxChanged();
    } else if (IsEqualGUID(set, DSPROPSETID_EAX20_ListenerProperties)) {
        mixer.eaxChanged();
    }
    return S_OK;
}
