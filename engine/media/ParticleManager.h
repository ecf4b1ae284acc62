// The particle manager ("particlemanager"): loads the particle library
// "ember.dll" by name and hands it the engine's particle device. When the
// library is missing or lacks its entry points the manager still exists,
// without a library: particle resources then do not load.
#pragma once

#include "engine/core/BaseObject.h"
#include "engine/core/ClassRecords.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/iInstance.h"
#include "engine/media/ParticleDevice.h"

namespace EmberParticles {
class IParticleLibrary;
}

namespace Kb2 {

class ParticleManager : public BaseObject, public iInstance<ParticleManager> {
    KB2_CLASS_RECORD(ParticleManager)

public:
    static constexpr const char* LIBRARY_NAME = "ember.dll";

    // Makes the manager the singleton (one reference).
    static ParticleManager* createInstance();

    // Makes the device, loads the library and gives it the device.
    ParticleManager();
    // Shuts the library down, destroys it, drops the device and frees the
    // library's module.
    ~ParticleManager() override;
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    ParticleDevice* device() const { return m_device.get(); }
    // Null when the library did not load.
    EmberParticles::IParticleLibrary* library() const { return m_library; }

private:
    SmartPtr<ParticleDevice> m_device;
    EmberParticles::IParticleLibrary* m_library;
};

} // namespace Kb2
