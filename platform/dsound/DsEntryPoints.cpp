// The functions "dsound.dll" exports: device creation and enumeration for
// output and capture, and the layer's hooks for tests.
#include "platform/dsound/DsCapture.h"
#include "platform/dsound/DsDevice.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/SdlMemory.h"

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

// The flag is read once per device creation, so changing it affects only later devices. A manual
// device opens no SDL output and is mixed only through Kb2DirectSoundRender.
std::atomic<bool> g_manual{false};

// Installs the SDL memory hooks and starts SDL audio once, even across threads. A failure is
// remembered and never retried.
bool AudioReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        SdlMemory::install();
        ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return ready;
}

// Device i of a direction: 0 the default device, i >= 1 SDL2's device i - 1.
GUID DeviceGuid(int index, bool capture)
{
    // The GUIDs differ only in the first field, which is the base plus the index, and in the third
    // field, which separates capture from output. The same index therefore names different devices
    // in the two directions.
    return GUID{0x4B32DE00u + (uint32_t)index, 0x5D50, (uint16_t)(capture ? 0x4B33 : 0x4B32),
                {0x80, 0x53, 0x44, 0x45, 0x56, 0x49, 0x43, 0x45}};
}

// SDL2's name for a device GUID ("" for the default device); false for a
// GUID of no device.
bool DeviceName(const GUID* guid, bool capture, std::string& name)
{
    // A null or empty GUID selects the default device without starting SDL.
    name.clear();
    if (!guid || IsEqualGUID(*guid, GUID{}))
        return true;
    if (!AudioReady())
        return false;
    const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
    // The loop runs to count inclusive because index 0 is the default device. With two SDL
    // devices, indices 0, 1 and 2 are tried, and index 2 takes SDL's name for device 1.
    for (int i = 0; i <= count; i++) {
        if (!IsEqualGUID(*guid, DeviceGuid(i, capture)))
            continue;
        if (i > 0) {
            const char* listed = SDL_GetAudioDeviceName(i - 1, capture ? 1 : 0);
            name = listed ? listed : "";
        }
        return true;
    }
    return false;
}

HRESULT Enumerate(LPDSENUMCALLBACKA callback, void* context, bool capture)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    // When SDL audio cannot start, nothing is listed, not even the default device, yet the call
    // still succeeds.
    if (!AudioReady())
        return DS_OK;
    // The default device first, named as the system names it, with no GUID.
    if (!callback(nullptr, capture ? "Primary Sound Capture Driver" : "Primary Sound Driver", "", context))
        return DS_OK;
    const int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
    for (int i = 0; i < count; i++) {
        // The index is i + 1, so the GUID handed out matches what DeviceName looks up.
        GUID guid = DeviceGuid(i + 1, capture);
        const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
        // A FALSE return from the callback stops the listing here just as it does for the default
        // device.
        if (!callback(&guid, name ? name : "", "", context))
            break;
    }
    return DS_OK;
}

HRESULT CreateDevice(const GUID* guid, IDirectSound8** object, IUnknown* outer)
{
    if (!object)
        return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (outer)
        return DSERR_INVALIDPARAM;
    std::string name;
    if (!DeviceName(guid, false, name))
        return DSERR_NODRIVER;
    // A manual device needs SDL only to resolve a GUID that is not the default one.
    const bool manual = g_manual;
    if (!manual && !AudioReady())
        return DSERR_NODRIVER;
    DsDevice* device = new DsDevice(name, manual);
    // The device starts with one reference, so this Release deletes it when its output fails to
    // open.
    if (!device->start()) {
        device->Release();
        return DSERR_NODRIVER;
    }
    *object = device;
    return DS_OK;
}

}  // namespace

HRESULT WINAPI DirectSoundCreate8(const GUID* device, IDirectSound8** object, IUnknown* outer)
{
    return CreateDevice(device, object, outer);
}

HRESULT WINAPI DirectSoundCreate(const GUID* device, IDirectSound** object, IUnknown* outer)
{
    // The device is made as an IDirectSound8 and handed out through the older interface pointer.
    IDirectSound8* made = nullptr;
    const HRESULT result = CreateDevice(device, &made, outer);
    if (object)
        *object = made;
    return result;
}

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    return Enumerate(callback, context, false);
}

HRESULT WINAPI DirectSoundCaptureCreate8(const GUID* device, IDirectSoundCapture** object, IUnknown* outer)
{
    if (!object)
        return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (outer)
        return DSERR_INVALIDPARAM;
    std::string name;
    // Capture always needs SDL audio, even for the default device, and the capture object is made
    // without opening anything here.
    if (!AudioReady() || !DeviceName(device, true, name))
        return DSERR_NODRIVER;
    *object = new DsCapture(name);
    return DS_OK;
}

HRESULT WINAPI DirectSoundCaptureCreate(const GUID* device, IDirectSoundCapture** object, IUnknown* outer)
{
    return DirectSoundCaptureCreate8(device, object, outer);
}

HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    return Enumerate(callback, context, true);
}

void Kb2DirectSoundSetManualMixing(bool manual)
{
    g_manual = manual;
}

// The cast refuses any object not made by this layer. output must hold frames in the mixer's
// current format.
bool Kb2DirectSoundRender(IDirectSound* device, void* output, int frames)
{
    DsDevice* ours = dynamic_cast<DsDevice*>(device);
    if (!ours || !output || frames < 0)
        return false;
    ours->mixer().render(output, frames);
    return true;
}

Kb2BuiltInModule dsoundModule()
{
    static const Kb2ModuleExport exports[] = {
        {"DirectSoundCreate8", Kb2ExportProc(&DirectSoundCreate8)},
        {"DirectSoundCreate", Kb2ExportProc(&DirectSoundCreate)},
        {"DirectSoundEnumerateA", Kb2ExportProc(&DirectSoundEnumerateA)},
        {"DirectSoundCaptureCreate8", Kb2ExportProc(&DirectSoundCaptureCreate8)},
        {"DirectSoundCaptureCreate", Kb2ExportProc(&DirectSoundCaptureCreate)},
        {"DirectSoundCaptureEnumerateA", Kb2ExportProc(&DirectSoundCaptureEnumerateA)},
    };
    // The export count follows the array's size.
    return Kb2BuiltInModule{"dsound.dll", exports, sizeof(exports) / sizeof(exports[0]), FALSE};
}

// The 3D algorithms' library: its presence is what a program asks for; the
// mixer itself does the positioning.
Kb2BuiltInModule dsound3dModule()
{
    // The module has no exports.
    return Kb2BuiltInModule{"dsound3d.dll", nullptr, 0, FALSE};
}
