/*
 * Keeps the list of default-pool resources and the device pointer behind one recursive lock, and
 * forwards a resource's request to finish drawing to the device while it is set.
 */
#include "platform/d3d9/SoftDeviceCore.h"

#include <algorithm>

#include "platform/d3d9/SoftDevice.h"
#include "platform/d3d9/SoftResource.h"

namespace SoftD3D {

void SoftDeviceCore::addDefaultPoolResource(SoftResource* resource)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaultPool_.push_back(resource);
}

void SoftDeviceCore::removeDefaultPoolResource(SoftResource* resource)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A resource not in the list is ignored; only the first match is erased.
    auto it = std::find(defaultPool_.begin(), defaultPool_.end(), resource);
    if (it != defaultPool_.end())
        defaultPool_.erase(it);
}

bool SoftDeviceCore::applicationHoldsDefaultPoolResources()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (SoftResource* resource : defaultPool_) {
        if (resource->applicationReferences() > 0)
            return true;
    }
    return false;
}

void SoftDeviceCore::setDevice(SoftDevice* device)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    device_ = device;
}

void SoftDeviceCore::finishDrawingWith(const void* pixels)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Always asks with changes set, since the caller may change or free the pixels; with no device
    // set, nothing happens.
    if (device_)
        device_->finishDrawingWith(pixels, true);
}

} // namespace SoftD3D
