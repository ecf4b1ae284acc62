// Reference counting shared by every object of the software device. The count
// covers the application's references and the device's bindings (a bound
// texture, render target, stream or index buffer, declaration); the object is
// deleted when it reaches 0. Default-pool resources are listed in the device
// core so that Reset can tell whether the application still holds one.
#pragma once

#include <atomic>
#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/SoftDeviceCore.h"

namespace SoftD3D {

class SoftResource
{
public:
    // `tracked`: listed with the core's default-pool resources.
    SoftResource(std::shared_ptr<SoftDeviceCore> core, D3DPOOL pool, bool tracked);
    virtual ~SoftResource();

    ULONG addRef();
    ULONG release();

    // A binding by the device: a reference that Reset does not count as the
    // application's. Called with the device lock held.
    void bind();
    void unbind();

    ULONG applicationReferences() const;
    D3DPOOL pool() const { return pool_; }
    SoftDeviceCore& core() { return *core_; }

    SoftResource(const SoftResource&) = delete;
    SoftResource& operator=(const SoftResource&) = delete;

private:
    std::shared_ptr<SoftDeviceCore> core_;
    std::atomic<ULONG> references_{1};
    std::atomic<ULONG> bindings_{0};
    D3DPOOL pool_;
    bool tracked_;
};

} // namespace SoftD3D
