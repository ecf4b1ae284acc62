// The identifiers of the layer's DirectSound interfaces, effect classes and
// property sets (the layer's own values).
#include "platform/dsound/dsound.h"

namespace {
// Every identifier is this template with n added to the first field, so distinct values of n give
// distinct GUIDs.
constexpr GUID Make(uint32_t n)
{
    return GUID{0x4B325D00u + n, 0x5D50, 0x4B32, {0x80, 0x53, 0x4E, 0x44, 0x58, 0x44, 0x53, 0x00}};
}
}  // namespace

// Buffer, listener and property-set interfaces, the two HRTF algorithms and the all-objects
// identifier take 1 to 8; the default algorithm is written out directly instead.
const IID IID_IDirectSoundBuffer = Make(1);
const IID IID_IDirectSoundBuffer8 = Make(2);
const IID IID_IDirectSound3DBuffer = Make(3);
const IID IID_IDirectSound3DListener = Make(4);
const IID IID_IKsPropertySet = Make(5);
const GUID DS3DALG_DEFAULT = GUID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_HRTF_FULL = Make(6);
const GUID DS3DALG_HRTF_LIGHT = Make(7);
const GUID GUID_All_Objects = Make(8);

// Effect classes take 0x10 to 0x18 and their interfaces take 0x20 to 0x28 in the same order, so
// each class sits 0x10 below its interface. The factory pairs them by name, not by this offset.
const GUID GUID_DSFX_STANDARD_CHORUS = Make(0x10);
const GUID GUID_DSFX_STANDARD_COMPRESSOR = Make(0x11);
const GUID GUID_DSFX_STANDARD_DISTORTION = Make(0x12);
const GUID GUID_DSFX_STANDARD_ECHO = Make(0x13);
const GUID GUID_DSFX_STANDARD_FLANGER = Make(0x14);
const GUID GUID_DSFX_STANDARD_GARGLE = Make(0x15);
const GUID GUID_DSFX_STANDARD_I3DL2REVERB = Make(0x16);
const GUID GUID_DSFX_STANDARD_PARAMEQ = Make(0x17);
const GUID GUID_DSFX_WAVES_REVERB = Make(0x18);
const IID IID_IDirectSoundFXChorus8 = Make(0x20);
const IID IID_IDirectSoundFXCompressor8 = Make(0x21);
const IID IID_IDirectSoundFXDistortion8 = Make(0x22);
const IID IID_IDirectSoundFXEcho8 = Make(0x23);
const IID IID_IDirectSoundFXFlanger8 = Make(0x24);
const IID IID_IDirectSoundFXGargle8 = Make(0x25);
const IID IID_IDirectSoundFXI3DL2Reverb8 = Make(0x26);
const IID IID_IDirectSoundFXParamEq8 = Make(0x27);
const IID IID_IDirectSoundFXWavesReverb8 = Make(0x28);

// The EAX 2.0 and 3.0 listener and buffer property sets take 0x30 to 0x33.
const GUID DSPROPSETID_EAX20_ListenerProperties = Make(0x30);
const GUID DSPROPSETID_EAX20_BufferProperties = Make(0x31);
const GUID DSPROPSETID_EAX30_ListenerProperties = Make(0x32);
const GUID DSPROPSETID_EAX30_BufferProperties = Make(0x33);
