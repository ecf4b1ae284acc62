// What a software device shares with the resources it created: the device
// lock (the device is used from the main thread and the resource loader at
// once) and the list of resources in the default pool, which must all be
// released by the application before the device can be reset.
#pragma once

#include <mutex>
#include <vector>

namespace SoftD3D {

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

private:
    std::recursive_mutex mutex_;
    std::vector<SoftResource*> defaultPool_;
};

} // namespace SoftD3D
