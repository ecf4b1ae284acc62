// A segment: the bytes of one standard MIDI file, its repeat count and
// start point.
#pragma once

#include "platform/dmusic/dmusic.h"

#include <atomic>
#include <vector>

class DirectMusicSegment final : public IDirectMusicSegment {
public:
    // Null when the bytes are no standard MIDI file (plain or RIFF-wrapped).
    static DirectMusicSegment* FromBytes(const BYTE* data, size_t size);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetParam(REFGUID type, DWORD group, DWORD index, MUSIC_TIME time, void* param) override;
    HRESULT SetRepeats(DWORD repeats) override;
    HRESULT SetStartPoint(MUSIC_TIME start) override;

    const std::vector<BYTE>& Bytes() const { return bytes; }
    DWORD Repeats() const { return repeats; }
    bool Downloaded() const { return downloaded; }

private:
    std::atomic<ULONG> references{1};
    std::vector<BYTE> bytes;
    DWORD repeats = 0;
    bool downloaded = false;
    bool standardfile = false;
};
