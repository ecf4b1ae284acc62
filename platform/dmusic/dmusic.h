// DirectMusic as the sound library's MIDI songs use it: a performance, a
// loader, the DirectMusic object with its ports, segments and segment
// states, played by a software synthesizer (FluidSynth with a General MIDI
// SoundFont). The classes are created with CoCreateInstance once
// dmusicRegisterClasses has run.
#pragma once

#include "platform/kernel32/WinTypes.h"
#include "platform/ole32/ole32.h"

#include <cstdint>

typedef LONGLONG REFERENCE_TIME;  // 100 ns units
typedef LONG MUSIC_TIME;          // milliseconds of the performance here

#define DMUS_S_PARTIALLOAD ((HRESULT)0x08781091)
#define DMUS_E_UNSUPPORTED_STREAM ((HRESULT)0x88781150)
#define DMUS_E_NOT_INIT ((HRESULT)0x88781151)
#define DMUS_E_NO_MASTER_CLOCK ((HRESULT)0x88781152)

#define DMUS_OBJ_CLASS 0x2u
#define DMUS_OBJ_FILENAME 0x10u
#define DMUS_OBJ_FULLPATH 0x20u
#define DMUS_OBJ_MEMORY 0x400u

#define DMUS_PC_DLS 0x2u
#define DMUS_PC_OUTPUTCLASS 1u
#define DMUS_PORTPARAMS_CHANNELGROUPS 0x2u
#define DMUS_PORTPARAMS_SHARE 0x20u
#define DMUS_SEGF_BEAT 4096u
#define DMUS_SEG_REPEAT_INFINITE 0xFFFFFFFFu
#define DMUS_MAX_NAME 64
#define DMUS_MAX_CATEGORY 64
#define DMUS_MAX_FILENAME 260

struct DMUS_OBJECTDESC {
    DWORD dwSize;
    DWORD dwValidData;
    GUID guidObject;
    GUID guidClass;
    LONGLONG ftDate;
    LONGLONG vVersion;
    WCHAR wszName[DMUS_MAX_NAME];
    WCHAR wszCategory[DMUS_MAX_CATEGORY];
    WCHAR wszFileName[DMUS_MAX_FILENAME];
    LONGLONG llMemLength;
    BYTE* pbMemData;
    IStream* pStream;
};

struct DMUS_PORTCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidPort;
    DWORD dwClass;
    DWORD dwType;
    DWORD dwMemorySize;
    DWORD dwMaxChannelGroups;
    DWORD dwMaxVoices;
    DWORD dwMaxAudioChannels;
    DWORD dwEffectFlags;
    WCHAR wszDescription[128];
};

struct DMUS_PORTPARAMS {
    DWORD dwSize;
    DWORD dwValidParams;
    DWORD dwVoices;
    DWORD dwChannelGroups;
    DWORD dwAudioChannels;
    DWORD dwSampleRate;
    DWORD dwEffectFlags;
    BOOL fShare;
};

struct IDirectMusicPort : IUnknown {
    virtual HRESULT Activate(BOOL active) = 0;
    virtual HRESULT GetCaps(DMUS_PORTCAPS* caps) = 0;
};

struct IDirectMusic : IUnknown {
    virtual HRESULT EnumPort(DWORD index, DMUS_PORTCAPS* caps) = 0;
    virtual HRESULT GetDefaultPort(GUID* port) = 0;
    virtual HRESULT CreatePort(REFCLSID port, DMUS_PORTPARAMS* params, IDirectMusicPort** result, IUnknown* outer) = 0;
};

struct IDirectMusicSegmentState : IUnknown {
    virtual HRESULT GetStartTime(MUSIC_TIME* start) = 0;
};

struct IDirectMusicSegment : IUnknown {
    virtual HRESULT SetParam(REFGUID type, DWORD group, DWORD index, MUSIC_TIME time, void* param) = 0;
    virtual HRESULT SetRepeats(DWORD repeats) = 0;
    virtual HRESULT SetStartPoint(MUSIC_TIME start) = 0;
};

struct IDirectMusicPerformance2 : IUnknown {
    virtual HRESULT Init(IDirectMusic** music, void* directsound, HWND window) = 0;
    virtual HRESULT AddPort(IDirectMusicPort* port) = 0;
    virtual HRESULT AssignPChannelBlock(DWORD block, IDirectMusicPort* port, DWORD group) = 0;
    virtual HRESULT AddNotificationType(REFGUID type) = 0;
    virtual HRESULT SetNotificationHandle(HANDLE event, REFERENCE_TIME minimum) = 0;
    virtual HRESULT PlaySegment(IDirectMusicSegment* segment, DWORD flags, LONGLONG start,
                                IDirectMusicSegmentState** state) = 0;
    virtual HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time,
                         DWORD flags) = 0;
    virtual HRESULT MusicToReferenceTime(MUSIC_TIME time, REFERENCE_TIME* result) = 0;
    virtual HRESULT SetGlobalParam(REFGUID type, void* param, DWORD size) = 0;
    virtual HRESULT CloseDown() = 0;
};

struct IDirectMusicLoader : IUnknown {
    virtual HRESULT EnableCache(REFGUID objectclass, BOOL enable) = 0;
    virtual HRESULT GetObject(DMUS_OBJECTDESC* description, REFIID iid, void** object) = 0;
};

extern const CLSID CLSID_DirectMusicPerformance;
extern const CLSID CLSID_DirectMusicLoader;
extern const CLSID CLSID_DirectMusicSegment;
extern const IID IID_IDirectMusicPerformance2;
extern const IID IID_IDirectMusicLoader;
extern const IID IID_IDirectMusicSegment;
extern const IID IID_IDirectMusic;
extern const IID IID_IDirectMusicPort;
extern const IID IID_IDirectMusicSegmentState;
extern const GUID GUID_StandardMIDIFile;
extern const GUID GUID_Download;
extern const GUID GUID_Unload;
extern const GUID GUID_PerfMasterVolume;
extern const GUID GUID_NOTIFICATION_SEGMENT;

// Registers the classes above with the component runtime (once is enough).
void dmusicRegisterClasses();

// Test hooks. Without an audio device (headless runs, the dummy SDL audio
// driver) the synthesizer plays only when rendered through this call:
// `frames` stereo frames of 16-bit sound at 44100 Hz; false when no port
// is active.
bool Kb2DirectMusicRender(int16_t* interleaved, int frames);
// Whether the active port plays to an audio device of its own.
bool Kb2DirectMusicHasDevice();
