// One play of a segment: when it started.
#pragma once

#include "platform/dmusic/dmusic.h"

#include <atomic>

// Created with one reference held by its creator; Release deletes it when the count reaches zero.
class DirectMusicSegmentState final : public IDirectMusicSegmentState {
public:
    explicit DirectMusicSegmentState(MUSIC_TIME start) : start(start) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetStartTime(MUSIC_TIME* result) override;

private:
    std::atomic<ULONG> references{1};
    // Fixed at construction; no method changes it.
    MUSIC_TIME start;
};
