// What a software device shares with the resources it created: the device
// lock (the device is used from the main thread and the resource loader at
// once), the list of resources in the default pool, which must all be
// released by the application before the device can be reset, and the
// device itself, whose drawing not done yet must be done before a surface it
// uses is locked, changed or freed.
#pragma once

#include <mutex>
#include <vector>

namespace SoftD3D {

class SoftDevice;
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

    // The device (null when it is gone).
    void setDevice(SoftDevice* device);
    // Has the device draw what it has yet to draw into or from these pixels,
    // so that the caller may read, change or free them.
    void finishDrawingWith(const void* pixels);

private:
    std::recursive_mutex mutex_;
    SoftDevice* device_ = nullptr;
    std::vector<SoftResource*> defaultPool_;
};

} // namespace SoftD3D
