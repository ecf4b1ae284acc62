// DirectSound of the system layer: a device object that mixes its secondary
// buffers itself (volume, pan, frequency, 3D, the standard buffer effects
// and an environmental reverb driven by the EAX property sets) and plays
// the result through SDL2 audio, and capture over SDL2's capture devices.
// Only what the sound library calls is declared. Buffers the layer mixes
// count as hardware buffers in the device's capabilities.
#pragma once

#include "platform/kernel32/WinTypes.h"
#include "platform/ole32/ole32.h"
#include "platform/winmm/WaveOut.h"

#define DS_OK S_OK
#define DSERR_ALLOCATED ((HRESULT)0x8878000A)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
#define DSERR_NOINTERFACE E_NOINTERFACE
#define DSERR_FXUNAVAILABLE ((HRESULT)0x887800DC)

#define DSSCL_NORMAL 1u
#define DSSCL_PRIORITY 2u

#define DSCAPS_PRIMARYMONO 0x1u
#define DSCAPS_PRIMARYSTEREO 0x2u
#define DSCAPS_PRIMARY8BIT 0x4u
#define DSCAPS_PRIMARY16BIT 0x8u
#define DSCAPS_CONTINUOUSRATE 0x10u
#define DSCAPS_EMULDRIVER 0x20u
#define DSCAPS_CERTIFIED 0x40u
#define DSCAPS_SECONDARYMONO 0x100u
#define DSCAPS_SECONDARYSTEREO 0x200u
#define DSCAPS_SECONDARY8BIT 0x400u
#define DSCAPS_SECONDARY16BIT 0x800u

#define DSBCAPS_PRIMARYBUFFER 0x1u
#define DSBCAPS_STATIC 0x2u
#define DSBCAPS_LOCHARDWARE 0x4u
#define DSBCAPS_LOCSOFTWARE 0x8u
#define DSBCAPS_CTRL3D 0x10u
#define DSBCAPS_CTRLFREQUENCY 0x20u
#define DSBCAPS_CTRLPAN 0x40u
#define DSBCAPS_CTRLVOLUME 0x80u
#define DSBCAPS_CTRLFX 0x200u
#define DSBCAPS_GLOBALFOCUS 0x8000u
#define DSBCAPS_GETCURRENTPOSITION2 0x10000u
#define DSBCAPS_LOCDEFER 0x40000u

#define DSBPLAY_LOOPING 0x1u
#define DSBPLAY_LOCHARDWARE 0x2u
#define DSBPLAY_LOCSOFTWARE 0x4u

#define DSBSTATUS_PLAYING 0x1u
#define DSBSTATUS_BUFFERLOST 0x2u
#define DSBSTATUS_LOOPING 0x4u
#define DSBSTATUS_LOCHARDWARE 0x8u
#define DSBSTATUS_LOCSOFTWARE 0x10u

#define DSBLOCK_FROMWRITECURSOR 0x1u
#define DSBLOCK_ENTIREBUFFER 0x2u

#define DSBFREQUENCY_ORIGINAL 0u
#define DSBFREQUENCY_MIN 100u
#define DSBFREQUENCY_MAX 200000u
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBSIZE_MIN 4u
#define DSBSIZE_MAX 0x0FFFFFFFu

#define DSSPEAKER_HEADPHONE 1u
#define DSSPEAKER_MONO 2u
#define DSSPEAKER_QUAD 3u
#define DSSPEAKER_STEREO 4u
#define DSSPEAKER_SURROUND 5u
#define DSSPEAKER_5POINT1 6u
#define DSSPEAKER_7POINT1 7u

#define DS3DMODE_NORMAL 0u
#define DS3DMODE_HEADRELATIVE 1u
#define DS3DMODE_DISABLE 2u
#define DS3D_IMMEDIATE 0u
#define DS3D_DEFERRED 1u

#define DSCBSTART_LOOPING 0x1u
#define DSCBSTATUS_CAPTURING 0x1u
#define DSCBSTATUS_LOOPING 0x2u

#define DSFX_LOCHARDWARE 0x1u
#define DSFX_LOCSOFTWARE 0x2u
#define DSFXR_PRESENT 0u
#define DSFXR_FAILED 4u

struct D3DVECTOR {
    float x;
    float y;
    float z;
};

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

// The record's size selects the form: the whole record, or the older form
// without the 3D algorithm (DSBUFFERDESC_OLDSIZE bytes).
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};
#define DSBUFFERDESC_OLDSIZE ((DWORD)offsetof(DSBUFFERDESC, guid3DAlgorithm))

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

struct DSEFFECTDESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidDSFXClass;
    DWORD_PTR dwReserved1;
    DWORD_PTR dwReserved2;
};

struct DSCBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    DWORD dwFXCount;
    void* lpDSCFXDesc;
};
#define DSCBUFFERDESC_OLDSIZE ((DWORD)offsetof(DSCBUFFERDESC, dwFXCount))

struct DSCCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFormats;
    DWORD dwChannels;
};

// The parameters of the standard buffer effects, with their ranges.
struct DSFXChorus {
    float fWetDryMix;  // 0..100 %
    float fDepth;      // 0..100 % of the delay swept
    float fFeedback;   // -99..99 %
    float fFrequency;  // 0..10 Hz
    LONG lWaveform;    // 0 triangle, 1 sine
    float fDelay;      // 0..20 ms
    LONG lPhase;       // 0..4: -180, -90, 0, 90, 180 degrees between the sides
};
struct DSFXCompressor {
    float fGain;       // -60..60 dB
    float fAttack;     // 0.01..500 ms
    float fRelease;    // 50..3000 ms
    float fThreshold;  // -60..0 dB
    float fRatio;      // 1..100
    float fPredelay;   // 0..4 ms
};
struct DSFXDistortion {
    float fGain;                  // -60..0 dB
    float fEdge;                  // 0..100 %
    float fPostEQCenterFrequency; // 100..8000 Hz
    float fPostEQBandwidth;       // 100..8000 Hz
    float fPreLowpassCutoff;      // 100..8000 Hz
};
struct DSFXEcho {
    float fWetDryMix;   // 0..100 %
    float fFeedback;    // 0..100 %
    float fLeftDelay;   // 1..2000 ms
    float fRightDelay;  // 1..2000 ms
    LONG lPanDelay;     // 0 or 1: swap the sides at each repeat
};
struct DSFXFlanger {
    float fWetDryMix;  // 0..100 %
    float fDepth;      // 0..100 %
    float fFeedback;   // -99..99 %
    float fFrequency;  // 0..10 Hz
    LONG lWaveform;    // 0 triangle, 1 sine
    float fDelay;      // 0..4 ms
    LONG lPhase;       // 0..4
};
struct DSFXGargle {
    DWORD dwRateHz;     // 1..1000
    DWORD dwWaveShape;  // 0 triangle, 1 square
};
struct DSFXI3DL2Reverb {
    LONG lRoom;                  // -10000..0 mB
    LONG lRoomHF;                // -10000..0 mB
    float flRoomRolloffFactor;   // 0..10
    float flDecayTime;           // 0.1..20 s
    float flDecayHFRatio;        // 0.1..2
    LONG lReflections;           // -10000..1000 mB
    float flReflectionsDelay;    // 0..0.3 s
    LONG lReverb;                // -10000..2000 mB
    float flReverbDelay;         // 0..0.1 s
    float flDiffusion;           // 0..100 %
    float flDensity;             // 0..100 %
    float flHFReference;         // 20..20000 Hz
};
struct DSFXParamEq {
    float fCenter;     // 80..16000 Hz
    float fBandwidth;  // 1..36 semitones
    float fGain;       // -15..15 dB
};
struct DSFXWavesReverb {
    float fInGain;           // -96..0 dB
    float fReverbMix;        // -96..0 dB
    float fReverbTime;       // 0.001..3000 ms
    float fHighFreqRTRatio;  // 0.001..0.999
};

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0;
};

struct IDirectSoundBuffer8 : IDirectSoundBuffer {
    // effects: count records (0 with null clears them); results per effect.
    virtual HRESULT SetFX(DWORD count, const DSEFFECTDESC* effects, DWORD* results) = 0;
    virtual HRESULT GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, void** out) = 0;
};

struct IDirectSound : IUnknown {
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT GetSpeakerConfig(DWORD* config) = 0;
    virtual HRESULT SetSpeakerConfig(DWORD config) = 0;
};
struct IDirectSound8 : IDirectSound {};

struct IDirectSound3DBuffer : IUnknown {
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
};

struct IDirectSound3DListener : IUnknown {
    virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, DWORD apply) = 0;
    virtual HRESULT CommitDeferredSettings() = 0;
};

#define KSPROPERTY_SUPPORT_GET 0x1u
#define KSPROPERTY_SUPPORT_SET 0x2u

struct IKsPropertySet : IUnknown {
    virtual HRESULT Get(REFGUID set, ULONG id, void* instance, ULONG instanceLength, void* data, ULONG dataLength,
                        ULONG* returned) = 0;
    virtual HRESULT Set(REFGUID set, ULONG id, void* instance, ULONG instanceLength, void* data,
                        ULONG dataLength) = 0;
    virtual HRESULT QuerySupport(REFGUID set, ULONG id, ULONG* support) = 0;
};

struct IDirectSoundCaptureBuffer : IUnknown {
    virtual HRESULT GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Start(DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) = 0;
};

struct IDirectSoundCapture : IUnknown {
    virtual HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* desc, IDirectSoundCaptureBuffer** buffer,
                                        IUnknown* outer) = 0;
    virtual HRESULT GetCaps(DSCCAPS* caps) = 0;
};

// Each effect's interface: all its parameters at once. Values outside the
// ranges above are refused with DSERR_INVALIDPARAM.
template <class Parameters>
struct IDirectSoundFX : IUnknown {
    virtual HRESULT SetAllParameters(const Parameters* parameters) = 0;
    virtual HRESULT GetAllParameters(Parameters* parameters) = 0;
};
typedef IDirectSoundFX<DSFXChorus> IDirectSoundFXChorus8;
typedef IDirectSoundFX<DSFXCompressor> IDirectSoundFXCompressor8;
typedef IDirectSoundFX<DSFXDistortion> IDirectSoundFXDistortion8;
typedef IDirectSoundFX<DSFXEcho> IDirectSoundFXEcho8;
typedef IDirectSoundFX<DSFXFlanger> IDirectSoundFXFlanger8;
typedef IDirectSoundFX<DSFXGargle> IDirectSoundFXGargle8;
typedef IDirectSoundFX<DSFXI3DL2Reverb> IDirectSoundFXI3DL2Reverb8;
typedef IDirectSoundFX<DSFXParamEq> IDirectSoundFXParamEq8;
typedef IDirectSoundFX<DSFXWavesReverb> IDirectSoundFXWavesReverb8;

extern const IID IID_IDirectSoundBuffer;
extern const IID IID_IDirectSoundBuffer8;
extern const IID IID_IDirectSound3DBuffer;
extern const IID IID_IDirectSound3DListener;
extern const IID IID_IKsPropertySet;
extern const GUID DS3DALG_DEFAULT;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;
extern const GUID GUID_All_Objects;

// The effect classes (DSEFFECTDESC::guidDSFXClass) and their interfaces,
// in the order of the library's effect types 0..8.
extern const GUID GUID_DSFX_STANDARD_CHORUS;
extern const GUID GUID_DSFX_STANDARD_COMPRESSOR;
extern const GUID GUID_DSFX_STANDARD_DISTORTION;
extern const GUID GUID_DSFX_STANDARD_ECHO;
extern const GUID GUID_DSFX_STANDARD_FLANGER;
extern const GUID GUID_DSFX_STANDARD_GARGLE;
extern const GUID GUID_DSFX_STANDARD_I3DL2REVERB;
extern const GUID GUID_DSFX_STANDARD_PARAMEQ;
extern const GUID GUID_DSFX_WAVES_REVERB;
extern const IID IID_IDirectSoundFXChorus8;
extern const IID IID_IDirectSoundFXCompressor8;
extern const IID IID_IDirectSoundFXDistortion8;
extern const IID IID_IDirectSoundFXEcho8;
extern const IID IID_IDirectSoundFXFlanger8;
extern const IID IID_IDirectSoundFXGargle8;
extern const IID IID_IDirectSoundFXI3DL2Reverb8;
extern const IID IID_IDirectSoundFXParamEq8;
extern const IID IID_IDirectSoundFXWavesReverb8;

// The environmental reverb property sets (versions 2 and 3), listener and
// buffer, as the sound library passes them.
extern const GUID DSPROPSETID_EAX20_ListenerProperties;
extern const GUID DSPROPSETID_EAX20_BufferProperties;
extern const GUID DSPROPSETID_EAX30_ListenerProperties;
extern const GUID DSPROPSETID_EAX30_BufferProperties;

// Listener properties: 0 none, 1 all parameters (the whole record), then
// one per field in record order from 2 (room) on.
enum {
    DSPROPERTY_EAXLISTENER_NONE = 0,
    DSPROPERTY_EAXLISTENER_ALLPARAMETERS = 1,
    DSPROPERTY_EAXLISTENER_ROOM = 2,
    DSPROPERTY_EAXLISTENER_ROOMHF = 3,
    DSPROPERTY_EAXLISTENER_ROOMROLLOFFFACTOR = 4,
    DSPROPERTY_EAXLISTENER_DECAYTIME = 5,
    DSPROPERTY_EAXLISTENER_DECAYHFRATIO = 6,
    DSPROPERTY_EAXLISTENER_REFLECTIONS = 7,
    DSPROPERTY_EAXLISTENER_REFLECTIONSDELAY = 8,
    DSPROPERTY_EAXLISTENER_REVERB = 9,
    DSPROPERTY_EAXLISTENER_REVERBDELAY = 10,
    DSPROPERTY_EAXLISTENER_ENVIRONMENT = 11,
    DSPROPERTY_EAXLISTENER_ENVIRONMENTSIZE = 12,
    DSPROPERTY_EAXLISTENER_ENVIRONMENTDIFFUSION = 13,
    DSPROPERTY_EAXLISTENER_AIRABSORPTIONHF = 14,
    DSPROPERTY_EAXLISTENER_FLAGS = 15
};
enum { DSPROPERTY_EAXBUFFER_ALLPARAMETERS = 1 };

// Version 2 listener record (56 bytes).
struct EAXLISTENERPROPERTIES {
    LONG lRoom;                    // -10000..0 mB
    LONG lRoomHF;                  // -10000..0 mB
    float flRoomRolloffFactor;     // 0..10
    float flDecayTime;             // 0.1..20 s
    float flDecayHFRatio;          // 0.1..2
    LONG lReflections;             // -10000..1000 mB
    float flReflectionsDelay;      // 0..0.3 s
    LONG lReverb;                  // -10000..2000 mB
    float flReverbDelay;           // 0..0.1 s
    DWORD dwEnvironment;           // 0..25
    float flEnvironmentSize;       // 1..100 m
    float flEnvironmentDiffusion;  // 0..1
    float flAirAbsorptionHF;       // -100..0 mB per m
    DWORD dwFlags;
};
// Version 2 buffer record (52 bytes).
struct EAXBUFFERPROPERTIES {
    LONG lDirect;                  // -10000..1000 mB
    LONG lDirectHF;
    LONG lRoom;                    // -10000..1000 mB: this buffer's send to the reverb
    LONG lRoomHF;
    float flRoomRolloffFactor;
    LONG lObstruction;
    float flObstructionLFRatio;
    LONG lOcclusion;
    float flOcclusionLFRatio;
    float flOcclusionRoomRatio;
    LONG lOutsideVolumeHF;
    float flAirAbsorptionFactor;
    DWORD dwFlags;
};
// Version 3 listener record (112 bytes).
struct EAX30LISTENERPROPERTIES {
    DWORD ulEnvironment;
    float flEnvironmentSize;
    float flEnvironmentDiffusion;
    LONG lRoom;
    LONG lRoomHF;
    LONG lRoomLF;
    float flDecayTime;
    float flDecayHFRatio;
    float flDecayLFRatio;
    LONG lReflections;
    float flReflectionsDelay;
    D3DVECTOR vReflectionsPan;
    LONG lReverb;
    float flReverbDelay;
    D3DVECTOR vReverbPan;
    float flEchoTime;
    float flEchoDepth;
    float flModulationTime;
    float flModulationDepth;
    float flAirAbsorptionHF;
    float flHFReference;
    float flLFReference;
    float flRoomRolloffFactor;
    DWORD ulFlags;
};

typedef BOOL (*LPDSENUMCALLBACKA)(GUID* guid, LPCSTR description, LPCSTR module, void* context);

// Device 0 of the enumeration is the system's default output (a null GUID
// opens it too); the others are SDL2's listed playback devices.
HRESULT WINAPI DirectSoundCreate8(const GUID* device, IDirectSound8** object, IUnknown* outer);
HRESULT WINAPI DirectSoundCreate(const GUID* device, IDirectSound** object, IUnknown* outer);
HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);
HRESULT WINAPI DirectSoundCaptureCreate8(const GUID* device, IDirectSoundCapture** object, IUnknown* outer);
HRESULT WINAPI DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** object, IUnknown* outer);
HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, void* context);

// For tests and benchmarks: devices created while this is set play into
// nothing and are mixed only by Kb2DirectSoundRender, frame by frame, so
// that what a buffer plays can be read back exactly.
void Kb2DirectSoundSetManualMixing(bool manual);
// Mixes `frames` frames of the device's primary format into `output`
// (16-bit interleaved for a 16-bit primary buffer) and advances every
// playing buffer. Returns false for an object that is not a device.
bool Kb2DirectSoundRender(IDirectSound* device, void* output, int frames);

// "dsound.dll" and "dsound3d.dll" in the layer's module table.
struct Kb2BuiltInModule;
Kb2BuiltInModule dsoundModule();
Kb2BuiltInModule dsound3dModule();
