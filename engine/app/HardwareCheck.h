// The start-up test of the graphics hardware: a display driver with a 32-bit
// mode, the Direct3D 9 library, a device with textures of at least 1024
// pixels, and a short off-screen drawing. Made on the stack by
// Kb2::checkHardware; everything it makes is released by its destructor.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/kernel32/kernel32.h"
#include "platform/user32/user32.h"

namespace Kb2 {

class HardwareCheck {
public:
    HardwareCheck();
    virtual ~HardwareCheck();
    HardwareCheck(const HardwareCheck&) = delete;
    HardwareCheck& operator=(const HardwareCheck&) = delete;

    // Runs the steps in order; the first failure shows its text (caption
    // "CTEXT_ERROR") and ends the check with false.
    bool check();

    // Releases the device and the Direct3D object and frees the library.
    void releaseAll();

    bool holdsAnything() const { return device || direct3d || library; }

protected:
    // The display driver: the screen has a size (the current display mode
    // of the window layer).
    virtual bool hasDisplayDriver();
    // The adapter's display mode has 32 bits (4 bytes) per pixel; the
    // window layer offers the desktop's mode only.
    virtual bool has32BitMode();
    // The off-screen drawing; true when every call succeeded.
    virtual bool renderTest();

    bool setUpDevice();
    void fail(const char* key);

    D3DCAPS9 caps;
    IDirect3D9* direct3d;
    HMODULE library;
    IDirect3DDevice9* device;
};

// Runs a HardwareCheck (the "hardwarecheck" command) and returns its result;
// nothing it made is kept.
bool checkHardware();

} // namespace Kb2
