/*
 * Opens up to kMaxDevices system mixer devices and, on each, looks up the volume control of the CD
 * audio and synthesizer source lines, keeping them in the shared g_devices/g_count table.
 * SNDX_SystemMixer_Init must run before SNDX_SystemMixer_SetVolume has anything to act on.
 * SetVolume clamps a 0..255 level, maps it onto each control's own bounds through
 * SNDX_SystemMixer_Value, and writes it on every device that has that control.
 * SNDX_SystemMixer_Close closes the handles and empties the table, and Init calls it first.
 */
#include "soundlib/src/sndx_systemmixer_win32.h"

#include "platform/winmm/Mixer.h"

#include <cstring>

namespace {

constexpr int kMaxDevices = 16;

// found is false when the device has no such source line or the line has no volume control; value
// is the control's value read during Init.
struct LineControl {
    bool found;
    MIXERCONTROLA control;
    unsigned value;
};

// lines[] and level[] are indexed by SNDX_SYSTEMMIXER_CD (0) and SNDX_SYSTEMMIXER_SYNTH (1);
// handle is null when the device failed to open, and level stays -1 until SetVolume runs.
struct MixerDevice {
    HMIXER handle;
    LineControl lines[2];
    int level[2];
};

MixerDevice g_devices[kMaxDevices];
int g_count = 0;

// Finds the line of the component type, then the single control of the control type on that line,
// then reads its value as one uniform channel; false when the line or the control is absent.
bool FindControl(HMIXER mixer, DWORD componentType, DWORD controlType, MIXERCONTROLA* control, unsigned* value)
{
    MIXERLINEA line;
    memset(&line, 0, sizeof(line));
    line.cbStruct = sizeof(line);
    line.dwComponentType = componentType;
    if (mixerGetLineInfoA((HMIXEROBJ)mixer, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE)
        != MMSYSERR_NOERROR)
        return false;
    MIXERLINECONTROLSA controls;
    memset(&controls, 0, sizeof(controls));
    controls.cbStruct = sizeof(controls);
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = controlType;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof(MIXERCONTROLA);
    controls.pamxctrl = control;
    if (mixerGetLineControlsA((HMIXEROBJ)mixer, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE)
        != MMSYSERR_NOERROR)
        return false;
    MIXERCONTROLDETAILS_UNSIGNED detail = {0};
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof(details));
    details.cbStruct = sizeof(details);
    details.dwControlID = control->dwControlID;
    details.cChannels = 1;
    details.cbDetails = sizeof(detail);
    details.paDetails = &detail;
    mixerGetControlDetailsA((HMIXEROBJ)mixer, &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    *value = detail.dwValue;
    return true;
}

// Writes one uniform channel value; the result tells whether the mixer accepted it.
bool SetControl(HMIXER mixer, const MIXERCONTROLA& control, unsigned value)
{
    MIXERCONTROLDETAILS_UNSIGNED detail = {value};
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof(details));
    details.cbStruct = sizeof(details);
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cMultipleItems = 0;
    details.cbDetails = sizeof(detail);
    details.paDetails = &detail;
    return mixerSetControlDetails((HMIXEROBJ)mixer, &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE)
        == MMSYSERR_NOERROR;
}

}  // namespace

unsigned SNDX_SystemMixer_Value(unsigned minimum, unsigned maximum, int level)
{
    // The 64-bit product keeps range * level from overflowing; for example bounds 0..65535 and
    // level 128 give 65535 * 128 / 255 = 32896. Level 255 gives exactly maximum.
    return minimum + (unsigned)(((unsigned long long)(maximum - minimum) * (unsigned)level) / 255u);
}

void SNDX_SystemMixer_Init()
{
    // Closing first means a second Init releases the handles from the first instead of overwriting
    // them.
    SNDX_SystemMixer_Close();
    UINT count = mixerGetNumDevs();
    if (count > (UINT)kMaxDevices)
        count = kMaxDevices;
    for (UINT i = 0; i < count; i++) {
        MixerDevice& device = g_devices[i];
        memset(&device, 0, sizeof(device));
        device.level[0] = device.level[1] = -1;
        // A device that fails to open keeps a null handle, and Close and SetVolume skip it.
        if (mixerOpen(&device.handle, i, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
            device.handle = nullptr;
            continue;
        }
        const DWORD types[2] = {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER};
        for (int line = 0; line < 2; line++)
            device.lines[line].found = FindControl(device.handle, types[line], MIXERCONTROL_CONTROLTYPE_VOLUME,
                                                   &device.lines[line].control, &device.lines[line].value);
    }
    // The count includes devices that failed to open; their null handles mark them.
    g_count = (int)count;
}

void SNDX_SystemMixer_Close()
{
    for (int i = 0; i < g_count; i++) {
        if (g_devices[i].handle)
            mixerClose(g_devices[i].handle);
        g_devices[i].handle = nullptr;
    }
    g_count = 0;
}

void SNDX_SystemMixer_SetVolume(int line, int level)
{
    // line is used directly as an index into lines[] and level[], so only the two enum values are
    // accepted.
    if (line != SNDX_SYSTEMMIXER_CD && line != SNDX_SYSTEMMIXER_SYNTH)
        return;
    if (level < 0)
        level = 0;
    if (level > 255)
        level = 255;
    for (int i = 0; i < g_count; i++) {
        MixerDevice& device = g_devices[i];
        if (!device.handle || !device.lines[line].found)
            continue;
        const MIXERCONTROLA& control = device.lines[line].control;
        SetControl(device.handle, control,
                   SNDX_SystemMixer_Value(control.Bounds.dwMinimum, control.Bounds.dwMaximum, level));
        // The level is recorded even when the mixer rejected the write.
        device.level[line] = level;
    }
}
