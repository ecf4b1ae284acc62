// Process-wide parts of the software Direct3D: the test hooks' settings, the
// present sinks the window layer registered, and the last presented frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace SoftD3D {

bool devicesLostForTest();
bool failingForTest(DWORD failure);
// The display mode a test set (true), else false.
bool displayModeForTest(UINT& width, UINT& height);

// Has `write` fill the last presented frame (width × height pixels, rows
// packed) and hands it to the sink registered for `window`. The back buffer
// keeps its pixels, as a windowed back buffer usually does after Present.
void presentFrame(HWND window, int width, int height, UINT interval, const std::function<void(uint32_t*)>& write);

} // namespace SoftD3D
