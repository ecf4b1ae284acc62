/*
 * Builds segments from MIDI file bytes and implements their COM methods. FromBytes accepts either
 * a bare standard MIDI file or a RIFF RMID wrapper. From the wrapper it takes the "data" chunk and
 * checks it the same way, then keeps its own copy of the bytes. SetParam records only the
 * downloaded and standard-file flags, SetRepeats stores the count and SetStartPoint accepts
 * nothing but zero, for the accessors to report later.
 */
#include "platform/dmusic/DirectMusicSegment.h"

#include <cstring>

namespace {

// Reads a big-endian 32-bit value, the byte order of MIDI chunk lengths.
unsigned Big32(const BYTE* p)
{
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3];
}

// Reads a little-endian 32-bit value, the byte order of RIFF chunk lengths.
unsigned Little32(const BYTE* p)
{
    return (unsigned)p[3] << 24 | (unsigned)p[2] << 16 | (unsigned)p[1] << 8 | p[0];
}

// A header chunk of at least 6 bytes and a track chunk that fits.
bool IsStandardMidi(const BYTE* data, size_t size)
{
    // 22 bytes is the smallest file that can pass: an 8-byte MThd header, 6 bytes of header data
    // and an 8-byte MTrk header. That minimum also keeps size - 8 below from wrapping around.
    if (size < 22 || memcmp(data, "MThd", 4))
        return false;
    const size_t header = Big32(data + 4);
    if (header < 6 || header > size - 8)
        return false;
    // Offset of the first track: a header length of 6 puts MTrk at 14. The previous check keeps
    // this offset within size, so size - track cannot wrap.
    const size_t track = 8 + header;
    if (size - track < 8 || memcmp(data + track, "MTrk", 4))
        return false;
    // Only the first track is checked: its declared length must fit in the bytes after its own
    // 8-byte header.
    return Big32(data + track + 4) <= size - track - 8;
}

}  // namespace

DirectMusicSegment* DirectMusicSegment::FromBytes(const BYTE* data, size_t size)
{
    if (!data)
        return nullptr;
    // RIFF chunks begin at offset 12, after the RIFF id, its length and the form type. Each chunk
    // has a 4-byte id and a little-endian length.
    if (size >= 12 && !memcmp(data, "RIFF", 4) && !memcmp(data + 8, "RMID", 4)) {
        // The MIDI file is the "data" chunk.
        size_t at = 12;
        while (at + 8 <= size) {
            const size_t length = Little32(data + at + 4);
            // Written as size - at - 8, which cannot wrap because the loop keeps at + 8 <= size,
            // where at + 8 + length could overflow.
            if (length > size - at - 8)
                return nullptr;
            if (!memcmp(data + at, "data", 4))
                return FromBytes(data + at + 8, length);
            // Odd-length chunks carry one pad byte, so a length of 5 advances 8 + 5 + 1 = 14
            // bytes.
            at += 8 + length + (length & 1);
        }
        return nullptr;
    }
    if (!IsStandardMidi(data, size))
        return nullptr;
    DirectMusicSegment* segment = new DirectMusicSegment();
    // The segment owns a copy, so the caller's buffer may be freed once this returns.
    segment->bytes.assign(data, data + size);
    return segment;
}

HRESULT DirectMusicSegment::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDirectMusicSegment)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IDirectMusicSegment*>(this);
    AddRef();
    return S_OK;
}

ULONG DirectMusicSegment::AddRef()
{
    return ++references;
}

ULONG DirectMusicSegment::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT DirectMusicSegment::SetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, void* param)
{
    if (IsEqualGUID(type, GUID_StandardMIDIFile)) {
        standardfile = true;
        return S_OK;
    }
    // The SoundFont holds every General MIDI instrument: downloading only
    // needs a performance to download to.
    if (IsEqualGUID(type, GUID_Download)) {
        if (!param)
            return E_POINTER;
        downloaded = true;
        return S_OK;
    }
    if (IsEqualGUID(type, GUID_Unload)) {
        if (!param)
            return E_POINTER;
        downloaded = false;
        return S_OK;
    }
    return E_NOTIMPL;
}

HRESULT DirectMusicSegment::SetRepeats(DWORD count)
{
    repeats = count;
    return S_OK;
}

HRESULT DirectMusicSegment::SetStartPoint(MUSIC_TIME start)
{
    return start == 0 ? S_OK : E_INVALIDARG;
}
