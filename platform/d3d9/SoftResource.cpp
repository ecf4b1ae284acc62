/*
 * Counts references to a software-device object, the application's and the device's bindings
 * together, deleting the object when the count reaches 0; tracked objects enter the core's
 * default-pool list on construction and leave it on destruction.
 */
#include "platform/d3d9/SoftResource.h"

#include <utility>

namespace SoftD3D {

SoftResource::SoftResource(std::shared_ptr<SoftDeviceCore> core, D3DPOOL pool, bool tracked)
    : core_(std::move(core)), pool_(pool), tracked_(tracked)
{
    if (tracked_)
        core_->addDefaultPoolResource(this);
}

SoftResource::~SoftResource()
{
    if (tracked_)
        core_->removeDefaultPoolResource(this);
}

ULONG SoftResource::addRef()
{
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG SoftResource::release()
{
    // The acquire-release decrement lets the thread that reaches 0 see every other thread's writes
    // before deleting.
    ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

void SoftResource::bind()
{
    bindings_.fetch_add(1, std::memory_order_relaxed);
    addRef();
}

void SoftResource::unbind()
{
    bindings_.fetch_sub(1, std::memory_order_relaxed);
    release();
}

ULONG SoftResource::applicationReferences() const
{
    // Bindings are subtracted: 3 references with 2 bindings leave 1 held by the application.
    return references_.load(std::memory_order_acquire) - bindings_.load(std::memory_order_acquire);
}

} // namespace SoftD3D
