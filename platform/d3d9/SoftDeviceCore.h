// What a software device shares with the resources it created: the device
// lock (the device is used from the main thread and the resource loader at
// once), the list of resources in the default pool, which must all be
// released by the application before the device can be reset, and the
// device's queue of triangles not drawn yet, which must be drawn before a
// surface it uses is locked or freed.
#pragma once

#include <mutex>
#include <vector>

namespace SoftD3D {

class SoftRasterizer;
class SoftResource;

class SoftDeviceCore
{
public:
    std::recursive_mutex& mutex() { return mutex_; }

    void addDefaultPoolResource(SoftResource* resource);
    void removeDefaultPoolResource(SoftResource* resource);

    // Whether the application still holds a reference to a default-pool
    // resource (references the device keeps for bindings do not count).
    bool applicationHoldsDefaultPoolResources();

    // The device's drawing queue (null when the device is gone).
    void setDrawingQueue(SoftRasterizer* queue);
    // Draws the queued triangles when they draw into or sample from these
    // pixels, so that the caller may read, change or free them.
    void finishDrawingWith(const void* pixels);

private:
    std::recursive_mutex mutex_;
    SoftRasterizer* queue_ = nullptr;
    std::vector<SoftResource*> defaultPool_;
};

} // namespace SoftD3D
