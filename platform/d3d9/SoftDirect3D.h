// The Direct3D object of the software device: one adapter, its display
// mode, identifier and capabilities, and device creation.
#pragma once

#include <atomic>

#include "platform/d3d9/d3d9.h"

namespace SoftD3D {

class SoftDirect3D : public IDirect3D9
{
public:
    // The largest texture side the device takes.
    static const DWORD kMaxTextureSize = 4096;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters,
                         IDirect3DDevice9** returnedDeviceInterface) override;

    // The display mode of the desktop: SDL's when its video part runs, else
    // 1024 × 768 at 60 Hz; always X8R8G8B8.
    static D3DDISPLAYMODE desktopMode();
    // Checks present parameters and fills in what they leave to the device
    // (back-buffer size and format, count). A windowed back buffer of width
    // or height 0 takes that side of the client area of the device window
    // (hDeviceWindow, else `focusWindow`), or of the desktop when the window
    // layer knows no such window. False for parameters the device does not
    // support.
    static bool completePresentParameters(D3DPRESENT_PARAMETERS* parameters, HWND focusWindow);

private:
    std::atomic<ULONG> references_{1};
};

} // namespace SoftD3D
