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
// `write` is told whether the frame still holds what `writer` wrote last
// (no other writer and no other size since), so that it may change only
// what differs. `changed`: rectangles outside which the frame is as the
// writer's last one (null when unknown), passed on to a sink that was handed
// that frame. True when a sink showed the frame.
bool presentFrame(HWND window, int width, int height, UINT interval, const void* writer,
                  const std::vector<RECT>* changed, const std::function<void(uint32_t*, bool)>& write);

} // namespace SoftD3D
