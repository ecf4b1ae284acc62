// Process-wide parts of the software Direct3D: the test hooks' settings, the
// present sinks the window layer registered, and the last presented frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace SoftD3D {

bool devicesLostForTest();
bool failingForTest(DWORD failure);

// Makes `frame` (width × height pixels) the last presented frame and hands it
// to the sink registered for `window`. With `keep` false the frame's storage
// is exchanged with the previous frame's instead of copied.
void presentFrame(HWND window, std::vector<uint32_t>& frame, int width, int height, bool keep, UINT interval);

} // namespace SoftD3D
