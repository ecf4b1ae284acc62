/*
 * Holds the software Direct3D's process-wide state: the test-hook settings in atomics, a map from
 * window to present sink, and the one last presented frame. The sinks and the frame share a single
 * mutex. presentFrame is the path a device's Present takes: the caller writes into the shared
 * frame, which is then handed to the window's sink with the changed rectangles, but only when that
 * sink already holds the previous frame. The exported functions let the window layer register
 * sinks and copy the last frame, and let tests set the values the ForTest readers return.
 */
#include "platform/d3d9/SoftGlobals.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/kernel32/LargeBlock.h"
#include "platform/kernel32/kernel32.h"

namespace SoftD3D {

namespace {

// A registered callback with the context pointer passed back to it on every frame.
struct Sink
{
    D3D9PresentSink function;
    void* context;
    uint64_t handed = 0; // the serial of the last frame it was handed
};

std::atomic<bool> g_lost{false};
std::atomic<DWORD> g_failures{0};
std::atomic<UINT> g_modeWidth{0};
std::atomic<UINT> g_modeHeight{0};

// Guards the sinks and the last frame.
std::mutex& presentMutex()
{
    // The mutex, the sink table and the frame are function-local statics, created on first use
    // whatever order other files' statics are initialised in.
    static std::mutex mutex;
    return mutex;
}

std::map<HWND, Sink>& sinks()
{
    static std::map<HWND, Sink> table;
    return table;
}

struct LastFrame
{
    kb2layer::LargeBlock pixels;
    int width = 0;
    int height = 0;
    // Compared only by address, to tell whether the pixels are still what the same writer left.
    const void* writer = nullptr;
    uint64_t serial = 0; // a new one for every frame written
};

LastFrame& lastFrame()
{
    static LastFrame frame;
    return frame;
}

} // namespace

bool devicesLostForTest()
{
    return g_lost.load();
}

bool failingForTest(DWORD failure)
{
    return (g_failures.load() & failure) != 0;
}

bool displayModeForTest(UINT& width, UINT& height)
{
    width = g_modeWidth.load();
    height = g_modeHeight.load();
    return width > 0 && height > 0;
}

bool presentFrame(HWND window, int width, int height, UINT interval, const void* writer,
                  const std::vector<RECT>* changed, const std::function<void(uint32_t*, bool)>& write)
{
    // Only changed while presentMutex is held, so serials are unique and increasing.
    static uint64_t serials = 0;
    std::lock_guard<std::mutex> lock(presentMutex());
    LastFrame& last = lastFrame();
    // The size check also covers a frame whose earlier resize failed, which must not count as
    // held.
    const bool holdsLast = writer && last.writer == writer && last.width == width && last.height == height &&
                           last.pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
    const uint64_t before = last.serial;
    // The serial advances even if the resize fails; the writer is then cleared, so the next
    // present starts from scratch.
    last.serial = ++serials;
    if (!last.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height))) {
        last.writer = nullptr;
        return false;
    }
    // The frame is written even when no sink is registered, so d3d9CopyLastPresentedFrame still
    // gets it.
    write(last.pixels.data(), holdsLast);
    last.width = width;
    last.height = height;
    last.writer = writer;
    auto it = sinks().find(window);
    if (it == sinks().end())
        return false;
    // The changes are the sink's when the frame they start from is the last
    // one it was handed.
    const bool known = changed && holdsLast && before != 0 && it->second.handed == before;
    it->second.handed = last.serial;
    static const RECT none{0, 0, 0, 0};
    // An empty list becomes a non-null pointer with count 0, meaning nothing changed; null means
    // the changes are unknown.
    const RECT* rects = !known ? nullptr : changed->empty() ? &none : changed->data();
    it->second.function(it->second.context, last.pixels.data(), width, height, width * 4, interval, rects,
                        known ? static_cast<int>(changed->size()) : 0);
    return true;
}

} // namespace SoftD3D

void d3d9SetPresentSink(HWND window, D3D9PresentSink sink, void* context)
{
    std::lock_guard<std::mutex> lock(SoftD3D::presentMutex());
    if (sink)
        SoftD3D::sinks()[window] = SoftD3D::Sink{sink, context};
    else
        SoftD3D::sinks().erase(window);
}

bool d3d9CopyLastPresentedFrame(DWORD* pixels, size_t pixelCapacity, int* width, int* height)
{
    std::lock_guard<std::mutex> lock(SoftD3D::presentMutex());
    const SoftD3D::LastFrame& last = SoftD3D::lastFrame();
    if (width)
        *width = last.width;
    if (height)
        *height = last.height;
    // The size is reported even with no frame; null `pixels` just asks for the size.
    if (last.pixels.empty())
        return false;
    if (!pixels)
        return true;
    // The capacity is counted in pixels, not bytes.
    if (pixelCapacity < last.pixels.size())
        return false;
    std::memcpy(pixels, last.pixels.data(), last.pixels.size() * sizeof(DWORD));
    return true;
}

void d3d9TestSetDeviceLost(bool lost)
{
    SoftD3D::g_lost.store(lost);
}

void d3d9TestSetFailures(DWORD failures)
{
    SoftD3D::g_failures.store(failures);
}

void d3d9TestSetDisplayMode(UINT width, UINT height)
{
    // Both sides must be positive; otherwise the test mode is cleared.
    const bool set = width > 0 && height > 0;
    SoftD3D::g_modeWidth.store(set ? width : 0);
    SoftD3D::g_modeHeight.store(set ? height : 0);
}
