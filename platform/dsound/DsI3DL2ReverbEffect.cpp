/*
 * Adds an I3DL2-style reverb to the stereo signal. configure converts the parameter set through
 * settingsOf and hands it to a DsReverb. run averages the channels into one mono feed, lets the
 * reverb produce a stereo wet block and adds that block to the dry frames. The mixer also uses
 * settingsOf for its listener reverb.
 */
#include "platform/dsound/DsI3DL2ReverbEffect.h"

DsI3DL2ReverbEffect::DsI3DL2ReverbEffect()
    : DsEffectObject<DSFXI3DL2Reverb>(IID_IDirectSoundFXI3DL2Reverb8,
                                      DSFXI3DL2Reverb{-1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f,
                                                      100.0f, 100.0f, 5000.0f})
{
}

DsReverbSettings DsI3DL2ReverbEffect::settingsOf(const DSFXI3DL2Reverb& p)
{
    DsReverbSettings s;
    // Millibel levels go through DsReverb::gainOf, and diffusion and density go from percent to a
    // fraction, e.g. 100 becomes 1.0. The times are passed on as they are.
    s.room = DsReverb::gainOf((float)p.lRoom);
    s.roomHF = DsReverb::gainOf((float)p.lRoomHF);
    s.decayTime = p.flDecayTime;
    s.decayHFRatio = p.flDecayHFRatio;
    s.reflections = DsReverb::gainOf((float)p.lReflections);
    s.reflectionsDelay = p.flReflectionsDelay;
    s.reverb = DsReverb::gainOf((float)p.lReverb);
    s.reverbDelay = p.flReverbDelay;
    s.diffusion = p.flDiffusion / 100.0f;
    s.density = p.flDensity / 100.0f;
    s.hfReference = p.flHFReference;
    return s;
}

bool DsI3DL2ReverbEffect::valid(const DSFXI3DL2Reverb& p) const
{
    return p.lRoom >= -10000 && p.lRoom <= 0 && p.lRoomHF >= -10000 && p.lRoomHF <= 0
        && within(p.flRoomRolloffFactor, 0, 10) && within(p.flDecayTime, 0.1f, 20)
        && within(p.flDecayHFRatio, 0.1f, 2) && p.lReflections >= -10000 && p.lReflections <= 1000
        && within(p.flReflectionsDelay, 0, 0.3f) && p.lReverb >= -10000 && p.lReverb <= 2000
        && within(p.flReverbDelay, 0, 0.1f) && within(p.flDiffusion, 0, 100) && within(p.flDensity, 0, 100)
        && within(p.flHFReference, 20, 20000);
}

void DsI3DL2ReverbEffect::configure(const DSFXI3DL2Reverb& p, bool reset)
{
    // reset is forwarded, so a parameter change keeps the reverb's tail.
    m_reverb.configure(rate(), settingsOf(p), reset);
}

void DsI3DL2ReverbEffect::run(float* stereo, int frames)
{
    // The scratch vectors are resized to each block and reused across blocks.
    m_mono.resize((size_t)frames);
    m_wet.resize((size_t)frames * 2);
    // For example, left 0.4 and right 0.2 feed 0.3 to the reverb.
    for (int n = 0; n < frames; n++)
        m_mono[(size_t)n] = (stereo[2 * n] + stereo[2 * n + 1]) * 0.5f;
    m_reverb.process(m_mono.data(), m_wet.data(), frames);
    for (int i = 0; i < frames * 2; i++)
        stereo[i] += m_wet[(size_t)i];
}
