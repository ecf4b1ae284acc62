// The performance: plays segments on its port's synthesizer.
#pragma once

#include "platform/dmusic/DirectMusicSynth.h"
#include "platform/dmusic/dmusic.h"

#include <atomic>

class DirectMusicPort;

class DirectMusicPerformance final : public IDirectMusicPerformance2 {
public:
    static HRESULT Create(REFIID iid, void** object);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Init(IDirectMusic** music, void* directsound, HWND window) override;
    HRESULT AddPort(IDirectMusicPort* port) override;
    HRESULT AssignPChannelBlock(DWORD block, IDirectMusicPort* port, DWORD group) override;
    HRESULT AddNotificationType(REFGUID type) override;
    HRESULT SetNotificationHandle(HANDLE event, REFERENCE_TIME minimum) override;
    HRESULT PlaySegment(IDirectMusicSegment* segment, DWORD flags, LONGLONG start,
                        IDirectMusicSegmentState** state) override;
    HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time, DWORD flags) override;
    HRESULT MusicToReferenceTime(MUSIC_TIME time, REFERENCE_TIME* result) override;
    HRESULT SetGlobalParam(REFGUID type, void* param, DWORD size) override;
    HRESULT CloseDown() override;

private:
    ~DirectMusicPerformance();

    // Sets the notification event for a segment that starts, repeats, ends
    // or is stopped, when segment notifications were asked for.
    void Notify();
    static void OnSynth(void* context, DirectMusicSynth::Happening what);

    std::atomic<ULONG> references{1};
    IDirectMusic* music = nullptr;
    DirectMusicPort* port = nullptr;
    bool assigned = false;
    HANDLE notification = nullptr;
    std::atomic<bool> segmentnotes{false};
    std::atomic<bool> segmentplaying{false};
    // The synthesizer's level against its own default (1 at a master
    // volume of +10 dB, what songs play at full volume).
    float level = 1.0f;
};
