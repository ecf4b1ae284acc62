/*
 * Implements the Direct3D 9 object for one default adapter: it reports that adapter's identifier,
 * display mode, format support and capabilities, and creates devices. Each query refuses any
 * adapter but the default, and the device-type checks refuse anything but HAL. Test hooks in the
 * process-wide settings can force most calls to fail. desktopMode serves both
 * GetAdapterDisplayMode and the size fallback in completePresentParameters. CreateDevice runs
 * completePresentParameters before it builds the device from the completed parameters, and
 * Direct3DCreate9 is the exported entry that hands out a new object holding one reference.
 */
#include "platform/d3d9/SoftDirect3D.h"

#include <SDL.h>
#include <cstring>

#include "platform/d3d9/SoftDevice.h"
#include "platform/d3d9/SoftGlobals.h"
#include "platform/user32/user32.h"

namespace SoftD3D {

ULONG SoftDirect3D::AddRef()
{
    // fetch_add returns the count before the increment, so adding one gives the new count the
    // caller expects back.
    return references_.fetch_add(1) + 1;
}

ULONG SoftDirect3D::Release()
{
    // Only the call that takes the count from 1 to 0 deletes the object; `left` is a local, so
    // returning it after the delete reads nothing freed.
    ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT SoftDirect3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    (void)flags;
    // `flags` has no effect; a wrong adapter, a null output or the identifier test failure all
    // give the same invalid-call result.
    if (adapter != D3DADAPTER_DEFAULT || !identifier || failingForTest(D3D9_FAIL_IDENTIFIER))
        return D3DERR_INVALIDCALL;
    // Zeroing first leaves every field not written below, such as the numeric ids, at zero.
    std::memset(identifier, 0, sizeof(*identifier));
    std::strcpy(identifier->Driver, "d3d9.dll");
    std::strcpy(identifier->Description, "Software Direct3D 9 device");
    std::strcpy(identifier->DeviceName, "\\\\.\\DISPLAY1");
    return D3D_OK;
}

D3DDISPLAYMODE SoftDirect3D::desktopMode()
{
    // Used unless a test mode or SDL supplies a size; a test mode keeps the 60 Hz rate, and the
    // format is never changed.
    D3DDISPLAYMODE result{1024, 768, 60, D3DFMT_X8R8G8B8};
    UINT width = 0, height = 0;
    if (displayModeForTest(width, height)) {
        result.Width = width;
        result.Height = height;
        return result;
    }
    SDL_DisplayMode mode;
    // SDL is only asked once its video subsystem is already initialised, and only about display 0;
    // a non-positive size keeps the default, and an unknown refresh rate of 0 becomes 60.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        result.Width = static_cast<UINT>(mode.w);
        result.Height = static_cast<UINT>(mode.h);
        result.RefreshRate = mode.refresh_rate > 0 ? static_cast<UINT>(mode.refresh_rate) : 60;
    }
    return result;
}

HRESULT SoftDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != D3DADAPTER_DEFAULT || !mode || failingForTest(D3D9_FAIL_ADAPTER_MODE))
        return D3DERR_INVALIDCALL;
    *mode = desktopMode();
    return D3D_OK;
}

HRESULT SoftDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    // A bad adapter or device type is an invalid call, while every unsupported format combination
    // below reports not available instead.
    if (adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL)
        return D3DERR_INVALIDCALL;
    if (failingForTest(D3D9_FAIL_DEVICE_FORMAT))
        return D3DERR_NOTAVAILABLE;
    if (adapterFormat != D3DFMT_X8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_SURFACE)
        return D3DERR_NOTAVAILABLE;
    // Usage may hold only the render-target and dynamic bits; for example both together pass,
    // while any other bit makes the format unavailable.
    if (usage & ~static_cast<DWORD>(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC))
        return D3DERR_NOTAVAILABLE;
    if (checkFormat != D3DFMT_A8R8G8B8 && checkFormat != D3DFMT_X8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT SoftDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps)
{
    if (adapter != D3DADAPTER_DEFAULT || !caps)
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL || failingForTest(D3D9_FAIL_CAPS))
        return D3DERR_NOTAVAILABLE;
    // Every capability not set below stays zero, so the device reports no other caps.
    std::memset(caps, 0, sizeof(*caps));
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = D3DADAPTER_DEFAULT;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
    caps->TextureCaps = D3DPTEXTURECAPS_ALPHA; // any size, not only squares or powers of two
    // The small-textures test failure lowers both maximum sides from kMaxTextureSize (4096) to
    // 512.
    DWORD size = failingForTest(D3D9_FAIL_SMALL_TEXTURES) ? 512 : kMaxTextureSize;
    caps->MaxTextureWidth = size;
    caps->MaxTextureHeight = size;
    return D3D_OK;
}

bool SoftDirect3D::completePresentParameters(D3DPRESENT_PARAMETERS* p, HWND focusWindow)
{
    if (!p)
        return false;
    // At most three back buffers, and the swap effect must lie in the enumeration's range from
    // DISCARD to COPY.
    if (p->BackBufferCount > 3 || p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY)
        return false;
    // COPY allows one back buffer; a count of 0 is raised to 1 further down.
    if (p->SwapEffect == D3DSWAPEFFECT_COPY && p->BackBufferCount > 1)
        return false;
    // No multisampling and no depth buffer.
    if (p->MultiSampleType != D3DMULTISAMPLE_NONE || p->EnableAutoDepthStencil)
        return false;
    // Only a windowed device may leave the format unknown; a full-screen one with an unknown
    // format then fails the next check.
    if (p->BackBufferFormat == D3DFMT_UNKNOWN && p->Windowed)
        p->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (p->BackBufferFormat != D3DFMT_X8R8G8B8 && p->BackBufferFormat != D3DFMT_A8R8G8B8)
        return false;
    // Full screen needs both sides given, so the client-size fallback below only ever runs for
    // windowed devices.
    if (!p->Windowed && (p->BackBufferWidth == 0 || p->BackBufferHeight == 0))
        return false;
    if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
        // A windowed back buffer of size 0 takes the client size of its
        // window, as the window layer reports it.
        UINT width = 0, height = 0;
        RECT client{0, 0, 0, 0};
        HWND window = p->hDeviceWindow ? p->hDeviceWindow : focusWindow;
        // Each zero side is filled separately: width 800 and height 0 with a 1024 × 768 client
        // area gives 800 × 768. An empty client area falls back to the desktop size.
        if (window && GetClientRect(window, &client) && client.right > client.left && client.bottom > client.top) {
            width = static_cast<UINT>(client.right - client.left);
            height = static_cast<UINT>(client.bottom - client.top);
        } else {
            D3DDISPLAYMODE desktop = desktopMode();
            width = desktop.Width;
            height = desktop.Height;
        }
        if (p->BackBufferWidth == 0)
            p->BackBufferWidth = width;
        if (p->BackBufferHeight == 0)
            p->BackBufferHeight = height;
    }
    // Checked after the sides are filled, so an oversized client area or desktop is refused too.
    if (p->BackBufferWidth > 16384 || p->BackBufferHeight > 16384)
        return false;
    if (p->BackBufferCount == 0)
        p->BackBufferCount = 1;
    return true;
}

HRESULT SoftDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* presentationParameters,
                                   IDirect3DDevice9** returnedDeviceInterface)
{
    // The output is nulled before any other check, so every failure path returns it as null.
    if (!returnedDeviceInterface)
        return D3DERR_INVALIDCALL;
    *returnedDeviceInterface = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || !presentationParameters)
        return D3DERR_INVALIDCALL;
    if (deviceType != D3DDEVTYPE_HAL || failingForTest(D3D9_FAIL_CREATE_DEVICE))
        return D3DERR_NOTAVAILABLE;
    // Exactly one of the three vertex-processing flags must be set; none, or any two together,
    // match no case and give an invalid call.
    DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (!presentationParameters->hDeviceWindow && !focusWindow)
        return D3DERR_INVALIDCALL;
    // The caller's own parameters are completed in place, then copied into the new device.
    if (!completePresentParameters(presentationParameters, focusWindow))
        return D3DERR_INVALIDCALL;
    *returnedDeviceInterface = new SoftDevice(this, focusWindow, *presentationParameters);
    return D3D_OK;
}

} // namespace SoftD3D

extern "C" IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    // Only the exact SDK version the header defines is accepted.
    if (sdkVersion != D3D_SDK_VERSION || SoftD3D::failingForTest(D3D9_FAIL_CREATE))
        return nullptr;
    return new SoftD3D::SoftDirect3D();
}
