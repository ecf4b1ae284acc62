/*
 * Maps each effect class identifier to its interface identifier and a constructor, in one table
 * that both functions search in order. DsCreateEffect returns a new effect holding the single
 * reference its object starts with, or null when no class matches. DsEffectIsOfClass checks an
 * existing effect by asking its COM object for the interface named in the class's entry. Chorus
 * and flanger share the DsModulationEffect template and differ by parameter type, defaults and a
 * last constructor argument.
 */
#include "platform/dsound/DsEffectFactory.h"

#include "platform/dsound/DsCompressorEffect.h"
#include "platform/dsound/DsDistortionEffect.h"
#include "platform/dsound/DsEchoEffect.h"
#include "platform/dsound/DsGargleEffect.h"
#include "platform/dsound/DsI3DL2ReverbEffect.h"
#include "platform/dsound/DsModulationEffect.h"
#include "platform/dsound/DsParamEqEffect.h"
#include "platform/dsound/DsWavesReverbEffect.h"

namespace {

// clsid is the effect class a program asks for, and iid is the interface the object made for it
// answers to.
struct EffectClass {
    const GUID* clsid;
    const IID* iid;
    DsEffect* (*make)();
};

const EffectClass kClasses[] = {
    {&GUID_DSFX_STANDARD_CHORUS, &IID_IDirectSoundFXChorus8,
     [] () -> DsEffect* {
         return new DsModulationEffect<DSFXChorus>(IID_IDirectSoundFXChorus8,
                                                   DSFXChorus{50.0f, 10.0f, 25.0f, 1.1f, 1, 16.0f, 3}, 20.0f);
     }},
    {&GUID_DSFX_STANDARD_COMPRESSOR, &IID_IDirectSoundFXCompressor8, [] () -> DsEffect* { return new DsCompressorEffect; }},
    {&GUID_DSFX_STANDARD_DISTORTION, &IID_IDirectSoundFXDistortion8, [] () -> DsEffect* { return new DsDistortionEffect; }},
    {&GUID_DSFX_STANDARD_ECHO, &IID_IDirectSoundFXEcho8, [] () -> DsEffect* { return new DsEchoEffect; }},
    {&GUID_DSFX_STANDARD_FLANGER, &IID_IDirectSoundFXFlanger8,
     [] () -> DsEffect* {
         return new DsModulationEffect<DSFXFlanger>(IID_IDirectSoundFXFlanger8,
                                                    DSFXFlanger{50.0f, 100.0f, -50.0f, 0.25f, 1, 2.0f, 2}, 4.0f);
     }},
    {&GUID_DSFX_STANDARD_GARGLE, &IID_IDirectSoundFXGargle8, [] () -> DsEffect* { return new DsGargleEffect; }},
    {&GUID_DSFX_STANDARD_I3DL2REVERB, &IID_IDirectSoundFXI3DL2Reverb8,
     [] () -> DsEffect* { return new DsI3DL2ReverbEffect; }},
    {&GUID_DSFX_STANDARD_PARAMEQ, &IID_IDirectSoundFXParamEq8, [] () -> DsEffect* { return new DsParamEqEffect; }},
    {&GUID_DSFX_WAVES_REVERB, &IID_IDirectSoundFXWavesReverb8, [] () -> DsEffect* { return new DsWavesReverbEffect; }},
};

}  // namespace

DsEffect* DsCreateEffect(REFGUID effectClass)
{
    // The first matching entry wins, and each call makes a separate object.
    for (const EffectClass& entry : kClasses)
        if (IsEqualGUID(*entry.clsid, effectClass))
            return entry.make();
    return nullptr;
}

bool DsEffectIsOfClass(DsEffect* effect, REFGUID effectClass)
{
    for (const EffectClass& entry : kClasses) {
        // Only the first entry with this class is consulted; a class that is not in the table
        // gives false.
        if (!IsEqualGUID(*entry.clsid, effectClass))
            continue;
        // A successful probe adds a reference, which is released at once, so the effect's count
        // ends unchanged.
        void* probe = nullptr;
        if (FAILED(effect->object()->QueryInterface(*entry.iid, &probe)))
            return false;
        ((IUnknown*)probe)->Release();
        return true;
    }
    return false;
}
